/*
 * Carries out desktop requests through Win32 and shell calls behind one replaceable interface.
 * Callers reach it through GetShellServices, which picks the installed object or the static system
 * one at each call. File opening goes through a wide-character copy of the caller's record, while
 * saving and folder browsing use the code-page functions directly. Item lists returned by the
 * shell are freed here.
 */
#include "app/shell/ShellServices.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "app/services/LogFile.h"
#include "app/services/MessageBox.h"
#include "base/log/StepLog.h"
#include "platform/atl/PathText.h"

namespace {

// A list of NUL-ended texts closed by an empty one (a filter, a multiple selection), the
// closing NUL included.
int ListChars(const char* list)
{
    // The text "ab", NUL, "c", NUL, NUL moves end to 3 and then to 5, where the empty text stops
    // it, and the result is 6. An empty list gives 1.
    const char* end = list;
    while (*end)
        end += strlen(end) + 1;
    return static_cast<int>(end - list) + 1;
}

int ListChars(const wchar_t* list)
{
    // Counts wide characters, not bytes, by the same walk.
    const wchar_t* end = list;
    while (*end)
        end += wcslen(end) + 1;
    return static_cast<int>(end - list) + 1;
}

// The open dialog through its wide form: the chosen names come back in the caller's record
// as UTF-8, so none the code page lacks turns into question marks. The caller's texts are
// the code page's own.
BOOL OpenFileNameWide(OPENFILENAMEA* ofn)
{
    std::wstring filter;
    if (ofn->lpstrFilter) {
        // The length is passed explicitly because -1 would stop the conversion at the first NUL
        // and lose every filter pair after it.
        const int chars = ListChars(ofn->lpstrFilter);
        filter.resize(static_cast<size_t>(chars) * 2 + 2);
        const int wide = MultiByteToWideChar(CP_ACP, 0, ofn->lpstrFilter, chars, &filter[0], static_cast<int>(filter.size()));
        filter.resize(static_cast<size_t>(wide));
        filter.push_back(L'\0');
    }
    const std::wstring initial = WideFromPath(ofn->lpstrInitialDir);
    const std::wstring title = WideFromPath(ofn->lpstrTitle);
    const std::wstring defExt = WideFromPath(ofn->lpstrDefExt);
    // The buffer has at least one element and starts zeroed. Copying at most size - 1 characters
    // below therefore always leaves a closing NUL.
    std::vector<wchar_t> file(ofn->nMaxFile ? ofn->nMaxFile : 1, L'\0');
    if (ofn->lpstrFile && *ofn->lpstrFile) {
        const std::wstring start = WideFromPath(ofn->lpstrFile);
        wcsncpy(file.data(), start.c_str(), file.size() - 1);
    }

    OPENFILENAMEW wide = {};
    wide.lStructSize = sizeof wide;
    wide.hwndOwner = ofn->hwndOwner;
    wide.hInstance = ofn->hInstance;
    wide.lpstrFilter = ofn->lpstrFilter ? filter.c_str() : nullptr;
    wide.nFilterIndex = ofn->nFilterIndex;
    wide.lpstrFile = file.data();
    wide.nMaxFile = static_cast<DWORD>(file.size());
    // A null text stays null instead of becoming an empty string, so the dialog applies its own
    // default.
    wide.lpstrInitialDir = ofn->lpstrInitialDir ? initial.c_str() : nullptr;
    wide.lpstrTitle = ofn->lpstrTitle ? title.c_str() : nullptr;
    wide.lpstrDefExt = ofn->lpstrDefExt ? defExt.c_str() : nullptr;
    // The hook and template fields are not carried into the wide record, so the flags that would
    // make the dialog look for them are removed.
    wide.Flags = ofn->Flags & ~(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE);
    if (!GetOpenFileNameW(&wide))
        return FALSE;
    // Only the filter index and the names go back into the caller's record.
    ofn->nFilterIndex = wide.nFilterIndex;

    const std::string chosen = PathFromWide(file.data(), ListChars(file.data()));
    // nMaxFile counts characters in the wide call but bytes here, and UTF-8 can need more: 100
    // Chinese characters from the basic plane take 300 bytes. A choice that does not fit is
    // refused whole, not cut in the middle of a name.
    if (chosen.size() > ofn->nMaxFile) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // The names are separated by NULs, so a string copy would stop after the first one.
    memcpy(ofn->lpstrFile, chosen.data(), chosen.size());
    // A single name still ends with the empty one: the caller tells the two forms apart so.
    if (chosen.size() < ofn->nMaxFile)
        ofn->lpstrFile[chosen.size()] = '\0';
    return TRUE;
}

// The dialog can take a starting folder only once it exists, hence the wait for BFFM_INITIALIZED.
// TRUE says that the value sent is a path and not an item list.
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
    // commdlg.h turns these names into the A functions' names, so the members are called
    // GetOpenFileNameA and GetSaveFileNameA too: an unqualified call would be the member
    // calling itself for ever.
    BOOL GetOpenFileName(OPENFILENAMEA* ofn) override { return OpenFileNameWide(ofn); }
    BOOL GetSaveFileName(OPENFILENAMEA* ofn) override { return ::GetSaveFileNameA(ofn); }

