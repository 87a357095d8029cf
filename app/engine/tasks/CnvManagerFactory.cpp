// Which conversion manager converts which task kind.
#include "app/engine/conversion/CnvManager.h"
#include "app/engine/dvd/DvdCnvManager.h"
#include "app/engine/capture/DevCnvManager.h"
#include "app/engine/tasks/CnvTaskList.h"
#include "app/services/LogFile.h"

// Makes the manager and gives it the task's parameters and source description before the caller
// sees it. The out pointer is nulled first and set last. The caller owns the result and returns it
// through DestroyCnvManager.
HRESULT CreateCnvManager(CnvTaskKind kind, const CnvParams& params, const CnvMediaInfo& mediaInfo,
                         CCnvManagerBase** manager)
{
    if (!manager)
        return E_POINTER;
    *manager = nullptr;
    CCnvManagerBase* made = nullptr;
    switch (kind) {
    case TaskKindDvd:
        made = new CDvdCnvManager();
        break;
    case TaskKindCapture:
        made = new CDevCnvManager();
        break;
    // Files land here, as does any kind value without a case of its own.
    default:
        made = new CCnvManager();
        break;
    }
    made->Params() = params;
    made->m_mediaInfo = mediaInfo;
    *manager = made;
    return S_OK;
}

void DestroyCnvManager(CCnvManagerBase* manager)
{
    // A plain delete, so a replacement factory must also make its managers with new.
    delete manager;
}

namespace {

CnvManagerFactory g_pCnvManagerFactory = nullptr;

} // namespace

CnvManagerFactory SetCnvManagerFactory(CnvManagerFactory factory)
{
    // Read through the getter, so the returned factory is never null; passing null as the new one
    // brings CreateCnvManager back.
    const CnvManagerFactory previous = GetCnvManagerFactory();
    g_pCnvManagerFactory = factory;
    return previous;
}

CnvManagerFactory GetCnvManagerFactory()
{
    return g_pCnvManagerFactory ? g_pCnvManagerFactory : CreateCnvManager;
}
