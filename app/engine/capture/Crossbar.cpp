/*
 * Walks upstream from a capture pin through the connected crossbars and keeps one route for each
 * way to a physical video connector. The constructor runs the whole search: FindRoutes recurses
 * from an output pin to the inputs that can feed it, and where an input leads to no further
 * crossbar, AddRoute copies the chain of hops from the stack frames into m_routes. The other
 * methods read that list or send its hops to the driver, so wiring changed after construction is
 * not seen. Each saved hop owns a crossbar reference, which the destructor gives back.
 */
#include "app/engine/capture/Crossbar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A pin's position among its filter's pins in enumeration order, or -1.
int PinPosition(IBaseFilter* filter, IPin* pin)
{
    CComRef<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(&pins)) || !pins)
        return -1;
    for (int position = 0;; ++position) {
        CComRef<IPin> candidate;
        if (pins->Next(1, &candidate, nullptr) != S_OK || !candidate)
            return -1;
        if (candidate.Get() == pin)
            return position;
    }
}

CComRef<IPin> PinAt(IBaseFilter* filter, int position)
{
    CComRef<IEnumPins> pins;
    CComRef<IPin> pin;
    if (position < 0 || !filter || FAILED(filter->EnumPins(&pins)) || !pins)
        return pin;
    // Skip answers S_FALSE when fewer pins remain than asked for, so only S_OK proves that the
    // next pin is the wanted one.
    if (position > 0 && pins->Skip(position) != S_OK)
        return pin;
    if (pins->Next(1, &pin, nullptr) != S_OK)
        pin.Release();
    return pin;
}

// COM promises one IUnknown pointer per object, whichever interface is asked for it. Crossbars can
// therefore be recognised by comparing these pointers, which IAMCrossbar pointers do not promise.
CComRef<IUnknown> Identity(IUnknown* object)
{
    CComRef<IUnknown> identity;
    if (object)
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    return identity;
}

// Connector types counted and numbered by display names.
constexpr LONG kNumberedTypes = 16;

} // namespace

CCrossbar::CCrossbar(IPin* startPin, bool startIsOutput, bool routeAudio)
    : m_bRouteAudio(routeAudio), m_pStartPin(startPin)
{
    // Zeroing leaves the root's pDownstream null, which marks the capture end of the chain. The
    // result of FindRoutes is dropped: a start pin that leads to no crossbar just leaves m_routes
    // empty.
    std::memset(&m_root, 0, sizeof m_root);
    if (startPin)
        FindRoutes(startPin, m_root, 0, startIsOutput);
}

CCrossbar::~CCrossbar()
{
    ClearRoutes();
}

const char* CCrossbar::GetConnectorName(LONG type)
{
    static const char* const kVideo[] = {"Unknown", "Video Tuner", "Video Composite", "Video SVideo", "Video RGB",
                                         "Video YRYBY", "Video SerialDigital", "Video ParallelDigital",
                                         "Video SCSI", "Video AUX", "Video 1394", "Video USB", "Video Decoder",
                                         "Video Encoder"};
    static const char* const kAudio[] = {"Audio Tuner", "Audio Line", "Audio Mic", "Audio AESDigital",
                                         "Audio SPDIFDigital", "Audio SCSI", "Audio AUX", "Audio 1394",
                                         "Audio USB", "Audio Decoder"};
    // Slot 0 of kVideo is only a filler that lets the type serve as the index: type 2 gives "Video
    // Composite". Audio types count from 0x1000, so 0x1001 gives kAudio[1], "Audio Line".
    if (type >= 1 && type < LONG(sizeof kVideo / sizeof kVideo[0]))
        return kVideo[type];
    if (type >= 0x1000 && type < 0x1000 + LONG(sizeof kAudio / sizeof kAudio[0]))
        return kAudio[type - 0x1000];
    return "Unknown";
}

