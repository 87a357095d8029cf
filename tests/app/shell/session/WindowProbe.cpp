// Reads where the program's windows stand, for a test that drives them with real input from
// outside (xdotool under Xvfb): Wine makes X windows only for top-level windows, so the places
// of controls inside them are asked here and printed one line each, in screen pixels.
//
//   kv_window_probe.exe <program file name, as "Kinovar.exe">
//
// Without such a process it prints nothing and ends with 1.
// top <hwnd> <left> <top> <right> <bottom> <visible> <enabled> <class>|<caption>
// child <hwnd> <parent> <id> <left> <top> <right> <bottom> <visible> <enabled> <class>|<text>
// combo <hwnd> <count> <selection> <dropped> <list left> <list top> <list right> <list bottom> <item height>
// item <hwnd> <index>|<text>
// rows <hwnd> <header height> <row height>   (the list kit's "ListCtrl": its own geometry rule)
// lbrows <hwnd> <top index> <height of row 0> <height of row 1> ...   (list boxes)
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

DWORD g_pid = 0;

std::string Text(HWND hWnd)
{
    char text[4096] = {};
    // WM_GETTEXT, not GetWindowText: the controls belong to another process.
    SendMessageTimeoutA(hWnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                        nullptr);
    for (char* c = text; *c; ++c)
        if (*c == '\n' || *c == '\r')
            *c = ' ';
    return text;
}

std::string ClassOf(HWND hWnd)
{
    char name[128] = {};
    GetClassNameA(hWnd, name, sizeof name);
    return name;
}

LRESULT Ask(HWND hWnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutA(hWnd, msg, wParam, lParam, SMTO_ABORTIFHUNG, 2000, &result);
    return static_cast<LRESULT>(result);
}

void PrintCombo(HWND hWnd)
{
    COMBOBOXINFO info = {};
    info.cbSize = sizeof info;
    RECT list = {};
    if (GetComboBoxInfo(hWnd, &info) && info.hwndList)
        GetWindowRect(info.hwndList, &list);
    const LRESULT count = Ask(hWnd, CB_GETCOUNT);
    std::printf("combo %p %ld %ld %d %ld %ld %ld %ld %ld\n", static_cast<void*>(hWnd), static_cast<long>(count),
                static_cast<long>(Ask(hWnd, CB_GETCURSEL)), static_cast<int>(Ask(hWnd, CB_GETDROPPEDSTATE) != 0),
                list.left, list.top, list.right, list.bottom, static_cast<long>(Ask(hWnd, CB_GETITEMHEIGHT, 0)));
    for (LRESULT i = 0; i < count && i < 64; ++i) {
        // Item texts of another process's box: Wine marshals CB_GETLBTEXT's buffer in the
        // wide form only (the narrow one brings back the first letter).
        wchar_t wide[256] = {};
        char text[256] = {};
        DWORD_PTR result = 0;
        if (Ask(hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(i)) < 255) {
            SendMessageTimeoutW(hWnd, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(wide),
                                SMTO_ABORTIFHUNG, 2000, &result);
            WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
        }
        std::printf("item %p %ld|%s\n", static_cast<void*>(hWnd), static_cast<long>(i), text);
    }
}

// An owner-drawn list box (the parameter list): its top row and every row's height.
void PrintListBox(HWND hWnd)
{
    const LRESULT count = Ask(hWnd, LB_GETCOUNT);
    std::printf("lbrows %p %ld", static_cast<void*>(hWnd), static_cast<long>(Ask(hWnd, LB_GETTOPINDEX)));
    for (LRESULT i = 0; i < count && i < 256; ++i)
        std::printf(" %ld", static_cast<long>(Ask(hWnd, LB_GETITEMHEIGHT, static_cast<WPARAM>(i))));
    std::printf("\n");
}

void PrintListRows(HWND hWnd)
{
    // The list kit lays its header at the font's height + 8 and its rows at the font's
    // height + 6, at least the 16-pixel row icons + 2.
    HFONT font = reinterpret_cast<HFONT>(Ask(hWnd, WM_GETFONT));
    HDC hdc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm = {};
    GetTextMetricsA(hdc, &tm);
    SelectObject(hdc, old);
    ReleaseDC(nullptr, hdc);
    const int header = tm.tmHeight + 8;
    const int row = tm.tmHeight + 6 > 18 ? tm.tmHeight + 6 : 18;
    std::printf("rows %p %d %d\n", static_cast<void*>(hWnd), header, row);
}

BOOL CALLBACK Child(HWND hWnd, LPARAM)
{
    RECT rc = {};
    GetWindowRect(hWnd, &rc);
    const std::string cls = ClassOf(hWnd);
    std::printf("child %p %p %d %ld %ld %ld %ld %d %d %s|%s\n", static_cast<void*>(hWnd),
                static_cast<void*>(GetParent(hWnd)), GetDlgCtrlID(hWnd), rc.left, rc.top, rc.right, rc.bottom,
                IsWindowVisible(hWnd) ? 1 : 0, IsWindowEnabled(hWnd) ? 1 : 0, cls.c_str(), Text(hWnd).c_str());
    if (lstrcmpiA(cls.c_str(), "ComboBox") == 0)
        PrintCombo(hWnd);
    else if (cls == "ListCtrl")
        PrintListRows(hWnd);
    else if (lstrcmpiA(cls.c_str(), "ListBox") == 0)
        PrintListBox(hWnd);
    return TRUE;
}

BOOL CALLBACK Top(HWND hWnd, LPARAM)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    if (pid != g_pid)
        return TRUE;
    RECT rc = {};
    GetWindowRect(hWnd, &rc);
    std::printf("top %p %ld %ld %ld %ld %d %d %s|%s\n", static_cast<void*>(hWnd), rc.left, rc.top, rc.right,
                rc.bottom, IsWindowVisible(hWnd) ? 1 : 0, IsWindowEnabled(hWnd) ? 1 : 0, ClassOf(hWnd).c_str(),
                Text(hWnd).c_str());
    if (IsWindowVisible(hWnd))
        EnumChildWindows(hWnd, Child, 0);
    return TRUE;
}

} // namespace

// The first process running the program file, or 0.
DWORD FindProcess(const char* exe)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    DWORD pid = 0;
    for (BOOL more = Process32First(snapshot, &entry); more && !pid; more = Process32Next(snapshot, &entry))
        if (lstrcmpiA(entry.szExeFile, exe) == 0)
            pid = entry.th32ProcessID;
    CloseHandle(snapshot);
    return pid;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kv_window_probe <program file name>\n");
        return 2;
    }
    g_pid = FindProcess(argv[1]);
    if (!g_pid)
        return 1;
    EnumWindows(Top, 0);
    std::fflush(stdout);
    return 0;
}
