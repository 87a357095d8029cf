/*
 * Writes time-stamped lines to the debugger and to a log file, once Open has switched the log on;
 * until then Log and SaveGraphFile return at once. The lines come from direct calls to Log and,
 * through the sink registered here, from the step log. Both end in WriteLine, where m_lock guards
 * the file.
 */
#include "app/services/LogFile.h"

#include "app/services/AppPaths.h"
#include "app/services/LogLine.h"
#include "app/services/RegistryStore.h"
#include "base/ComRef.h"
#include "base/Lock.h"
#include "base/log/StepLog.h"

#include <objbase.h>
#include <share.h>

#include <cstdarg>
#include <string>

// Defined above g_logIsSink, so it is constructed before the sink that uses it is registered.
CLogFile g_Log;

namespace {

// The platform's path limit for the graph file's wide name.
constexpr int kGraphPathMax = 259;

void WriteToLog(const char* message)
{
    // The message is passed as an argument, so percent signs in it are not read as format
    // directives.
    g_Log.Log("%s", message);
}

// The program's failed steps, and those of the filter modules it hands this sink to, are lines
// of this log. Set during static initialisation, before any line can be written.
const bool g_logIsSink = (SetLogSink(WriteToLog), true);

} // namespace

CLogFile::~CLogFile()
{
    if (!m_enabled)
        return;
    // WriteLine takes m_lock itself, so it runs before the guard is set up.
    WriteLine("Kinovar Log shutting down.");
    CLockGuard guard(m_lock);
    if (m_file) {
        fclose(m_file);
        m_file = nullptr;
    }
}

void CLogFile::Open()
{
    // The log counts as on even if the file cannot be opened; lines then still reach the debugger.
    m_enabled = true;
    const std::string folder = MakeDataPath("\\LOG");
    CreateFolderTree(folder);
    const std::string path = MakeDataPath("\\LOG\\Kinovar.log");
    {
        CLockGuard guard(m_lock);
        if (m_file)
            fclose(m_file);
        // "wt" empties an existing log, and _SH_DENYNO lets other programs read the file while it
        // is open.
        m_file = _fsopen(path.c_str(), "wt", _SH_DENYNO);
    }
    WriteLine("Kinovar Log begin.");
}

void CLogFile::Log(const char* format, ...)
{
    if (!m_enabled)
        return;
    char message[kLogLineMax + 1];
    va_list args;
    va_start(args, format);
    const bool formatted = FormatLogMessage(message, sizeof message, format, args);
    va_end(args);
    if (formatted)
        WriteLine(message);
}

void CLogFile::WriteLine(const char* message)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char line[kLogLineMax + 1];
    BuildLogLine(line, now.wHour, now.wMinute, now.wSecond, message);
    // The line is built on the stack beforehand, so the lock covers only the output and keeps the
    // threads' lines whole.
    CLockGuard guard(m_lock);
    OutputDebugStringA(line);
    if (m_file) {
        fputs(line, m_file);
        // Each line reaches the disk at once, so a crash right after it loses nothing.
        fflush(m_file);
    }
}

void CLogFile::SaveGraphFile(IUnknown* graph, const char* name)
{
    if (!m_enabled || !graph || !name)
        return;
    const std::string path = MakeDataPath("\\LOG\\") + name;
    if (path.size() > static_cast<size_t>(kGraphPathMax))
        return;
    WCHAR widePath[kGraphPathMax + 1] = {};
    if (!MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, kGraphPathMax + 1))
        return;

    // The storage is transacted: what is saved below becomes part of the file only through Commit,
    // which a failed Save skips.
    CComRef<IStorage> storage;
    if (FAILED(StgCreateDocfile(widePath, STGM_CREATE | STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                &storage)))
        return;
    CComRef<IStream> stream;
    // GraphEdit looks for a saved filter graph under this stream name.
    HRESULT hr = storage->CreateStream(L"ActiveMovieGraph", STGM_WRITE | STGM_CREATE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                       &stream);
    if (FAILED(hr))
        return;
    CComRef<IPersistStream> persist;
    hr = graph->QueryInterface(IID_PPV_ARGS(&persist));
    if (FAILED(hr))
        return;
    hr = persist->Save(stream.Get(), TRUE);
    // Both are released first, so no stream is still open when the storage is committed.
    persist.Release();
    stream.Release();
    if (SUCCEEDED(hr))
        storage->Commit(STGC_DEFAULT);
}

void OpenLogWhenRecording()
{
    OpenLogWhenRecording(*GetOptionStore(), g_Log);
}

void OpenLogWhenRecording(COptionStore& options, CLogFile& log)
{
    // Recording is off unless the option holds a value other than 0.
    if (options.GetDWORD("recordLog", 0))
        log.Open();
}
