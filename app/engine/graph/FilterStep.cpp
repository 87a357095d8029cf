/*
 * Creates a filter in-process and adds it to the graph, leaving the caller's reference set only
 * when both steps succeed.
 */
#include "app/engine/graph/FilterStep.h"

#include "base/log/LogSinkTarget.h"

HRESULT AddFilterByClsid(IFilterGraph* graph, REFCLSID clsid, LPCWSTR name, CComRef<IBaseFilter>& filter,
                         const char* where, const char* createText, const char* addText)
{
    filter.Release();
    HRESULT hr = CoCreateInstance(clsid, NULL, CLSCTX_INPROC, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    if (SUCCEEDED(hr) && !filter)
        hr = E_NOINTERFACE;
    if (FAILED(LogFailedStep(hr, where, createText))) {
        filter.Release();
        return hr;
    }
    ShareLogSink(filter);
    // A null graph fails only here, after the creation, so its E_POINTER is logged with addText.
    hr = graph ? graph->AddFilter(filter, name) : E_POINTER;
    if (FAILED(LogFailedStep(hr, where, addText)))
        filter.Release();
    return hr;
}
