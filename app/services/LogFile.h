// The run's text log and the DirectShow graph dumps beside it.
#pragma once

#include <windows.h>

#include <cstdio>

class CLogFile {
public:
    CLogFile() = default;
    // Writes the shut-down line and closes the file.
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Switches logging on, creates the log folder with its parents, recreates the log file
    // and writes the begin line.
    void Open();

    // One line "[hh:mm:ss] message \n" in printf style, to the debugger output and the file;
    // nothing while logging is off. Pass outside text through "%s", never as the format.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Saves the graph as a graph file "\\LOG\\" + name below the data folder while logging
    // is on. Failures are silent.
    void SaveGraphFile(IUnknown* graph, const char* name);

    bool IsEnabled() const { return m_enabled; }

private:
    void WriteLine(const char* message);

    // Set once before other threads exist, then only read.
    bool m_enabled = false;
    FILE* m_file = nullptr;
    // Constant-initialised and never torn down, so threads still logging during exit find
    // it intact after the destructor has run.
    SRWLOCK m_lock = SRWLOCK_INIT;
};

extern CLogFile g_Log;

class COptionStore;

// The start-up step: opens g_Log when the option recordLog (default 0) is set.
void OpenLogWhenRecording();
void OpenLogWhenRecording(COptionStore& options, CLogFile& log);
