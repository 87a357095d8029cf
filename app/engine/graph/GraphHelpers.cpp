/*
 * Walks a graph's filters and pins through DirectShow enumerators to find, connect, disconnect and
 * remove them. Pin lookup and the connection tests sit at the bottom; the pruning functions and
 * ConnectLeftStream build on them and break a filter's connections before taking it out of the
 * graph. Removing a filter puts a filter enumerator out of date, so RemoveDeadEnds fetches a new
 * one and RemoveAllFilters resets its own. Nothing is kept between calls except the callback
 * object that PassOverDirect3DRenderers leaves with the graph as its site.
 */
#include "app/engine/graph/GraphHelpers.h"

#include <ocidl.h>
#include <olectl.h>

#include <atomic>
#include <initializer_list>
#include <new>

namespace {

// Counts only pins of the wanted direction. With index 1 the first match lowers index to 0 and the
// second is returned. A negative index matches no pin and gives null, as does a null filter.
CComRef<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION wanted, int index)
{
    CComRef<IPin> found;
    CComRef<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(&pins)) || !pins)
        return found;
    for (;;) {
        CComRef<IPin> pin;
        ULONG fetched = 0;
        if (FAILED(pins->Next(1, &pin, &fetched)) || fetched != 1 || !pin)
            break;
        PIN_DIRECTION direction;
        if (FAILED(pin->QueryDirection(&direction)) || direction != wanted)
            continue;
        if (index == 0) {
            found = pin;
            break;
        }
        --index;
    }
    return found;
}

// Whether any input, and any output, of the filter has a peer; returns whether any pin has
// one, its direction known or not.
bool ConnectedDirections(IBaseFilter* filter, bool* input, bool* output)
{
    *input = *output = false;
    bool any = false;
    CComRef<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(&pins)) || !pins)
        return false;
    for (;;) {
        CComRef<IPin> pin;
        ULONG fetched = 0;
        if (pins->Next(1, &pin, &fetched) != S_OK || !pin)
            return any;
        CComRef<IPin> peer;
        if (FAILED(pin->ConnectedTo(&peer)) || !peer)
            continue;
        // Set before the direction is asked for, so a connected pin whose direction cannot be read
        // still counts in the result, though in neither flag.
        any = true;
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)))
            (direction == PINDIR_INPUT ? *input : *output) = true;
    }
}

// COM guarantees a stable pointer only for IUnknown, so two interface pointers to one object may
// differ until both are queried for it. A null on either side equals nothing, not even another
// null.
bool SameObject(IUnknown* a, IUnknown* b)
{
    if (!a || !b)
        return false;
    CComRef<IUnknown> ua, ub;
    return SUCCEEDED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua))) &&
           SUCCEEDED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub))) && ua.Get() == ub.Get();
}

bool PinCarriesType(IPin* pin, REFGUID majorType)
{
    AM_MEDIA_TYPE connected = {};
    // A connected pin is judged by the type agreed for the connection alone; what else it could
    // offer is not looked at. The call hands over the format block and pUnk, which must be
    // released here on a match and a mismatch alike.
    if (SUCCEEDED(pin->ConnectionMediaType(&connected))) {
        const bool match = IsEqualGUID(connected.majortype, majorType) != FALSE;
        if (connected.cbFormat && connected.pbFormat)
            CoTaskMemFree(connected.pbFormat);
        if (connected.pUnk)
            connected.pUnk->Release();
        return match;
    }
    // Without a connection the offered types decide, and one match among them is enough.
    CComRef<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(&types)) || !types)
        return false;
    for (;;) {
        AM_MEDIA_TYPE* type = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &type, &fetched) != S_OK || fetched != 1 || !type)
            return false;
        const bool match = IsEqualGUID(type->majortype, majorType) != FALSE;
        // Frees the record together with its format block, so the comparison has to be made before
        // it.
        DeleteMediaType(type);
        if (match)
            return true;
    }
}

} // namespace

bool IsFilterConnected(IBaseFilter* filter)
{
    bool input, output;
    return ConnectedDirections(filter, &input, &output);
}

CComRef<IPin> GetInPin(IBaseFilter* filter, int index)
{
    return FindPin(filter, PINDIR_INPUT, index);
}

CComRef<IPin> GetOutPin(IBaseFilter* filter, int index)
{
    return FindPin(filter, PINDIR_OUTPUT, index);
}

