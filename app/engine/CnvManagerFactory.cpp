// Which conversion manager converts which task kind.
#include "app/engine/CnvManager.h"
#include "app/engine/DvdCnvManager.h"
#include "app/engine/DevCnvManager.h"
#include "app/engine/CnvTaskList.h"
#include "app/services/LogFile.h"

// Picks the manager class by task kind, with every kind not listed going to CCnvManager, and hands
// it the parameters and media info before returning. `hr` may be null. The caller owns the result.
CCnvManagerBase* CreateCnvManager(CnvTaskKind kind, const CnvParams& params, const CnvMediaInfo& mediaInfo, HRESULT* hr)
{
    CCnvManagerBase* manager = nullptr;
    switch (kind) {
    case TaskKindDvd:
        manager = new CDvdCnvManager();
        break;
    case TaskKindCapture:
        manager = new CDevCnvManager();
        break;
    default:
        manager = new CCnvManager();
        break;
    }
    if (!manager) {
        if (hr)
            *hr = E_NOTIMPL;
        return nullptr;
    }
    manager->m_cnvParams = params;
    manager->m_mediaInfo = mediaInfo;
    if (hr)
        *hr = S_OK;
    return manager;
}

// Null is accepted. Deleting also destroys the graph and removes an output left unfinished.
void DestroyCnvManager(CCnvManagerBase* manager)
{
    delete manager;
}

namespace {

CnvManagerFactory g_pCnvManagerFactory = nullptr;

} // namespace

// Null restores the built-in factory. The returned previous factory is never null, so it can be
// passed back later to undo the change.
CnvManagerFactory SetCnvManagerFactory(CnvManagerFactory factory)
{
    const CnvManagerFactory previous = GetCnvManagerFactory();
    g_pCnvManagerFactory = factory;
    return previous;
}

CnvManagerFactory GetCnvManagerFactory()
{
    return g_pCnvManagerFactory ? g_pCnvManagerFactory : CreateCnvManager;
}
