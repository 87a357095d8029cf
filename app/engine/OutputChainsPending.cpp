// Output chains that are not built yet: the graph of such a type fails to prepare.
#include "app/engine/CnvManagerBase.h"

HRESULT CCnvManagerBase::FinishMpegGraph(IPin*, IPin*)
{
    return E_NOTIMPL;
}

HRESULT CCnvManagerBase::FinishMp4Graph(IPin*, IPin*)
{
    return E_NOTIMPL;
}

HRESULT CCnvManagerBase::FinishWmvGraph(IPin*, IPin*)
{
    return E_NOTIMPL;
}

HRESULT CCnvManagerBase::FinishFlashGraph(IPin*, IPin*)
{
    return E_NOTIMPL;
}

HRESULT CCnvManagerBase::FinishMkvGraph(IPin*, IPin*)
{
    return E_NOTIMPL;
}