void DisconnectFilterPins(IFilterGraph* graph, IBaseFilter* filter)
{
    CComRef<IEnumPins> pins;
    if (!graph || !filter || FAILED(filter->EnumPins(&pins)) || !pins)
        return;
    pins->Reset();
    for (;;) {
        CComRef<IPin> pin;
        ULONG fetched = 0;
        if (FAILED(pins->Next(1, &pin, &fetched)) || fetched != 1 || !pin)
            break;
        CComRef<IPin> peer;
        if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
            // IFilterGraph::Disconnect breaks only the end it is given, so a connection needs one
            // call for each of its two pins.
            graph->Disconnect(peer);
            graph->Disconnect(pin);
        }
    }
}

// Works depth first. For splitter, decoder and renderer in a row, a call on the splitter with
// removeSelf false recurses into the decoder and from there into the renderer; the renderer goes
// first, then the decoder, and the splitter stays.
void RemoveDownstream(IFilterGraph* graph, IBaseFilter* filter, bool removeSelf)
{
    if (!graph || !filter)
        return;
    // Keeps the filter alive through its own removal.
    CComRef<IBaseFilter> self(filter);
    CComRef<IEnumPins> pins;
    if (SUCCEEDED(filter->EnumPins(&pins)) && pins) {
        pins->Reset();
        HRESULT hr = S_OK;
        while (hr == S_OK) {
            CComRef<IPin> pin;
            ULONG fetched = 0;
            hr = pins->Next(1, &pin, &fetched);
            if (hr != S_OK || !pin)
                break;
            CComRef<IPin> peer;
            if (FAILED(pin->ConnectedTo(&peer)) || !peer)
                continue;
            PIN_INFO info = {};
            hr = peer->QueryPinInfo(&info);
            if (hr != S_OK) {
                // A success code other than S_OK may still have delivered a referenced filter,
                // which is given back before the walk over the pins ends.
                if (SUCCEEDED(hr) && info.pFilter)
                    info.pFilter->Release();
                break;
            }
            CComRef<IBaseFilter> downstream;
            // QueryPinInfo has already added a reference for the caller; Attach takes it over
            // without adding another.
            downstream.Attach(info.pFilter);
            // A peer that is an input means the pin at hand is an output. Peers on the upstream
            // side fail this test, so the recursion never runs back towards the source.
            if (info.dir == PINDIR_INPUT && downstream)
                RemoveDownstream(graph, downstream, true);
        }
    }
    if (removeSelf) {
        DisconnectFilterPins(graph, filter);
        graph->RemoveFilter(filter);
    }
}

void RemoveDeadEnds(IFilterGraph* graph, IBaseFilter* keepA, IBaseFilter* keepB)
{
    if (!graph)
        return;
    // Each pass removes at most one filter, and the loop ends with a pass that removes none. For
    // source, decoder and renderer in a row, the first pass takes the renderer, the second the
    // decoder, whose output is now free; the source has no connected input and stays.
    for (bool removed = true; removed;) {
        removed = false;
        CComRef<IEnumFilters> filters;
        if (FAILED(graph->EnumFilters(&filters)) || !filters)
            return;
        for (;;) {
            CComRef<IBaseFilter> filter;
            if (filters->Next(1, &filter, nullptr) != S_OK || !filter)
                break;
            if (SameObject(filter, keepA) || SameObject(filter, keepB))
                continue;
            bool input, output;
            // The flags are false when the pins cannot be listed, so such a filter is passed over
            // by the next test.
            ConnectedDirections(filter, &input, &output);
            if (!input || output)
                continue;
            DisconnectFilterPins(graph, filter);
            // The enumerator is out of date after a removal: start over.
            removed = SUCCEEDED(graph->RemoveFilter(filter));
            if (removed)
                break;
        }
    }
}

bool GraphHasStreamOfType(IFilterGraph* graph, REFGUID majorType)
{
    CComRef<IEnumFilters> filters;
    if (!graph || FAILED(graph->EnumFilters(&filters)) || !filters)
        return false;
    for (;;) {
        CComRef<IBaseFilter> filter;
        if (filters->Next(1, &filter, nullptr) != S_OK || !filter)
            return false;
        // The index counts output pins only, and GetOutPin returns null past the last one, which
        // ends the search of this filter.
        for (int i = 0;; ++i) {
            CComRef<IPin> pin = GetOutPin(filter, i);
            if (!pin)
                break;
            if (PinCarriesType(pin, majorType))
                return true;
        }
    }
}

