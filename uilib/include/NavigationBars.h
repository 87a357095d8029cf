// The library's two navigation controls: the explorer bar (window class "ExplorerBar", driven
// by the EBM_ messages below) and the shortcut bar (IShortcutBar). Included by Lacquera.h.
#pragma once

#include <windows.h>
#include <commctrl.h>

// ---- Explorer bar -----------------------------------------------------------------------

// Registers "ExplorerBar" once per process; true when the class exists.
LQA_API bool InitExplorerBar();
// A visible child bar of `parent` with control id `id`, or null.
LQA_API HWND CreateExplorerBarWindow(HWND parent, UINT id, int x, int y, int cx, int cy);

// Messages. Narrow forms take narrow texts; the wide forms are the narrow ones + 100.
// "index" is a group position from 0, "id" an item's command id.
enum : UINT {
    EBM_SETSINGLEEXPAND = WM_USER + 1,  // lParam 1 on, 0 off; 1 when it changed
    EBM_GETSINGLEEXPAND = WM_USER + 2,
    EBM_SETSTYLE = WM_USER + 3,  // lParam EBS_STYLE_*; 1 when it changed
    EBM_GETSTYLE = WM_USER + 4,
    EBM_LOADMENU = WM_USER + 5,        // lParam EBMENU*
    EBM_ADDGROUPA = WM_USER + 6,       // wParam position (-1 end), lParam EBGROUPADDA*; the position
    EBM_ADDITEMA = WM_USER + 7,        // wParam index, lParam EBITEMADDA*
    EBM_ADDSTATICITEMA = WM_USER + 8,  // wParam index, lParam EBSTATICITEMADDA*
    EBM_EXPANDGROUP = WM_USER + 9,     // wParam index, lParam 1 expand, 0 collapse
    EBM_EXPANDALL = WM_USER + 10,
    EBM_SETGROUPTEXTA = WM_USER + 11,
    EBM_GETEMPTYTEXT = WM_USER + 12,  // also WM_USER + 18
    EBM_SETGROUPID = WM_USER + 13,
    EBM_GETGROUPID = WM_USER + 14,
    EBM_DELETEGROUP = WM_USER + 15,
    EBM_DELETEALLGROUPS = WM_USER + 16,
    EBM_SETIMAGELIST = WM_USER + 17,  // lParam EBIMAGELIST*
    EBM_SETITEMTEXTA = WM_USER + 19,
    EBM_SETITEMIMAGE = WM_USER + 20,
    EBM_ENABLEITEM = WM_USER + 21,
    EBM_DELETEITEM = WM_USER + 22,
    EBM_GETIDEALWIDTH = WM_USER + 23,  // wParam only-expanded flag
    EBM_FINDGROUP = WM_USER + 24,      // wParam group id
    EBM_MOVEGROUP = WM_USER + 25,
    EBM_MOVEITEMBEFORE = WM_USER + 26,
    EBM_MOVEITEMTO = WM_USER + 27,  // lParam MAKELPARAM(group index, position)
    EBM_SELECTITEM = WM_USER + 28,
    EBM_LOADSKINA = WM_USER + 29,
    EBM_GETSELECTION = WM_USER + 30,
    EBM_GETITEMGROUP = WM_USER + 31,
    EBM_SHOWHEADER = WM_USER + 32,
    EBM_SETITEMDATA = WM_USER + 33,
    EBM_GETITEMDATA = WM_USER + 34,
    EBM_SETGROUPDATA = WM_USER + 35,
    EBM_GETGROUPDATA = WM_USER + 36,
    EBM_SETBKIMAGEA = WM_USER + 37,  // lParam EBBKIMAGEA*
    EBM_SETPICTOGRAM = WM_USER + 38,  // lParam MAKELPARAM(pictogram, alpha)
    EBM_GETITEMICON = WM_USER + 39,
    EBM_ISGROUPEXPANDED = WM_USER + 40,
    EBM_GETGROUPCOUNT = WM_USER + 41,
    EBM_SETSCHEMEGROUP = WM_USER + 42,
    EBM_GETNEXTITEM = WM_USER + 43,  // lParam MAKELPARAM(forward, wrap)
    EBM_ISITEMENABLED = WM_USER + 44,
    EBM_GETITEMBYPOSA = WM_USER + 46,  // wParam index, lParam EBITEMINFOA*
    EBM_GETITEMA = WM_USER + 47,       // wParam id, lParam EBITEMINFOA*
    EBM_GETGROUPA = WM_USER + 48,      // wParam index, lParam EBGROUPINFOA*
    EBM_GETHEADERCOLORS = WM_USER + 49,  // lParam EBSTATECOLORS*
    EBM_GETITEMCOLORS = WM_USER + 50,    // lParam EBSTATECOLORS*