// The result tells the calling level what lies behind its input pin. S_FALSE means no crossbar, so
// that input is a physical connector and the route ends there. S_OK means the branch was dealt
// with here, its routes saved or the branch dropped, and the caller adds nothing. At depth 0 there
// is no hop to save yet, so finding no crossbar is E_FAIL.
HRESULT CCrossbar::FindRoutes(IPin* pin, CrossbarHop& hop, int depth, bool pinIsOutput)
{
    CComRef<IPin> outPin;
    if (pinIsOutput)
        outPin = pin;
    else if (FAILED(pin->ConnectedTo(&outPin)) || !outPin)
        return depth == 0 ? E_FAIL : S_FALSE;

    PIN_INFO info = {};
    if (FAILED(outPin->QueryPinInfo(&info)))
        return S_OK;
    // QueryPinInfo hands over a counted filter pointer; Attach takes that reference without adding
    // another.
    CComRef<IBaseFilter> filter;
    filter.Attach(info.pFilter);
    CComRef<IAMCrossbar> crossbar;
    if (!filter || FAILED(filter->QueryInterface(IID_IAMCrossbar, reinterpret_cast<void**>(&crossbar))) || !crossbar)
        return depth == 0 ? E_FAIL : S_FALSE;

    // A crossbar met again on the way is a wiring cycle, and a chain this long is no real
    // card's: neither gives a route.
    const CComRef<IUnknown> identity = Identity(crossbar);
    if (depth >= kMaxCrossbarDepth ||
        std::find(m_searchPath.begin(), m_searchPath.end(), identity.Get()) != m_searchPath.end())
        return S_OK;

    long outputCount = 0, inputCount = 0;
    if (FAILED(crossbar->get_PinCounts(&outputCount, &inputCount)))
        return S_OK;
    // This relies on the filter enumerating its inputs before its outputs: with 4 inputs and 2
    // outputs, the pin at position 5 is output 1. A pin that is not found (-1) or lies among the
    // inputs comes out negative and is refused below.
    const int outputIndex = PinPosition(filter, outPin) - inputCount;
    long outputRelated = -1, outputType = 0;
    if (outputIndex < 0 || FAILED(crossbar->get_CrossbarPinInfo(FALSE, outputIndex, &outputRelated, &outputType)))
        return S_OK;

    // Pushed only after the last early return, so the single pop at the end always matches. The
    // raw pointer stays valid because identity holds its reference for as long as this frame
    // lives.
    m_searchPath.push_back(identity.Get());
    for (long input = 0; input < inputCount; ++input) {
        long inputRelated = -1, inputType = 0;
        if (FAILED(crossbar->get_CrossbarPinInfo(TRUE, input, &inputRelated, &inputType)))
            continue;
        // Audio inputs start no route of their own; they are kept only as the related pin of a
        // video input. CanRoute says S_FALSE for an impossible pairing, so a SUCCEEDED test would
        // let it through.
        if (inputType >= PhysConn_Audio_Tuner || crossbar->CanRoute(outputIndex, input) != S_OK)
            continue;
        // The next level's hop lives on this frame only; AddRoute copies what it keeps.
        CrossbarHop upstream;
        std::memset(&upstream, 0, sizeof upstream);
        upstream.pDownstream = &hop;
        hop.pUpstream = &upstream;
        hop.pCrossbar = crossbar;
        hop.videoInput = input;
        hop.videoOutput = outputIndex;
        hop.audioInput = inputRelated;
        hop.audioOutput = outputRelated;
        hop.inputType = inputType;
        hop.outputType = outputType;
        hop.depth = depth;
        CComRef<IPin> inputPin = PinAt(filter, input);
        if (inputPin && FindRoutes(inputPin, upstream, depth + 1, false) == S_FALSE) {
            hop.pUpstream = nullptr;
            AddRoute(hop);
        }
        // The upstream hop dies with this pass of the loop, so the link to it must not outlive it.
        hop.pUpstream = nullptr;
    }
    m_searchPath.pop_back();
    // The pointer was borrowed from this frame's crossbar reference, which ends on return.
    hop.pCrossbar = nullptr;
    return S_OK;
}