namespace {

// The filter behind a connected pin when it has no output pin: a renderer the render put at
// the end of a stream.
CComRef<IBaseFilter> RendererBehind(IPin* pin)
{
    CComRef<IBaseFilter> behind;
    CComRef<IPin> peer;
    PIN_INFO info = {};
    if (FAILED(pin->ConnectedTo(&peer)) || !peer || FAILED(peer->QueryPinInfo(&info)))
        return behind;
    behind.Attach(info.pFilter);
    // One output pin, connected or not, is enough to rule the filter out: it is then no end of a
    // stream, and taking it away could cut off what follows.
    if (GetOutPin(behind, 0))
        behind.Release();
    return behind;
}

} // namespace

// Makes one attempt only: the result of connecting the first pin that qualifies is returned even
// if it is a failure, and no later pin is tried.
HRESULT ConnectLeftStream(IGraphBuilder* graph, REFGUID majorType, IBaseFilter* filter, bool* rerouted)
{
    if (rerouted)
        *rerouted = false;
    CComRef<IPin> input = GetInPin(filter, 0);
    if (!graph || !input)
        return E_POINTER;
    CComRef<IPin> peer;
    if (SUCCEEDED(input->ConnectedTo(&peer)) && peer)
        return S_FALSE;
    // A free pin first; else a stream the render sent straight into a renderer.
    for (const bool free : {true, false}) {
        // The second pass needs an enumerator of its own, since the first has been read to its
        // end.
        CComRef<IEnumFilters> filters;
        if (FAILED(graph->EnumFilters(&filters)) || !filters)
            return S_FALSE;
        for (;;) {
            CComRef<IBaseFilter> candidate;
            if (filters->Next(1, &candidate, nullptr) != S_OK || !candidate)
                break;
            // The filter's own outputs are left out, as connecting one to its own input would form
            // a loop.
            if (SameObject(candidate, filter))
                continue;
            for (int i = 0;; ++i) {
                CComRef<IPin> pin = GetOutPin(candidate, i);
                if (!pin)
                    break;
                CComRef<IPin> connected;
                const bool isConnected = SUCCEEDED(pin->ConnectedTo(&connected)) && connected;
                // Skips connected pins in the first pass and unconnected ones in the second, so a
                // stream is taken from a renderer only when no free pin carries the type.
                if (isConnected == free || !PinCarriesType(pin, majorType))
                    continue;
                if (free)
                    return graph->Connect(pin, input);
                CComRef<IBaseFilter> renderer = RendererBehind(pin);
                if (!renderer)
                    continue;
                // The pin must be free before it can be connected again, so the renderer is cut
                // off and removed first. The flag is set ahead of the connection and therefore
                // stays true if that fails.
                DisconnectFilterPins(graph, renderer);
                graph->RemoveFilter(renderer);
                if (rerouted)
                    *rerouted = true;
                return graph->Connect(pin, input);
            }
        }
    }
    return S_FALSE;
}

namespace {

// Refuses, when asked to, the monikers of the renderers that present through DirectDraw or
// Direct3D; otherwise lets every filter through.
class CPlainRendererChoice final : public IAMGraphBuilderCallback {
public:
    explicit CPlainRendererChoice(bool refuse) : m_refuse(refuse) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IAMGraphBuilderCallback) {
            *out = static_cast<IAMGraphBuilderCallback*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }
    // The graph asks here before it creates a filter; a failure code makes it pass over this
    // candidate and try another. A moniker whose class cannot be read is let through, so only the
    // listed classes are ever refused.
    STDMETHODIMP SelectedFilter(IMoniker* moniker) override
    {
        static const CLSID* const kRefused[] = {&CLSID_VideoRendererDefault, &CLSID_VideoMixingRenderer,
                                                &CLSID_VideoMixingRenderer9, &kEnhancedVideoRenderer};
        CLSID clsid;
        if (!m_refuse || !moniker || !MonikerClass(moniker, &clsid))
            return S_OK;
        for (const CLSID* refused : kRefused)
            if (clsid == *refused)
                return E_FAIL;
        return S_OK;
    }
    STDMETHODIMP CreatedFilter(IBaseFilter*) override { return S_OK; }

private:
    static constexpr CLSID kEnhancedVideoRenderer = {
        0xfa10746c, 0x9b63, 0x4b6c, {0xbc, 0x49, 0xfc, 0x30, 0x0e, 0xa5, 0xf2, 0x56}};

