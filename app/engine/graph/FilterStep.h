// The create-and-add step every graph builder of the engine takes for a filter of its own
// choice: created by class id, checked, added under its graph name, one log line for the step
// that failed.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "base/ComRef.h"

// Creates the filter of clsid in-process (no outer object, IBaseFilter) into `filter` and adds
// it to the graph under `name`. A creation that reports success without a filter counts as
// E_NOINTERFACE; nothing is added after a failed creation. A failed step is logged under
// `where` (KV_HERE or KV_NAMED) with createText or addText and its code returned unchanged;
// `filter` is then empty. A created filter of our own modules gets the program's log sink.
[[nodiscard]] HRESULT AddFilterByClsid(IFilterGraph* graph, REFCLSID clsid, LPCWSTR name, CComRef<IBaseFilter>& filter,
                                       const char* where, const char* createText, const char* addText);

// The step with the log texts taken from the call site's own names.
#define KV_ADD_FILTER(where, graph, clsid, filter, name)                                                  \
    AddFilterByClsid((graph), (clsid), (name), (filter), (where),                                       \
                     "CoCreateInstance(" #clsid ", NULL, CLSCTX_INPROC, IID_IBaseFilter, (void **) &" #filter ")", \
                     #graph "->AddFilter(" #filter ", " #name ")")
