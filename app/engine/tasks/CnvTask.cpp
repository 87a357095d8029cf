/*
 * Holds one conversion task and the hand-over from the thread that analyses its source.
 * StartParseThread marks the analysis as running and starts the thread; FinishParse stores what
 * came out, sets the state and posts a message to the notify window. One lock, shared by all
 * tasks, guards the accessors and the parse fields, since both threads can use them. The output
 * path is rebuilt when a profile is applied, with a free number unless Overwrite is set.
 */
#include "app/engine/tasks/CnvTask.h"

#include <shlwapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "app/engine/tasks/ParseThread.h"
#include "base/Lock.h"
#include "app/services/LogFile.h"
#include "app/services/RegistryStore.h"
#include "base/log/StepLog.h"
#include "platform/atl/PathText.h"

namespace {

// One lock for the fields a parse thread writes; a thread still finishing during exit finds
// it intact.
CSlimLock g_taskFieldLock;

class CTaskFieldGuard : public CLockGuard {
public:
    CTaskFieldGuard() : CLockGuard(g_taskFieldLock) {}
};

// The accessors' one step: a copy taken, or a value stored, under the task lock.
template <typename T>
T ReadLocked(const T& field)
{
    CTaskFieldGuard guard;
    return field;
}

template <typename T>
void WriteLocked(T& field, const T& value)
{
    CTaskFieldGuard guard;
    field = value;
}

std::atomic<uint32_t> g_nextTaskId{1};
std::atomic<long> g_runningParseThreads{0};

uint32_t NewTaskId()
{
    // fetch_add gives two threads different ids. After 4294967295 the counter wraps to 0, which is
    // skipped, so the next id is 1.
    uint32_t id = g_nextTaskId.fetch_add(1);
    while (id == 0)
        id = g_nextTaskId.fetch_add(1);
    return id;
}

bool IsFolder(const char* path)
{
    if (!path || !*path)
        return false;
    const DWORD attributes = PathAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const std::string& path)
{
    return PathAttributes(path) != INVALID_FILE_ATTRIBUTES;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        return folder + name;
    return folder + "\\" + name;
}

// The source text without its last path component, as the shell's path call removes it.
std::string FolderOf(const std::string& path)
{
    std::string buffer = path;
    // The shell call cuts the text in place, so it gets a writable, terminated copy; c_str() then
    // drops what is left behind the cut. D:\Clips\a.avi gives D:\Clips.
    buffer.push_back('\0');
    PathRemoveFileSpecA(&buffer[0]);
    return std::string(buffer.c_str());
}

}  // namespace

CCnvTask::CCnvTask(const CCnvProfile* profile) : m_id(NewTaskId())
{
    if (profile)
        CopyFrom(*profile);
    // Zeroed bytewise, so CnvMediaInfo must stay plain data; a string member would be corrupted by
    // this.
    std::memset(&m_mediaInfo, 0, sizeof m_mediaInfo);
}

CCnvTask::~CCnvTask() = default;

void CCnvTask::SetState(CnvTaskState state)
{
    {
        CTaskFieldGuard guard;
        m_state = state;
    }
    // Posted, not sent: the call does not wait for the window, and the lock is already released.
    // The id travels with the pointer so that a receiver can tell this task from a later one at
    // the same address.
    if (m_hNotifyWnd)
        PostMessageA(m_hNotifyWnd, WM_TASKSTATE, reinterpret_cast<WPARAM>(this), static_cast<LPARAM>(m_id));
}

void CCnvTask::ApplyProfile(const CCnvProfile& profile)
{
    // The task keeps its own start time and duration across a change of profile, so they are saved
    // around CopyFrom.
    const uint32_t startTime = Params().startTime;
    const uint32_t duration = Params().duration;
    CopyFrom(profile);
    Params().startTime = startTime;
    Params().duration = duration;
    // Must follow CopyFrom, because the new file type decides the extension.
    BuildOutputPath(OutputBaseName(m_kind, m_srcFile).c_str());
    {
        // A running analysis owns the state until it ends: making the task ready here would
        // let the shell remove or convert it under the thread.
        CTaskFieldGuard guard;
        if (!m_parseRunning)
            m_state = TaskReady;
    }
    ResetResult();
}

