// What becomes of a conversion's output file: kept when the conversion ended well or was
// stopped by the user after something reached it, removed when it failed, was cancelled or
// was closed unfinished - but only a file it created itself.
#include "app/engine/conversion/CnvManagerBase.h"

#include "base/log/StepLog.h"
#include "base/MessagePump.h"
#include "filters/include/IDeliveryCount.h"
#include "platform/atl/PathText.h"

namespace {

// Samples the own filter of that name handed on; -1 when it is not there or cannot tell.
CComRef<IDeliveryCount> DeliveryOf(IFilterGraph* graph, LPCWSTR name)
{
    CComRef<IBaseFilter> filter;
    CComRef<IDeliveryCount> count;
    if (graph && SUCCEEDED(graph->FindFilterByName(name, &filter)) && filter)
        static_cast<void>(filter.QueryInterface(IID_IDeliveryCount, count));  // null tells
    return count;
}

LONGLONG DeliveredBy(IFilterGraph* graph, LPCWSTR name)
{
    CComRef<IDeliveryCount> count = DeliveryOf(graph, name);
    LONGLONG delivered = 0;
    if (!count || FAILED(count->GetDeliveredSamples(&delivered)))
        return -1;
    return delivered;
}

// How long a stop waits for the writers to take the end of the streams. A drain takes as long
// as encoding and writing the few pictures still queued; the bound only keeps a graph whose
// writer never completes from holding the window.
constexpr DWORD kStopDrainMs = 10000;

}  // namespace

void CCnvManagerBase::NoteOutputFile()
{
    m_outputFate = OutputFate::Pending;
    // A file that is already there (the option Overwrite) is the user's, whatever happens.
    const bool exists = PathAttributes(m_dstFile) != INVALID_FILE_ATTRIBUTES;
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

void CCnvManagerBase::PaceSoundBehindPictures()
{
    // How far the sound may run ahead of the pictures: beyond what a multiplexer interleaves,
    // within what a stopped file may hold past its last picture.
    constexpr REFERENCE_TIME kSoundLead = 10000000;
    CComRef<IDeliveryCount> sound = DeliveryOf(m_pGraph, L"Sonquill");
    if (!sound)
        return;
    CComRef<IDeliveryCount> pictures =
        m_cnvParams.videoEnabled ? DeliveryOf(m_pGraph, L"Vistrel") : CComRef<IDeliveryCount>();
    // Without pictures nothing paces the sound; a graph made again starts unpaced.
    KV_NOTE(sound->PaceBehind(pictures, kSoundLead));
}

void CCnvManagerBase::EndDeliveryBeforeStop()
{
    if (m_bDeliveryEnded)
        return;
    m_bDeliveryEnded = true;
    m_hrStopError = S_OK;
    if (m_outputFate != OutputFate::Pending || !m_pEvent || !IsRunning())
        return;
    const bool video = m_cnvParams.videoEnabled && DeliveredBy(m_pGraph, L"Vistrel") > 0;
    const bool audio = DeliveredBy(m_pGraph, L"Sonquill") > 0;
    if (!video && !audio)
        return;
    // Both streams end behind what they have passed on; the resizer's end follows its queued
    // pictures, and the encoders and multiplexers finish as at the end of the source.
    for (LPCWSTR name : {L"Vistrel", L"Sonquill"})
        if (CComRef<IDeliveryCount> own = DeliveryOf(m_pGraph, name))
            KV_NOTE(own->EndDelivery());

    // Every writer has the end once the graph completes. Events taken meanwhile belong to this
    // end: the filters' aborts at their range's stop and the completion itself.
    OAEVENT handle = 0;
    HANDLE event = SUCCEEDED(m_pEvent->GetEventHandle(&handle)) ? reinterpret_cast<HANDLE>(handle) : nullptr;
    const DWORD start = GetTickCount();
    for (;;) {
        long code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        while (SUCCEEDED(m_pEvent->GetEvent(&code, &param1, &param2, 0))) {
            m_pEvent->FreeEventParams(code, param1, param2);
            if (code == EC_COMPLETE)
                return;
            if (code == EC_ERRORABORT) {
                m_hrStopError = FAILED(static_cast<HRESULT>(param1)) ? static_cast<HRESULT>(param1) : E_FAIL;
                return;
            }
        }
        const DWORD waited = GetTickCount() - start;
        if (waited >= kStopDrainMs)
            break;
        if (!event) {
            // Without a handle the queue is asked with a time-out of its own.
            if (SUCCEEDED(m_pEvent->GetEvent(&code, &param1, &param2, kStopDrainMs - waited))) {
                m_pEvent->FreeEventParams(code, param1, param2);
                if (code == EC_COMPLETE)
                    return;
            }
            continue;
        }
        // Messages sent by the streaming threads to this thread's windows are answered while
        // waiting; posted ones (the user's input) wait for the message loop.
        if (!WaitDispatchingMessages(event, kStopDrainMs - waited, PumpScope::SentOnly))
            break;
    }
    LogFailedStep(VFW_E_TIMEOUT, "CCnvManagerBase::Stop", "the graph completes after the end of delivery");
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
    if (!discard || path.empty() || PathAttributes(path) == INVALID_FILE_ATTRIBUTES)
        return;
    if (DeletePath(path))
        LogProgress(KV_NAMED(CCnvManagerBase::Close), "Removed the unfinished output %s", path.c_str());
    else
        LogFailedStep(HRESULT_FROM_WIN32(GetLastError()), "CCnvManagerBase::Close", "DeleteFileA(m_dstFile)");
}