    bool BrowseForFolder(HWND owner, const char* title, const char* initial, std::string& folder) override
    {
        BROWSEINFOA info = {};
        info.hwndOwner = owner;
        info.lpszTitle = title;
        // The new dialog style requires COM to be initialised on the calling thread.
        info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
        info.lpfn = BrowseCallback;
        info.lParam = reinterpret_cast<LPARAM>(initial);
        LPITEMIDLIST pidl = SHBrowseForFolderA(&info);
        if (!pidl)
            return false;
        char path[MAX_PATH] = {};
        const bool ok = SHGetPathFromIDListA(pidl, path) != FALSE;
        // The item list belongs to the caller of SHBrowseForFolderA and is freed whether or not it
        // had a path. The caller's folder changes only on success.
        CoTaskMemFree(pidl);
        if (ok)
            folder = path;
        return ok;
    }

    bool ShellOpen(HWND owner, const char* verb, const char* target) override
    {
        // The temporary wide strings live until the end of this full expression, so their pointers
        // hold for the whole call. ShellExecuteW reports success as a value above 32.
        const INT_PTR rc = reinterpret_cast<INT_PTR>(ShellExecuteW(owner, verb ? WideFromPath(verb).c_str() : nullptr, WideFromPath(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        if (rc <= 32)
            KV_PROGRESS("ShellExecute failed: %d", static_cast<int>(rc));
        return rc > 32;
    }

    bool OpenFolderAndSelect(const char* path) override
    {
        LPITEMIDLIST pidl = nullptr;
        const std::wstring wide = WideFromPath(path);
        if (wide.empty())
            return false;
        HRESULT hr = SHParseDisplayName(wide.c_str(), nullptr, &pidl, 0, nullptr);
        if (FAILED(hr) || !pidl)
            return false;
        // With a count of 0, the item list names the item itself: the shell opens its parent
        // folder and selects it.
        hr = SHOpenFolderAndSelectItems(pidl, 0, nullptr, 0);
        CoTaskMemFree(pidl);
        return SUCCEEDED(hr);
    }

    void Beep(UINT type) override { MessageBeep(type); }

    bool RunShutdown(const char* commandLine) override
    {
        // CreateProcessA takes a writable command line, so the constant text is copied. With no
        // separate program name, the program is taken from the start of this line.
        std::string command = commandLine ? commandLine : "";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_SHOWNORMAL;
        PROCESS_INFORMATION pi = {};
        if (command.empty() || !CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            KV_PROGRESS("CreateProcess failed: %lu", GetLastError());
            return false;
        }
        // Closing the handles neither ends the process nor waits for it. True means only that it
        // started.
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return true;
    }
};

CSystemShellServices g_SystemShellServices;
// Not owned: an installed object must outlive its use here, or be replaced by null first.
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
