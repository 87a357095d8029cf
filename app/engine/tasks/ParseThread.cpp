#include "app/engine/tasks/ParseThread.h"

#include <objbase.h>
#include <dshow.h>

#include "app/engine/tasks/CnvTask.h"
#include "app/engine/dvd/DVDParser.h"
#include "app/engine/analysis/VideoParser.h"
#include "app/services/LogFile.h"
#include "base/log/StepLog.h"

CSlimLock g_ParseLock;

namespace {

// Runs the analysis of the task's kind; the results go into info or disc, the code is
// returned. wantsVideo: the task's profile converts video.
HRESULT AnalyseSource(const CCnvTask& task, bool wantsVideo, CnvMediaInfo& info, bool& hasInfo, DvdDiscInfo& disc,
                      bool& hasDisc)
{
    hasInfo = false;
    hasDisc = false;
    const std::string source = task.GetSourceFile();
    switch (task.GetKind()) {
    case TaskKindFile: {
        CVideoParser parser;
        const HRESULT hr = parser.ParseVideoFile(source.c_str());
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
        hasDisc = true;
        CDVDParser parser(&disc);
        return parser.ParseDVD(source.c_str());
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
        CLockGuard lock(g_ParseLock);
        const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (task->IsParseCancelled()) {
            task->FinishParse(E_ABORT, nullptr);
        } else {
            // Start from what the task holds: fields of a stream that is absent keep them.
            CnvMediaInfo info = task->GetMediaInfo();
            DvdDiscInfo disc = task->GetDvdInfo();
            bool hasInfo = false;
            bool hasDisc = false;
            const HRESULT hr = AnalyseSource(*task, task->ParseWantsVideo(), info, hasInfo, disc, hasDisc);
            // The analyser is gone before the result is published; the task is not touched
            // after FinishParse, since the shell may free it at once.
            task->FinishParse(hr, hasInfo ? &info : nullptr, hasDisc ? &disc : nullptr);
        }
        task = nullptr;
        if (SUCCEEDED(hrCom))
            CoUninitialize();
    }
    NoteParseThreadEnded();
    return 0;
}
