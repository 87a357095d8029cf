// A filter with any number of input and output pins that accept every media type, for
// building graph shapes by hand (chains, branches into a multiplexer). It can also be told
// to misbehave in the ways the graph helpers must survive.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "platform/dshow/dshow_base.h"

namespace kvtest {

class CPruneTestFilter;

class CPruneInputPin : public CBaseInputPin {
public:
    CPruneInputPin(CPruneTestFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name);
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
};

class CPruneOutputPin : public CBaseOutputPin {
public:
    CPruneOutputPin(CPruneTestFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name);
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
};

struct PruneFaults {
    bool refuseLeaveGraph = false;   // JoinFilterGraph(null) fails, so RemoveFilter fails
    bool failFilterInfo = false;     // QueryFilterInfo fails and leaves garbage behind
    bool offerPages = false;         // exposes ISpecifyPropertyPages
    bool failPages = false;          // GetPages fails and leaves garbage behind
    bool failState = false;          // GetState fails and leaves a garbage state behind
};

class CPruneTestFilter : public CBaseFilter, public ISpecifyPropertyPages {
public:
    // Returns the filter with one reference.
    static CPruneTestFilter* Create(int inputs, int outputs, PruneFaults faults = PruneFaults());

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP GetPages(CAUUID* pages) override;
    STDMETHODIMP GetState(DWORD ms, FILTER_STATE* state) override;

    int GetPinCount() override { return static_cast<int>(m_pins.size()); }
    CBasePin* GetPin(int n) override;

    void SetFaults(const PruneFaults& faults) { m_faults = faults; }
    // The major type the output pins offer (MEDIATYPE_Stream unless set).
    void SetOutputType(const GUID& majorType) { m_outputType = majorType; }
    const GUID& OutputType() const { return m_outputType; }
    // Pin n of a direction (not referenced).
    IPin* Input(int n);
    IPin* Output(int n);
    // The current reference count, read by an AddRef/Release pair.
    ULONG RefCount();

private:
    CPruneTestFilter(int inputs, int outputs, PruneFaults faults, HRESULT* phr);
    ~CPruneTestFilter() override;

    CCritSec m_lock;
    PruneFaults m_faults;
    GUID m_outputType = MEDIATYPE_Stream;
    std::vector<CBasePin*> m_pins;
    int m_inputs;
};

// out pin `outIndex` of from -> in pin `inIndex` of to, directly.
HRESULT ConnectFilters(IGraphBuilder* graph, CPruneTestFilter* from, int outIndex, CPruneTestFilter* to, int inIndex);

// Whether the graph holds the filter.
bool GraphHolds(IFilterGraph* graph, IBaseFilter* filter);
// Number of filters in the graph.
int FilterCount(IFilterGraph* graph);

}  // namespace kvtest
