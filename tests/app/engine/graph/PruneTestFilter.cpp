/*
 * Builds a filter with a chosen number of pins per direction and links and inspects such filters
 * in a graph. The constructor puts the pins into one list, inputs first, and every pin lookup
 * indexes that list. Overridden calls look at the fault flags first: a set flag gives a failure,
 * some with unusable output values, and a clear one mostly goes on to the base class. The flags
 * are read at call time, so a test can change them while the filter is in a graph. The free
 * functions connect pins and walk the graph's filters, giving back each reference they get.
 */
#include "tests/app/engine/graph/PruneTestFilter.h"

#include <string>

namespace kvtest {

namespace {

// {6B3E2C41-7A55-4C1B-9E0A-2F1D3C4B5A69}
const GUID CLSID_PruneTestFilter = {0x6b3e2c41, 0x7a55, 0x4c1b, {0x9e, 0x0a, 0x2f, 0x1d, 0x3c, 0x4b, 0x5a, 0x69}};

// A pointer no allocator ever hands out; freeing or releasing it crashes.
template <typename T>
T* Garbage()
{
    // The constant is widened to pointer size first, so the cast is well formed in 32-bit and
    // 64-bit builds.
    return reinterpret_cast<T*>(static_cast<UINT_PTR>(0xBAD0BAD0));
}

}  // namespace

CPruneInputPin::CPruneInputPin(CPruneTestFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name)
    : CBaseInputPin(TEXT("prune in"), filter, lock, phr, name)
{
}

CPruneOutputPin::CPruneOutputPin(CPruneTestFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name)
    : CBaseOutputPin(TEXT("prune out"), filter, lock, phr, name)
{
}

// Offers one type, at position 0, then reports the end of the list. The input pins accept whatever
// comes, so that one offer settles a connection.
HRESULT CPruneOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    // Read from the filter at negotiation time, so SetOutputType affects later connections and not
    // those already made.
    type->SetType(&static_cast<CPruneTestFilter*>(m_pFilter)->OutputType());
    type->SetSubtype(&MEDIASUBTYPE_NULL);
    type->SetFormatType(&FORMAT_None);
    return S_OK;
}

HRESULT CPruneOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    // Keeps what the other side asked for and lifts zeros to the smallest usable values: a request
    // of 0, 0, 0 becomes 1 buffer of 16 bytes, aligned to 1. An allocator cannot commit with no
    // buffers or empty ones, and the connection would fail.
    props->cBuffers = props->cBuffers > 0 ? props->cBuffers : 1;
    props->cbBuffer = props->cbBuffer > 0 ? props->cbBuffer : 16;
    props->cbAlign = props->cbAlign > 0 ? props->cbAlign : 1;
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(props, &actual);
}

CPruneTestFilter* CPruneTestFilter::Create(int inputs, int outputs, PruneFaults faults)
{
    HRESULT hr = S_OK;
    CPruneTestFilter* filter = new CPruneTestFilter(inputs, outputs, faults, &hr);
    // A new object starts with a count of 0; this makes it the single reference the caller has to
    // release.
    filter->NonDelegatingAddRef();
    return filter;
}

CPruneTestFilter::CPruneTestFilter(int inputs, int outputs, PruneFaults faults, HRESULT* phr)
    : CBaseFilter(TEXT("prune test filter"), nullptr, &m_lock, CLSID_PruneTestFilter, phr),
      m_faults(faults),
      m_inputs(inputs)
{
    // Inputs go in before outputs. Input and Output rely on that order, with m_inputs as the
    // border between them.
    for (int i = 0; i < inputs; ++i)
        m_pins.push_back(new CPruneInputPin(this, &m_lock, phr, (L"In" + std::to_wstring(i)).c_str()));
    for (int i = 0; i < outputs; ++i)
        m_pins.push_back(new CPruneOutputPin(this, &m_lock, phr, (L"Out" + std::to_wstring(i)).c_str()));
}

CPruneTestFilter::~CPruneTestFilter()
{
    // The pins pass their reference counting on to the filter, so none has a count of its own that
    // would free it.
    for (CBasePin* pin : m_pins)
        delete pin;
}