    EBM_WIDE = 100,
    EBM_ADDGROUPW = EBM_ADDGROUPA + EBM_WIDE,
    EBM_ADDITEMW = EBM_ADDITEMA + EBM_WIDE,
    EBM_ADDSTATICITEMW = EBM_ADDSTATICITEMA + EBM_WIDE,
    EBM_SETGROUPTEXTW = EBM_SETGROUPTEXTA + EBM_WIDE,
    EBM_GETGROUPTEXTW = WM_USER + 112,
    EBM_GETITEMTEXTW = WM_USER + 118,
    EBM_SETITEMTEXTW = EBM_SETITEMTEXTA + EBM_WIDE,
    EBM_LOADSKINW = EBM_LOADSKINA + EBM_WIDE,
    EBM_SETBKIMAGEW = EBM_SETBKIMAGEA + EBM_WIDE,
    EBM_GETITEMBYPOSW = EBM_GETITEMBYPOSA + EBM_WIDE,
    EBM_GETITEMW = EBM_GETITEMA + EBM_WIDE,
    EBM_GETGROUPW = EBM_GETGROUPA + EBM_WIDE,
};

enum : int {
    EBS_STYLE_SYSTEM = 0,
    EBS_STYLE_SCHEME = 1,
    EBS_STYLE_SKIN = 2,
    EBS_STYLE_SKINSCHEME = 3,
};

// Notification codes of a group toggle (WM_NOTIFY to the parent).
enum : UINT {
    EBN_GROUPTOGGLING = 1,  // before; a nonzero `cancel` keeps the group as it is
    EBN_GROUPTOGGLED = 2,   // after
};

struct EBMENU {
    HINSTANCE instance;
    HMENU menu;  // a menu of the caller's (never destroyed), or MAKEINTRESOURCE of a menu id
    BOOL includeEmpty;
};

struct EBGROUPADDA {
    const char *text;
    int id;
};
struct EBGROUPADDW {
    const wchar_t *text;
    int id;
};

struct EBITEMADDA {
    int position;  // -1: the end
    const char *text;
    UINT id;
    int image;  // -1: none
};
struct EBITEMADDW {
    int position;
    const wchar_t *text;
    UINT id;
    int image;
};

struct EBSTATICITEMADDA {
    int position;
    const char *text;
    UINT id;
};
struct EBSTATICITEMADDW {
    int position;
    const wchar_t *text;
    UINT id;
};

struct EBIMAGELIST {
    HINSTANCE instance;
    UINT bitmapId;
    COLORREF mask;
    int imageWidth;  // 0 is refused
};

// Background image flags.
enum : DWORD {
    EBBKF_REFUSED = 1,
    EBBKF_FILE = 2,
    EBBKF_HIDDEN = 0x10,
    EBBKF_KEEPRTL = 0x200,
};
struct EBBKIMAGEA {
    UINT size;
    DWORD flags;
    const char *file;
    int xPercent;
    int yPercent;
};
struct EBBKIMAGEW {
    UINT size;
    DWORD flags;
    const wchar_t *file;
    int xPercent;
    int yPercent;
};

// Records returned by the bar: the caller states their size first and the bar writes at
// most that many bytes. The narrow forms carry an empty text.
struct EBITEMINFOA {
    UINT size;
    int position;  // in: the position for EBM_GETITEMBYPOS; out: the position in the group
    const char *text;
    UINT id;
    int image;
    LONG_PTR data;
};
struct EBITEMINFOW {
    UINT size;
    int position;
    const wchar_t *text;
    UINT id;
    int image;
    LONG_PTR data;
};
struct EBGROUPINFOA {
    UINT size;
    int index;
    const char *text;
    int id;
    BOOL expanded;
    LONG_PTR data;
};
struct EBGROUPINFOW {
    UINT size;
    int index;
    const wchar_t *text;
    int id;
    BOOL expanded;
    LONG_PTR data;
};
// Six 32-bit words on i686; the pointer-sized text and data widen the 64-bit records.
static_assert(sizeof(EBITEMINFOW) == (sizeof(void *) == 4 ? 24 : 32), "item record layout");
static_assert(sizeof(EBGROUPINFOW) == (sizeof(void *) == 4 ? 24 : 32), "group record layout");