// Walks from the connector end towards the capture filter: a last hop of depth 2 gives three
// elements, with depth 2 in route[0] and the root hop in route[2].
HRESULT CCrossbar::AddRoute(const CrossbarHop& lastHop)
{
    const int count = lastHop.depth + 1;
    Route route;
    try {
        route.resize(static_cast<size_t>(count));
    } catch (...) {
        return E_FAIL;
    }
    const CrossbarHop* hop = &lastHop;
    for (int i = 0; i < count && hop; ++i, hop = hop->pDownstream) {
        route[i] = *hop;
        if (route[i].pCrossbar)
            route[i].pCrossbar->AddRef();
    }
    // The copied links still point into the search's stack frames, so they are turned to the
    // neighbours inside the vector.
    for (int i = 0; i < count; ++i) {
        route[i].pUpstream = i > 0 ? &route[i - 1] : nullptr;
        route[i].pDownstream = i + 1 < count ? &route[i + 1] : nullptr;
    }
    m_routes.push_back(std::move(route));
    // The vector's move keeps the elements where they are, so the neighbour links hold.
    return S_OK;
}

void CCrossbar::ClearRoutes()
{
    for (Route& route : m_routes)
        for (CrossbarHop& hop : route)
            if (hop.pCrossbar)
                hop.pCrossbar->Release();
    m_routes.clear();
}

HRESULT CCrossbar::GetInputCount(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<LONG>(m_routes.size());
    return S_OK;
}

HRESULT CCrossbar::GetInputType(LONG index, LONG* type)
{
    if (!IsRouteIndex(index) || !type)
        return E_FAIL;
    *type = m_routes[index].front().inputType;
    return S_OK;
}

// A number is added only when several routes share a type. With the types 2, 3, 2, index 2 finds
// starts[2] == 2 and running == 2 and gives "Video Composite 2", while index 1 stays plain "Video
// SVideo".
HRESULT CCrossbar::GetInputName(LONG index, std::string& text)
{
    if (!IsRouteIndex(index))
        return E_FAIL;
    LONG starts[kNumberedTypes] = {};
    for (const Route& route : m_routes) {
        const LONG type = route.front().inputType;
        if (type >= 0 && type < kNumberedTypes)
            ++starts[type];
    }
    LONG number[kNumberedTypes] = {};
    LONG running = 0;
    for (LONG i = 0; i <= index; ++i) {
        const LONG type = m_routes[i].front().inputType;
        if (type >= 0 && type < kNumberedTypes)
            running = ++number[type];
    }
    const LONG type = m_routes[index].front().inputType;
    text = GetConnectorName(type);
    if (type >= 0 && type < kNumberedTypes && starts[type] > 1) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, " %ld", static_cast<long>(running));
        text += suffix;
    }
    return S_OK;
}

HRESULT CCrossbar::SetInputIndex(LONG index)
{
    if (!IsRouteIndex(index))
        return E_FAIL;
    HRESULT hr = S_OK;
    // FindRoutes fills pCrossbar in a hop before it goes deeper, so no saved hop has a null one.
    for (const CrossbarHop& hop : m_routes[index]) {
        hr = hop.pCrossbar->Route(hop.videoOutput, hop.videoInput);
        if (m_bRouteAudio && hop.audioOutput != -1 && hop.audioInput != -1)
            hr = hop.pCrossbar->Route(hop.audioOutput, hop.audioInput);
    }
    m_nCurrentIndex = index;
    return hr;
}

HRESULT CCrossbar::GetInputIndex(LONG* index)
{
    if (!index)
        return E_POINTER;
    *index = m_nCurrentIndex;
    return S_OK;
}

// The names compared carry their numbers: with two composite inputs, "Video Composite" matches
// neither.
LONG CCrossbar::FindInputByName(const std::string& text)
{
    std::string name;
    for (LONG i = 0; IsRouteIndex(i) && SUCCEEDED(GetInputName(i, name)); ++i)
        if (name == text)
            return i;
    return -1;
}
