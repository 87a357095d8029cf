/*
 * Swaps the engine's manager factory for one that builds recording managers, whose calls are noted
 * in or answered from one record shared by the whole file. Ending a conversion passes the chosen
 * code straight to the inherited event handler.
 */
#include "RecordingManager.h"

namespace kvtest {

namespace {

CManagerRecord g_record;

HRESULT MakeRecordingManager(CnvTaskKind kind, const CnvParams& params, const CnvMediaInfo& mediaInfo,
                             CCnvManagerBase** made)
{
    if (kind != TaskKindFile)
        return CreateCnvManager(kind, params, mediaInfo, made);
    CRecordingManager* manager = new CRecordingManager();
    manager->Params() = params;
    manager->m_mediaInfo = mediaInfo;
    ++g_record.made;
    *made = manager;
    return S_OK;
}

}  // namespace

CManagerRecord& ManagerRecord()
{
    return g_record;
}

// Leaves the real graph where it is, so a position past the source's end succeeds too.
bool CRecordingManager::Seek(REFERENCE_TIME position)
{
    g_record.seeks.push_back(position);
    return true;
}

HRESULT CRecordingManager::Run()
{
    ++g_record.runs;
    return CCnvManager::Run();
}

int CRecordingManager::GetProgressPercent()
{
    return g_record.percent;
}

std::string& CRecordingManager::GetProgressText(std::string& text)
{
    text = g_record.progressText;
    return text;
}

void CRecordingManager::OnGraphNotify() {}

void CRecordingManager::End(long eventCode, LONG_PTR param1)
{
    NotifyHandler(eventCode, param1, 0);
}

CRecordingManager* CurrentRecordingManager()
{
    return dynamic_cast<CRecordingManager*>(g_TaskList.Driver().GetManagerForTest());
}

// Installing returns the factory it replaces, which the destructor puts back; nested instances
// must therefore end in reverse order.
CRecordingFactory::CRecordingFactory() : m_previous(SetCnvManagerFactory(MakeRecordingManager))
{
    g_record = CManagerRecord();
}

CRecordingFactory::~CRecordingFactory()
{
    SetCnvManagerFactory(m_previous);
}

}  // namespace kvtest