struct EBSTATECOLORS {
    UINT size;
    int state;  // headers: 0 collapsed, 1 collapsed hot, 2 expanded, 3 expanded hot; items:
                // 0 normal, 1 hot, 2 selected, 3 selected hot, 4 disabled
    COLORREF backgroundStart;
    COLORREF backgroundEnd;
    COLORREF border;
    COLORREF text;
};

// The toggle notification; `group.expanded` is the state before the toggle in
// EBN_GROUPTOGGLING and after it in EBN_GROUPTOGGLED.
struct NMEXPLORERBARA {
    NMHDR hdr;
    EBGROUPINFOA group;
    LRESULT cancel;
};
struct NMEXPLORERBARW {
    NMHDR hdr;
    EBGROUPINFOW group;
    LRESULT cancel;
};

// ---- Shortcut bar -----------------------------------------------------------------------

// A bar of large command buttons with optional header and footer pictures, made by
// lqaCreateInstance(IID_IShortcutBar). The operations after GetItemText are the bar's own
// handlers, callable by a program that drives the window itself.
struct IShortcutBar : public IUnknown {
    virtual bool STDMETHODCALLTYPE Create(HWND parent, UINT id, bool largeIcons, HBITMAP header,
                                          const RECT *headerRect, HBITMAP footer, const RECT *footerRect) = 0;
    virtual HWND STDMETHODCALLTYPE GetHwnd() = 0;
    virtual bool STDMETHODCALLTYPE LoadSkinW(const wchar_t *path) = 0;
    virtual bool STDMETHODCALLTYPE IsSkinned() = 0;
    virtual int STDMETHODCALLTYPE AddItem(int image, const wchar_t *text) = 0;
    virtual int STDMETHODCALLTYPE AddIconItem(HICON icon, const wchar_t *text) = 0;
    virtual int STDMETHODCALLTYPE AddIconResourceItem(HINSTANCE instance, UINT iconId, const wchar_t *text) = 0;
    virtual int STDMETHODCALLTYPE InsertIconItem(int position, HICON icon, const wchar_t *text) = 0;
    virtual int STDMETHODCALLTYPE InsertIconResourceItem(int position, HINSTANCE instance, UINT iconId,
                                                         const wchar_t *text) = 0;
    virtual bool STDMETHODCALLTYPE SelectItem(int index, bool select) = 0;
    virtual int STDMETHODCALLTYPE GetIdealWidth() = 0;
    virtual int STDMETHODCALLTYPE GetIdealHeight() = 0;
    virtual int STDMETHODCALLTYPE GetItemText(int index, wchar_t *buffer, int size) = 0;
    virtual ~IShortcutBar() {}
    virtual bool STDMETHODCALLTYPE RegisterWindowClass() = 0;
    virtual LRESULT STDMETHODCALLTYPE OnPagerCalcSize(NMPGCALCSIZE *info) = 0;
    virtual LRESULT STDMETHODCALLTYPE OnPagerScroll(NMPGSCROLL *info) = 0;
    virtual LRESULT STDMETHODCALLTYPE OnHotTrack(NMLISTVIEW *info) = 0;
    virtual LRESULT STDMETHODCALLTYPE OnCreate(CREATESTRUCTW *create) = 0;
    virtual LRESULT STDMETHODCALLTYPE OnEraseBkgnd(HDC hdc) = 0;
    virtual LRESULT STDMETHODCALLTYPE OnNotify(NMHDR *header) = 0;
    virtual LRESULT STDMETHODCALLTYPE OnSize(int cx, int cy) = 0;
    virtual LRESULT STDMETHODCALLTYPE OnSetFocus() = 0;
    virtual LRESULT STDMETHODCALLTYPE OnMeasureItem(MEASUREITEMSTRUCT *measure) = 0;
    virtual LRESULT STDMETHODCALLTYPE OnDrawItem(DRAWITEMSTRUCT *draw) = 0;
    virtual LRESULT STDMETHODCALLTYPE OnDestroy() = 0;
    virtual bool STDMETHODCALLTYPE LoadSkin(const char *path) = 0;
    virtual int STDMETHODCALLTYPE InsertItem(int position, const wchar_t *text, int image) = 0;
    virtual HBITMAP STDMETHODCALLTYPE CopyBitmapRect(HBITMAP bitmap, const RECT *rect) = 0;
    virtual SIZE *STDMETHODCALLTYPE CalcTextSize(HWND hwnd, const wchar_t *text, HFONT font, SIZE *out) = 0;
};

// Position that appends in IShortcutBar::InsertItem.
const int kShortcutBarAppend = 0x7FFFFFFE;
// The shortcut bar's private message: a selection waiting to be reported to the parent.
const UINT WM_SHORTCUTBAR_SELECTION = WM_USER + 77;
