#include "app/shell/ShellServices.h"

#include <shellapi.h>
#include <shlobj.h>

#include "app/services/LogFile.h"
#include "app/services/MessageBox.h"

namespace {

int CALLBACK BrowseCallback(HWND hWnd, UINT msg, LPARAM, LPARAM data)
{
    const char* initial = reinterpret_cast<const char*>(data);
    if (msg == BFFM_INITIALIZED && initial && *initial)
        SendMessageA(hWnd, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(initial));
    return 0;
}

class CSystemShellServices : public IShellServices {
public:
    int MessageBox(HWND owner, const char* html, const char* caption, UINT style) override
    {
        return ShowMessageBox(owner, html, caption, style);
    }
    BOOL GetOpenFileName(OPENFILENAMEA* ofn) override { return GetOpenFileNameA(ofn); }
    BOOL GetSaveFileName(OPENFILENAMEA* ofn) override { return GetSaveFileNameA(ofn); }

    bool BrowseForFolder(HWND owner, const char* title, const char* initial, std::string& folder) override
    {
        BROWSEINFOA info = {};
        info.hwndOwner = owner;
        info.lpszTitle = title;
        info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
        info.lpfn = BrowseCallback;
        info.lParam = reinterpret_cast<LPARAM>(initial);
        LPITEMIDLIST pidl = SHBrowseForFolderA(&info);
        if (!pidl)
            return false;
        char path[MAX_PATH] = {};
        const bool ok = SHGetPathFromIDListA(pidl, path) != FALSE;
        CoTaskMemFree(pidl);
        if (ok)
            folder = path;
        return ok;
    }

    bool ShellOpen(HWND owner, const char* verb, const char* target) override
    {
        const INT_PTR rc = reinterpret_cast<INT_PTR>(ShellExecuteA(owner, verb, target, nullptr, nullptr, SW_SHOWNORMAL));
        if (rc <= 32)
            g_Log.Log("CSystemShellServices::ShellOpen: ShellExecute failed: %d", static_cast<int>(rc));
        return rc > 32;
    }

    bool OpenFolderAndSelect(const char* path) override
    {
        LPITEMIDLIST pidl = nullptr;
        wchar_t wide[MAX_PATH] = {};
        if (!MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH))
            return false;
        HRESULT hr = SHParseDisplayName(wide, nullptr, &pidl, 0, nullptr);
        if (FAILED(hr) || !pidl)
            return false;
        hr = SHOpenFolderAndSelectItems(pidl, 0, nullptr, 0);
        CoTaskMemFree(pidl);
        return SUCCEEDED(hr);
    }

    void Beep(UINT type) override { MessageBeep(type); }

    bool RunShutdown(const char* commandLine) override
    {
        std::string command = commandLine ? commandLine : "";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_SHOWNORMAL;
        PROCESS_INFORMATION pi = {};
        if (command.empty() || !CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            g_Log.Log("CSystemShellServices::RunShutdown: CreateProcess failed: %lu", GetLastError());
            return false;
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return true;
    }
};

CSystemShellServices g_SystemShellServices;
IShellServices* g_pShellServices = nullptr;

} // namespace

IShellServices& GetShellServices()
{
    return g_pShellServices ? *g_pShellServices : g_SystemShellServices;
}

void SetShellServices(IShellServices* services)
{
    g_pShellServices = services;
}
