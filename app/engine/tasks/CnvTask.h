// One conversion task: its own copy of a profile, source and output paths, state, source
// kind, what the analysis learned about the source, and the window told of state changes.
//
// Threads: the user-interface thread owns the task. While its parse thread runs
// (IsParseRunning), that thread publishes the media and disc descriptions, the error and the
// state in one step under the task lock. Every field is private and read and written through
// the accessors below, which take that lock; getters hand out copies. A task whose parse
// thread runs is never freed by the task list.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "app/engine/model/CnvParams.h"
#include "app/engine/model/CnvProfile.h"
#include "app/engine/model/CnvTaskKind.h"
#include "app/engine/dvd/DvdDiscInfo.h"

// Posted to a task's notify window on every SetState: wParam the task's address, lParam its
// id. The address may be stale by the time the message arrives; resolve the pair with
// CCnvTaskList::FindNotifiedTask before touching the task.
constexpr UINT WM_TASKSTATE = WM_USER + 119;

// Starts a thread as CreateThread would (default security and stack); a seam for tests.
using ParseThreadStarter = HANDLE (*)(LPTHREAD_START_ROUTINE routine, void* param);

class CCnvTask : public CCnvProfile {
public:
    // A copy of the profile, or the defaults of file type 6 without one; state parsing,
    // kind file, everything else empty or 0.
    explicit CCnvTask(const CCnvProfile* profile = nullptr);
    ~CCnvTask();
    CCnvTask(const CCnvTask&) = delete;
    CCnvTask& operator=(const CCnvTask&) = delete;

    void SetNotifyWindow(HWND window) { m_hNotifyWnd = window; }
    // Stores the state and posts WM_TASKSTATE to the notify window, if any (a failed post is
    // ignored).
    void SetState(CnvTaskState state);

    // Copies the profile in but keeps the task's own start and duration, rebuilds the output
    // path from the source's name and clears the last result. The task becomes ready without
    // a message - unless its parse thread still runs, in which case it stays parsing and the
    // thread sets its final state.
    void ApplyProfile(const CCnvProfile& profile);
    // m_outFolder falls back to the source's folder when it is empty or no folder; then
    // m_dstFile = MakeOutputFileName(type, folder, baseName, option Overwrite).
    void BuildOutputPath(const char* baseName);
    // The output path of a DVD task's chosen piece: "DVD_Title<t>" or "DVD_Title<t>_Chapter<c>".
    void BuildDvdTitleOutputPath();
    // m_elapsedMs 0 and m_succeeded cleared.
    void ResetResult();

    // Starts ParseTaskThread for this task and closes the thread's handle. When no thread can
    // be started the task fails its analysis at once (TaskParseFailed with the code, posted)
    // and the result is false.
    bool StartParseThread(ParseThreadStarter starter = nullptr);

    // Views that are safe while the parse thread may write.
    CnvTaskState GetState() const;
    CnvMediaInfo GetMediaInfo() const;
    [[nodiscard]] HRESULT GetError() const;
    bool IsParseRunning() const;

    // Unique per process and never 0; rides in WM_TASKSTATE's lParam.
    uint32_t GetId() const { return m_id; }

    std::string GetSourceFile() const;
    void SetSourceFile(const std::string& path);
    std::string GetOutputFolder() const;
    void SetOutputFolder(const std::string& folder);
    // The destination; the user may rename it, and a manager may claim a numbered name.
    std::string GetOutputFile() const;
    void SetOutputFile(const std::string& path);
    CnvTaskKind GetKind() const;
    void SetKind(CnvTaskKind kind);
    // The DVD titles dialog stores the chosen title's description here.
    void SetMediaInfo(const CnvMediaInfo& info);
    // The DVD choice: title (1-based, 0 none yet), audio and sub-picture language codes (0
    // none) and chapter (0 the whole title).
    int32_t GetDvdTitle() const;
    void SetDvdTitle(int32_t title);
    int32_t GetDvdAudio() const;
    void SetDvdAudio(int32_t language);
    int32_t GetDvdSubpicture() const;
    void SetDvdSubpicture(int32_t language);
    int32_t GetDvdChapter() const;
    void SetDvdChapter(int32_t chapter);
    // What the DVD analysis learned; complete once the task is ready.
    DvdDiscInfo GetDvdInfo() const;
    void SetDvdInfo(const DvdDiscInfo& info);
    // The last conversion's result.
    uint32_t GetElapsedMs() const;
    void SetElapsedMs(uint32_t ms);
    uint8_t GetSucceeded() const;
    void SetSucceeded(uint8_t succeeded);
    void SetError(HRESULT hr);

private:
    friend DWORD WINAPI ParseTaskThread(LPVOID param);
    friend class CCnvTaskList;
    friend class CCnvDriver;

    // The two state changes made without a message: to converting once a graph runs, and
    // to failed on the user's cancel (the row is updated by whoever cancelled).
    void SetStateQuietly(CnvTaskState state);
    // Tests put a task into a state without a message to their windows.
    friend struct CCnvTaskTestAccess;

    // Parse thread side. The end of an analysis, published in one locked step: a success
    // with info stores it and sets ready, a success without info (capture) sets ready, a
    // failure stores the code and sets parse failed. The thread touches the task no more.
    void FinishParse(HRESULT hr, const CnvMediaInfo* info, const DvdDiscInfo* disc = nullptr);
    // The task list asks a running analysis to give up (at exit).
    void CancelParse();
    bool IsParseCancelled() const;
    // Whether the profile the analysis started under converts video.
    bool ParseWantsVideo() const;

    std::string m_srcFile;
    std::string m_outFolder;
    std::string m_dstFile;
    CnvTaskState m_state = TaskParsing;
    CnvTaskKind m_kind = TaskKindFile;
    CnvMediaInfo m_mediaInfo;
    int32_t m_dvdTitle = 0;
    int32_t m_dvdAudio = 0;
    int32_t m_dvdSubpicture = 0;
    int32_t m_dvdChapter = 0;
    DvdDiscInfo m_dvdInfo;
    uint32_t m_elapsedMs = 0;
    uint8_t m_succeeded = 0;
    HRESULT m_hrError = S_OK;
    HWND m_hNotifyWnd = nullptr;

    const uint32_t m_id;
    bool m_parseRunning = false;    // under the task lock
    bool m_parseCancelled = false;  // under the task lock
    bool m_parseWantsVideo = false; // under the task lock; the profile's video flag at the start
};

// The output path for a type, folder and base name: the folder, or "C:\\" when it is no
// existing folder, joined with NumberedFileName(base, n, the type's extension). With
// overwrite n is 0; without it the first n whose path names no existing file.
std::string MakeOutputFileName(int32_t fileType, const char* folder, const char* baseName, bool overwrite);

// The base name of a task's output for its kind: the source file's name without folder and
// extension, "DVD" or "Recorded".
std::string OutputBaseName(CnvTaskKind kind, const std::string& sourcePath);

// The analyses running now, in any task list (for shut-down and tests).
long GetRunningParseThreads();
