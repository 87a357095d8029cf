#include "app/engine/ParseThread.h"

#include <objbase.h>
#include <dshow.h>

#include "app/engine/CnvTask.h"
#include "app/engine/DVDParser.h"
#include "app/engine/VideoParser.h"
#include "app/services/LogFile.h"
#include "base/log/StepLog.h"

CSlimLock g_ParseLock;

namespace {

// Runs the analysis of the task's kind; the results go into info, the code is returned.
// wantsVideo: the task's profile converts video.
HRESULT AnalyseSource(CCnvTask& task, bool wantsVideo, CnvMediaInfo& info, bool& hasInfo)
{
    hasInfo = false;
    switch (task.m_kind) {
    case TaskKindFile: {
        CVideoParser parser;
        const HRESULT hr = parser.ParseVideoFile(task.m_srcFile.c_str());
        if (FAILED(hr))
            return hr;
        // Converted as audio only, such a source would lose its picture without a word.
        if (parser.m_videoRefused && wantsVideo)
            return LogFailedStep(VFW_E_UNSUPPORTED_VIDEO, "ParseTaskThread", "video stream taken by no filter");
        parser.FillMediaInfo(info);
        hasInfo = true;
        return hr;
    }
    case TaskKindDvd: {
        CDVDParser parser(&task.m_dvdInfo);
        return parser.ParseDVD(task.m_srcFile.c_str());
    }
    case TaskKindCapture:
        return S_OK;
    }
    // Nothing to analyse: the task must still leave the parsing state, or it could never be
    // removed.
    return S_FALSE;
}

}  // namespace

DWORD WINAPI ParseTaskThread(LPVOID param)
{
    CCnvTask* task = static_cast<CCnvTask*>(param);
    {
        CSlimLockGuard lock(g_ParseLock);
        const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (task->IsParseCancelled()) {
            task->FinishParse(E_ABORT, nullptr);
        } else {
            // Start from what the task holds: fields of a stream that is absent keep them.
            CnvMediaInfo info = task->GetMediaInfo();
            bool hasInfo = false;
            const HRESULT hr = AnalyseSource(*task, task->ParseWantsVideo(), info, hasInfo);
            // The analyser is gone before the result is published; the task is not touched
            // after FinishParse, since the shell may free it at once.
            task->FinishParse(hr, hasInfo ? &info : nullptr);
        }
        task = nullptr;
        if (SUCCEEDED(hrCom))
            CoUninitialize();
    }
    NoteParseThreadEnded();
    return 0;
}
