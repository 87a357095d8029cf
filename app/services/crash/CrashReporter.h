// The crash reporter: the process's unhandled-exception filter, which asks the user, writes a
// text report and a minidump and offers both for mailing.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "app/services/crash/DbgHelpApi.h"

// Options that hold the support mail address and the web site named in the question.
extern const char kReportMailToOption[];
extern const char kReportWebSiteOption[];
extern const char kDefaultReportMailTo[];
extern const char kDefaultReportWebSite[];

class CCrashReporter {
public:
    // Arms the reporter, installs the filter and fixes the report and dump paths.
    CCrashReporter();
    ~CCrashReporter();

    CCrashReporter(const CCrashReporter&) = delete;
    CCrashReporter& operator=(const CCrashReporter&) = delete;

    // Puts the previous filter back; later calls (and the destructor) do nothing.
    void Uninstall();
    bool IsInstalled() const { return m_installed; }

    static LONG WINAPI HandleException(EXCEPTION_POINTERS* pointers);

    static std::string GetProductVersionText();
    static bool GetOSVersionText(std::string& text);
    static std::string GetMemoryInfoText();

    // The module that holds address: its path, the section (from 1) and the offset in it.
    // False when the module or the section is unknown; the path is kept when only the
    // section search failed.
    static bool GetFaultModule(const void* address, std::string& module, uint32_t& section, uint64_t& offset);

    // The report and dump paths: fixed at installation, replaced when a fallback was used.
    const std::string& GetReportPath() const { return m_reportPath; }
    const std::string& GetDumpPath() const { return m_dumpPath; }

private:
    LONG Handle(EXCEPTION_POINTERS* pointers);
    LONG PassOn(EXCEPTION_POINTERS* pointers) const;
    static void SuspendOtherThreads();
    bool BindDbgHelp();
    void UnbindDbgHelp();
    HANDLE CreateReportFile(std::string& path, const std::string& extension);
    void WriteReport(EXCEPTION_POINTERS* pointers);
    const char* GetExceptionName(DWORD code);
    void WriteCallStack(const CONTEXT& context);
    void WriteMiniDump(EXCEPTION_POINTERS* pointers);
    bool MailReport(const std::string& mailTo);
    void Write(const std::string& text);

    static CCrashReporter* s_instance;

    volatile LONG m_armed = 0;
    bool m_installed = false;
    LPTOP_LEVEL_EXCEPTION_FILTER m_previousFilter = nullptr;
    std::string m_reportPath;
    std::string m_dumpPath;
    std::string m_fallbackStem;  // the unique temporary-folder stem, once chosen
    HANDLE m_reportFile = INVALID_HANDLE_VALUE;
    HANDLE m_dumpFile = INVALID_HANDLE_VALUE;
    CDbgHelpApi m_dbgHelp;
    char m_exceptionName[512] = {};
};

// The process-wide reporter, installed at static initialisation.
extern CCrashReporter g_CrashReporter;
