// Everything the main window asks of the desktop around it: message boxes, the file and
// folder dialogs, opening a document or a folder, the beep and the shutdown command. The
// real system answers by default; a test installs its own to see and steer what the user
// would see, without ever running the system's shutdown or browser.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <string>

class IShellServices {
public:
    virtual ~IShellServices() = default;
    // ShowMessageBox: the pressed button's id.
    virtual int MessageBox(HWND owner, const char* html, const char* caption, UINT style) = 0;
    // The open and save dialogs on the caller's record; the open dialog gives the chosen
    // names as UTF-8 (see platform/atl/PathText.h), the save dialog in the code page.
    virtual BOOL GetOpenFileName(OPENFILENAMEA* ofn) = 0;
    virtual BOOL GetSaveFileName(OPENFILENAMEA* ofn) = 0;
    // The folder browser starting at `initial`; false when cancelled or when the choice has
    // no file-system path.
    virtual bool BrowseForFolder(HWND owner, const char* title, const char* initial, std::string& folder) = 0;
    // ShellExecute with the verb (null: the default one) and a normal window.
    virtual bool ShellOpen(HWND owner, const char* verb, const char* target) = 0;
    // Opens the file's folder in the file browser with the file selected.
    virtual bool OpenFolderAndSelect(const char* path) = 0;
    virtual void Beep(UINT type) = 0;
    // Starts the system's shutdown command: the whole command line, program path first.
    virtual bool RunShutdown(const char* commandLine) = 0;
    // The system time in milliseconds, by which conversions are timed.
    virtual DWORD TickCount() { return GetTickCount(); }
};

// The services in force; the system's own unless a test set others.
IShellServices& GetShellServices();
// Null goes back to the system's own. The caller keeps ownership.
void SetShellServices(IShellServices* services);