void CCnvTask::BuildOutputPath(const char* baseName)
{
    // An output folder that does not exist is replaced for good by the source's folder. The text
    // "Capture Source" has no folder part, so m_outFolder becomes empty and MakeOutputFileName
    // falls back to C:\.
    if (!IsFolder(m_outFolder.c_str()))
        m_outFolder = FolderOf(m_srcFile);
    const bool overwrite = GetOptionStore()->GetDWORD("Overwrite", 0) != 0;
    m_dstFile = MakeOutputFileName(Params().fileType, m_outFolder.c_str(), baseName ? baseName : "", overwrite);
}

void CCnvTask::BuildDvdTitleOutputPath()
{
    char baseName[64];
    // Chapter 0 names the title alone: title 3 gives DVD_Title3, and with chapter 5
    // DVD_Title3_Chapter5.
    if (m_dvdChapter)
        std::snprintf(baseName, sizeof baseName, "DVD_Title%d_Chapter%d", m_dvdTitle, m_dvdChapter);
    else
        std::snprintf(baseName, sizeof baseName, "DVD_Title%d", m_dvdTitle);
    BuildOutputPath(baseName);
}

void CCnvTask::SetStateQuietly(CnvTaskState state)
{
    CTaskFieldGuard guard;
    m_state = state;
}

void CCnvTask::ResetResult()
{
    m_elapsedMs = 0;
    m_succeeded = 0;
}

CnvTaskState CCnvTask::GetState() const
{
    CTaskFieldGuard guard;
    return m_state;
}

CnvMediaInfo CCnvTask::GetMediaInfo() const
{
    CTaskFieldGuard guard;
    return m_mediaInfo;
}

HRESULT CCnvTask::GetError() const
{
    CTaskFieldGuard guard;
    return m_hrError;
}

// Each accessor locks for itself, so values from two calls may come from before and after a
// FinishParse.
std::string CCnvTask::GetSourceFile() const { return ReadLocked(m_srcFile); }
void CCnvTask::SetSourceFile(const std::string& path) { WriteLocked(m_srcFile, path); }
std::string CCnvTask::GetOutputFolder() const { return ReadLocked(m_outFolder); }
void CCnvTask::SetOutputFolder(const std::string& folder) { WriteLocked(m_outFolder, folder); }
std::string CCnvTask::GetOutputFile() const { return ReadLocked(m_dstFile); }
void CCnvTask::SetOutputFile(const std::string& path) { WriteLocked(m_dstFile, path); }
CnvTaskKind CCnvTask::GetKind() const { return ReadLocked(m_kind); }
void CCnvTask::SetKind(CnvTaskKind kind) { WriteLocked(m_kind, kind); }
void CCnvTask::SetMediaInfo(const CnvMediaInfo& info) { WriteLocked(m_mediaInfo, info); }
int32_t CCnvTask::GetDvdTitle() const { return ReadLocked(m_dvdTitle); }
void CCnvTask::SetDvdTitle(int32_t title) { WriteLocked(m_dvdTitle, title); }
int32_t CCnvTask::GetDvdAudio() const { return ReadLocked(m_dvdAudio); }
void CCnvTask::SetDvdAudio(int32_t language) { WriteLocked(m_dvdAudio, language); }
int32_t CCnvTask::GetDvdSubpicture() const { return ReadLocked(m_dvdSubpicture); }
void CCnvTask::SetDvdSubpicture(int32_t language) { WriteLocked(m_dvdSubpicture, language); }
int32_t CCnvTask::GetDvdChapter() const { return ReadLocked(m_dvdChapter); }
void CCnvTask::SetDvdChapter(int32_t chapter) { WriteLocked(m_dvdChapter, chapter); }
DvdDiscInfo CCnvTask::GetDvdInfo() const { return ReadLocked(m_dvdInfo); }
void CCnvTask::SetDvdInfo(const DvdDiscInfo& info) { WriteLocked(m_dvdInfo, info); }
uint32_t CCnvTask::GetElapsedMs() const { return ReadLocked(m_elapsedMs); }
void CCnvTask::SetElapsedMs(uint32_t ms) { WriteLocked(m_elapsedMs, ms); }
uint8_t CCnvTask::GetSucceeded() const { return ReadLocked(m_succeeded); }
void CCnvTask::SetSucceeded(uint8_t succeeded) { WriteLocked(m_succeeded, succeeded); }
void CCnvTask::SetError(HRESULT hr) { WriteLocked(m_hrError, hr); }

bool CCnvTask::IsParseRunning() const
{
    CTaskFieldGuard guard;
    return m_parseRunning;
}