    static bool MonikerClass(IMoniker* moniker, CLSID* clsid)
    {
        CComRef<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, (void**)&bag)) || !bag)
            return false;
        VARIANT value;
        VariantInit(&value);
        // The type is checked before the string member of the union is read. The class id is valid
        // only when this gives true, and the caller looks at it in that case only.
        const bool read = SUCCEEDED(bag->Read(L"CLSID", &value, nullptr)) && value.vt == VT_BSTR && value.bstrVal &&
                          SUCCEEDED(CLSIDFromString(value.bstrVal, clsid));
        VariantClear(&value);
        return read;
    }

    const bool m_refuse;
    // Starts at 1 for the creator, who has to release that reference once the graph has been
    // offered the object.
    std::atomic<ULONG> m_refs{1};
};

} // namespace

HRESULT PassOverDirect3DRenderers(IGraphBuilder* graph, bool on)
{
    CComRef<IObjectWithSite> site;
    if (!graph || FAILED(graph->QueryInterface(IID_IObjectWithSite, (void**)&site)) || !site)
        return E_NOINTERFACE;
    // Wine's graph takes a reference to whatever site it is given, a null one included:
    // off is a site that refuses nothing.
    IAMGraphBuilderCallback* choice = new (std::nothrow) CPlainRendererChoice(on);
    if (!choice)
        return E_OUTOFMEMORY;
    const HRESULT hr = site->SetSite(choice);
    // Gives up the creation reference. After a successful SetSite the graph's own reference keeps
    // the object alive; if the graph took none, the object is deleted here.
    choice->Release();
    return hr;
}

HRESULT RemoveAllFilters(IFilterGraph* graph)
{
    if (!graph)
        return S_OK;
    CComRef<IEnumFilters> filters;
    HRESULT hr = graph->EnumFilters(&filters);
    if (FAILED(hr))
        return hr;
    if (!filters)
        return E_POINTER;
    filters->Reset();
    for (;;) {
        CComRef<IBaseFilter> filter;
        if (filters->Next(1, &filter, nullptr) != S_OK || !filter)
            break;
        // A Run that failed at one filter leaves the ones paused before it paused while the
        // graph counts itself stopped: their pins refuse to disconnect (VFW_E_NOT_STOPPED),
        // and a graph that still holds them retries removing them for ever when released.
        filter->Stop();
        DisconnectFilterPins(graph, filter);
        hr = graph->RemoveFilter(filter);
        // The reference from the enumerator goes with `filter` on every path.
        if (hr != S_OK)
            return hr;
        // Goes back to the start of what is left, so each round takes the first remaining filter
        // until none comes.
        filters->Reset();
    }
    return S_OK;
}

void ShowFilterPropertyPages(HWND owner, IBaseFilter* filter)
{
    if (!filter)
        return;
    CComRef<ISpecifyPropertyPages> specify;
    if (FAILED(filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify))) || !specify)
        return;

    FILTER_INFO info = {};
    if (FAILED(filter->QueryFilterInfo(&info))) {
        // A failed call promises nothing about the record; use no name and no graph.
        info.achName[0] = 0;
        info.pGraph = nullptr;
    }
    CComRef<IFilterGraph> infoGraph;
    // The graph pointer in the record carries a reference for the caller; holding it here releases
    // it on every return below.
    infoGraph.Attach(info.pGraph);
    info.achName[MAX_FILTER_NAME - 1] = 0;

    CAUUID pages = {0, nullptr};
    const HRESULT hr = specify->GetPages(&pages);
    specify.Release();
    if (FAILED(hr))
        return;

    // The property frame takes an array of IUnknown pointers, here with a single element, and
    // shows the filter's graph name as its caption.
    CComRef<IUnknown> object;
    if (SUCCEEDED(filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&object))) && object) {
        IUnknown* objects[] = {object.Get()};
        OleCreatePropertyFrame(owner, 0, 0, info.achName, 1, objects, pages.cElems, pages.pElems, 0, 0, nullptr);
    }
    // The page list belongs to the caller once GetPages has succeeded, and it is freed whether or
    // not the frame was shown.
    CoTaskMemFree(pages.pElems);
}
