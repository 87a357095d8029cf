// What becomes of a conversion's output file: kept when the conversion ended well, removed
// when it failed, was cancelled or was closed unfinished - but only a file it created itself.
#include "app/engine/CnvManagerBase.h"

#include "app/engine/EngineLog.h"
#include "filters/include/IDeliveryCount.h"

namespace {

// Samples the own filter of that name handed on; -1 when it is not there or cannot tell.
LONGLONG DeliveredBy(IFilterGraph* graph, LPCWSTR name)
{
    CComRef<IBaseFilter> filter;
    CComRef<IDeliveryCount> count;
    LONGLONG delivered = 0;
    if (!graph || FAILED(graph->FindFilterByName(name, &filter)) || !filter ||
        FAILED(filter.QueryInterface(IID_IDeliveryCount, count)) || FAILED(count->GetDeliveredSamples(&delivered)))
        return -1;
    return delivered;
}

}  // namespace

void CCnvManagerBase::NoteOutputFile()
{
    m_outputFate = OutputFate::Pending;
    // A file that is already there (the option Overwrite) is the user's, whatever happens.
    const bool exists = GetFileAttributesA(m_dstFile.c_str()) != INVALID_FILE_ATTRIBUTES;
    m_createdOutput = exists ? std::string() : m_dstFile;
}

void CCnvManagerBase::JudgeGraphEnd(long& code, LONG_PTR& param1, LONG_PTR& param2)
{
    if (m_outputFate != OutputFate::Pending)
        return;
    if (code == EC_ERRORABORT) {
        m_outputFate = OutputFate::Failed;
        return;
    }
    if (code != EC_COMPLETE && code != EC_USERABORT)
        return;
    // The picture counts only where it goes into the file; with video off Vistrel feeds a
    // preview at most.
    const LONGLONG video = m_cnvParams.videoEnabled ? DeliveredBy(m_pGraph, L"Vistrel") : -1;
    const LONGLONG audio = DeliveredBy(m_pGraph, L"Sonquill");
    if (video > 0 || audio > 0 || (video < 0 && audio < 0)) {
        m_outputFate = OutputFate::Kept;
        return;
    }
    m_outputFate = OutputFate::Failed;
    code = EC_ERRORABORT;
    param1 = static_cast<LONG_PTR>(LogFailedStep(kNothingDelivered, "CCnvManagerBase::OnGraphNotify", "samples delivered > 0"));
    param2 = 0;
}

void CCnvManagerBase::CancelOutput()
{
    if (m_outputFate == OutputFate::Pending)
        m_outputFate = OutputFate::Failed;
}

void CCnvManagerBase::DiscardUnfinishedOutput()
{
    const bool discard = m_outputFate == OutputFate::Pending || m_outputFate == OutputFate::Failed;
    const std::string path = m_createdOutput;
    m_outputFate = OutputFate::None;
    m_createdOutput.clear();
    if (!discard || path.empty() || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    if (DeleteFileA(path.c_str()))
        g_Log.Log("CCnvManagerBase::Close - Removed the unfinished output %s", path.c_str());
    else
        LogFailedStep(HRESULT_FROM_WIN32(GetLastError()), "CCnvManagerBase::Close", "DeleteFileA(m_dstFile)");
}