bool CCnvTask::StartParseThread(ParseThreadStarter starter)
{
    {
        CTaskFieldGuard guard;
        if (m_parseRunning)
            return false;
        // Marked before the thread exists: from here on the list keeps the task alive.
        m_parseRunning = true;
        m_parseCancelled = false;
        // Noted once under the lock, so a later ApplyProfile does not change what ParseWantsVideo
        // answers for this run.
        m_parseWantsVideo = Params().videoEnabled != 0;
    }
    // Counted before the thread exists; a thread that ended at once could otherwise take the count
    // below zero.
    g_runningParseThreads.fetch_add(1);
    HANDLE thread = starter ? starter(ParseTaskThread, this) : CreateThread(nullptr, 0, ParseTaskThread, this, 0, nullptr);
    if (!thread) {
        const DWORD error = GetLastError();
        // An error code of 0 would convert to a success code and FinishParse would make the task
        // ready, hence E_FAIL.
        const HRESULT hr = error ? HRESULT_FROM_WIN32(error) : E_FAIL;
        g_runningParseThreads.fetch_sub(1);
        LogFailedStep(hr, KV_HERE, "CreateThread(NULL, 0, ParseTaskThread, this, 0, NULL)");
        // No thread will ever end the analysis, so it ends here, failed.
        FinishParse(hr, nullptr);
        return false;
    }
    CloseHandle(thread);
    return true;
}

// Changes the results, the state and m_parseRunning in one locked step. A failure keeps the
// earlier media and disc data, and on success a null info or disc leaves that part as it was.
void CCnvTask::FinishParse(HRESULT hr, const CnvMediaInfo* info, const DvdDiscInfo* disc)
{
    CTaskFieldGuard guard;
    if (FAILED(hr)) {
        m_hrError = hr;
        m_state = TaskParseFailed;
    } else {
        if (info)
            m_mediaInfo = *info;
        if (disc)
            m_dvdInfo = *disc;
        m_state = TaskReady;
    }
    m_parseRunning = false;
    // Posted under the lock, so the receiver can never see the thread still running.
    if (m_hNotifyWnd)
        PostMessageA(m_hNotifyWnd, WM_TASKSTATE, reinterpret_cast<WPARAM>(this), static_cast<LPARAM>(m_id));
}

void CCnvTask::CancelParse()
{
    CTaskFieldGuard guard;
    // Raises a flag and does not wait for the thread. Without a running analysis nothing is set,
    // and StartParseThread clears the flag for the next run.
    if (m_parseRunning)
        m_parseCancelled = true;
}

bool CCnvTask::IsParseCancelled() const
{
    CTaskFieldGuard guard;
    return m_parseCancelled;
}

bool CCnvTask::ParseWantsVideo() const
{
    CTaskFieldGuard guard;
    return m_parseWantsVideo;
}

std::string MakeOutputFileName(int32_t fileType, const char* folder, const char* baseName, bool overwrite)
{
    const std::string extension = GetFileTypeExtension(fileType);
    const std::string usedFolder = IsFolder(folder) ? std::string(folder) : std::string("C:\\");
    const std::string base = baseName ? baseName : "";
    uint32_t n = 0;
    // Tries clip.avi, clip(1).avi, clip(2).avi and so on until one is free; a folder of that name
    // also counts as taken. With overwrite the first name is returned untested. n is unsigned, so
    // after 4294967295 it wraps to 0 and ends the loop.
    do {
        const std::string path = JoinPath(usedFolder, NumberedFileName(base, n, extension));
        if (overwrite || !FileExists(path))
            return path;
        ++n;
    } while (n != 0);
    // Every number is taken: the unnumbered name, which the writer then replaces.
    return JoinPath(usedFolder, NumberedFileName(base, 0, extension));
}

std::string OutputBaseName(CnvTaskKind kind, const std::string& sourcePath)
{
    switch (kind) {
    case TaskKindDvd:
        return "DVD";
    case TaskKindCapture:
        return "Recorded";
    default: {
        std::string name = PathFindFileNameA(sourcePath.c_str());
        name.push_back('\0');
        // Only the last extension goes: D:\Clips\trip.day1.avi gives trip.day1.
        PathRemoveExtensionA(&name[0]);
        return std::string(name.c_str());
    }
    }
}

long GetRunningParseThreads()
{
    return g_runningParseThreads.load();
}

void NoteParseThreadEnded()
{
    // The counterpart of the count in StartParseThread, for threads that did start; a failed start
    // counts itself down there.
    g_runningParseThreads.fetch_sub(1);
}
