/*
 * Switches the renderer refusal on in the constructor and off in the destructor, which acts only
 * if the first switch succeeded and the referenced graph pointer is still set.
 */
#include "app/engine/graph/PlainRendererScope.h"

#include "base/log/StepLog.h"
#include "app/engine/graph/GraphHelpers.h"

CPlainRendererScope::CPlainRendererScope(const CComRef<IFilterGraph2>& graph, const char* where, bool wanted)
    : m_graph(graph), m_where(where)
{
    if (!wanted || !m_graph)
        return;
    m_hr = KV_STEP_IN(m_where, PassOverDirect3DRenderers(m_graph, true));
    m_on = SUCCEEDED(m_hr);
}

CPlainRendererScope::~CPlainRendererScope()
{
    if (m_on && m_graph)
        KV_NOTE_IN(m_where, PassOverDirect3DRenderers(m_graph, false));
}
