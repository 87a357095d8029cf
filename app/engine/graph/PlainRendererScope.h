// The span of a render during which the graph's intelligent connect passes over the Direct3D
// video renderers (PassOverDirect3DRenderers): switched on when the scope starts, off on every
// way out of it, each failed step logged.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "base/ComRef.h"

class CPlainRendererScope {
public:
    // `graph` is the owner's own pointer, read again when the scope ends: a graph the owner let
    // go of meanwhile (a render abandoned at its deadline still holds the graph's lock) is left
    // alone. Inactive (`wanted` false), the scope does nothing and the graph's choice stands.
    // Failed steps are logged under `where`; the render goes on with the graph's own choice.
    CPlainRendererScope(const CComRef<IFilterGraph2>& graph, const char* where, bool wanted = true);
    ~CPlainRendererScope();

    CPlainRendererScope(const CPlainRendererScope&) = delete;
    CPlainRendererScope& operator=(const CPlainRendererScope&) = delete;

    // The result of switching on: S_FALSE when inactive or without a graph.
    HRESULT Result() const { return m_hr; }

private:
    const CComRef<IFilterGraph2>& m_graph;
    const char* m_where;
    bool m_on = false;
    HRESULT m_hr = S_FALSE;
};