STDMETHODIMP CPruneTestFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_ISpecifyPropertyPages) {
        // Hides an interface the class does implement, so that one class can play filters with and
        // without property pages.
        if (!m_faults.offerPages) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CPruneTestFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    // A null graph means leaving. Joining still works with the fault set, so the filter can be
    // added first and then refuse to go.
    if (!graph && m_faults.refuseLeaveGraph)
        return E_FAIL;
    return CBaseFilter::JoinFilterGraph(graph, name);
}

STDMETHODIMP CPruneTestFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (m_faults.failFilterInfo) {
        // Fills the result before failing, so a caller that ignores the error and releases pGraph
        // crashes at once.
        info->achName[0] = L'?';
        info->pGraph = Garbage<IFilterGraph>();
        return E_FAIL;
    }
    return CBaseFilter::QueryFilterInfo(info);
}

STDMETHODIMP CPruneTestFilter::GetPages(CAUUID* pages)
{
    if (m_faults.failPages) {
        // A non-zero count with an unusable pointer catches a caller that reads or frees the list
        // after the failure.
        pages->cElems = 7;
        pages->pElems = Garbage<GUID>();
        return E_FAIL;
    }
    // No pages: the frame has nothing to show and returns at once.
    pages->cElems = 0;
    pages->pElems = nullptr;
    return S_OK;
}

STDMETHODIMP CPruneTestFilter::GetState(DWORD ms, FILTER_STATE* state)
{
    if (m_faults.failState) {
        *state = static_cast<FILTER_STATE>(0x7777);
        return E_FAIL;
    }
    return CBaseFilter::GetState(ms, state);
}

CBasePin* CPruneTestFilter::GetPin(int n)
{
    return n >= 0 && n < static_cast<int>(m_pins.size()) ? m_pins[n] : nullptr;
}

// Bounded by m_inputs and not by the size of the list, so an index past the inputs gives null and
// not an output pin.
IPin* CPruneTestFilter::Input(int n)
{
    return n >= 0 && n < m_inputs ? m_pins[n] : nullptr;
}

IPin* CPruneTestFilter::Output(int n)
{
    const int index = m_inputs + n;
    // The check on n itself is needed: with 2 inputs, n = -1 gives index 1, which is inside the
    // list but is an input.
    return n >= 0 && index < static_cast<int>(m_pins.size()) ? m_pins[index] : nullptr;
}

ULONG CPruneTestFilter::RefCount()
{
    // Release returns the count after the decrement, so the pair reads the count and leaves it
    // unchanged. The caller must hold a reference, or the release would destroy the filter.
    NonDelegatingAddRef();
    return NonDelegatingRelease();
}

HRESULT ConnectFilters(IGraphBuilder* graph, CPruneTestFilter* from, int outIndex, CPruneTestFilter* to, int inIndex)
{
    IPin* out = from->Output(outIndex);
    IPin* in = to->Input(inIndex);
    if (!out || !in)
        return E_INVALIDARG;
    // ConnectDirect puts no other filters in between, so the graph has exactly the shape the test
    // builds. The null type leaves the choice to the pins.
    return graph->ConnectDirect(out, in, nullptr);
}

bool GraphHolds(IFilterGraph* graph, IBaseFilter* filter)
{
    IEnumFilters* filters = nullptr;
    if (FAILED(graph->EnumFilters(&filters)))
        return false;
    bool found = false;
    IBaseFilter* f = nullptr;
    // The found flag is tested first, so no further filter is fetched after a match. The
    // comparison comes before the release, while f is still held.
    while (!found && filters->Next(1, &f, nullptr) == S_OK) {
        found = f == filter;
        f->Release();
    }
    filters->Release();
    return found;
}

int FilterCount(IFilterGraph* graph)
{
    IEnumFilters* filters = nullptr;
    // -1 keeps a failed enumeration apart from an empty graph, which counts 0.
    if (FAILED(graph->EnumFilters(&filters)))
        return -1;
    int count = 0;
    IBaseFilter* f = nullptr;
    while (filters->Next(1, &f, nullptr) == S_OK) {
        ++count;
        f->Release();
    }
    filters->Release();
    return count;
}

}  // namespace kvtest
