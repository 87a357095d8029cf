// Public interface of Lacquera's bars: toolbars, XP menus and the command bar.
// Included by Lacquera.h; classes are exported whole (g++ ABI, same compiler as the caller).
#pragma once

#include <windows.h>
#include <commctrl.h>

#ifdef LACQUERA_BUILD
#define LQA_CLASS __declspec(dllexport)
#else
#define LQA_CLASS __declspec(dllimport)
#endif

// ---- Toolbars ---------------------------------------------------------------------------

// Layout flags of TBBUTTONLAYOUT.
enum : UINT {
    TBBL_STRETCH = 0x0001,    // takes the width left over in the toolbar
    TBBL_SEPARATOR = 0x4000,  // painted as an etched vertical line
    TBBL_BLANK = 0x8000,      // an empty gap of the button's width
};

// Record of "SetTBButtonLayout" (wParam: button index or command id) and the application
// value of a button with a layout. Forty bytes in 32-bit builds; the window is pointer-sized,
// so `size` must be at least sizeof(TBBUTTONLAYOUT) in every build.
struct TBBUTTONLAYOUT {
    UINT size;
    UINT byIndex;  // nonzero: wParam is a button index, else a command id
    UINT flags;
    HWND hwnd;     // hosted child window, or null
    int marginLeft, marginTop, marginRight, marginBottom;
    int minWidth;  // smallest width of a stretching button
    int width;     // kept by the toolbar: the button's width after the last layout
};

// The resource type of toolbar descriptions: version, image width, image height, count, ids.
const WORD RT_LQA_TOOLBAR = 241;

class LQA_CLASS CToolbarWindow32 {
public:
    CToolbarWindow32();
    CToolbarWindow32(const CToolbarWindow32 &other);
    virtual ~CToolbarWindow32();
    CToolbarWindow32 &operator=(const CToolbarWindow32 &other);
    operator HWND() const { return m_hWnd; }

    BOOL Create(DWORD style, const RECT &rect, HWND parent, UINT id);
    BOOL LoadToolBar(HINSTANCE instance, LPCSTR name, DWORD reserved = 0);
    BOOL LoadImageList(HINSTANCE instance, LPCSTR name, int count, DWORD reserved = 0);
    void ShowToolBarText(HINSTANCE instance, BOOL show);

    BOOL EnableButton(int id, BOOL enable = TRUE);
    BOOL CheckButton(int id, BOOL check = TRUE);
    BOOL PressButton(int id, BOOL press = TRUE);
    BOOL HideButton(int id, BOOL hide = TRUE);
    BOOL Indeterminate(int id, BOOL indeterminate = TRUE);
    BOOL MarkButton(int id, BOOL mark = TRUE);
    BOOL IsButtonEnabled(int id);
    BOOL IsButtonChecked(int id);
    BOOL IsButtonPressed(int id);
    BOOL IsButtonHidden(int id);
    BOOL IsButtonIndeterminate(int id);
    BOOL IsButtonHighlighted(int id);
    BOOL SetState(int id, UINT state);
    int GetState(int id);
    int AddBitmap(int count, HBITMAP bitmap);
    int AddBitmap(int count, UINT resourceId, HINSTANCE instance);
    BOOL AddButtons(int count, const TBBUTTON *buttons);
    BOOL InsertButton(int index, const TBBUTTON *button);
    BOOL DeleteButton(int index);
    BOOL GetButton(int index, TBBUTTON *button);
    int GetButtonCount();
    int CommandToIndex(UINT id);
    void SaveState(HKEY key, LPCSTR subKey, LPCSTR valueName);
    void RestoreState(HKEY key, LPCSTR subKey, LPCSTR valueName);
    void Customize();
    int AddStrings(LPCSTR strings);
    int AddString(UINT stringId, HINSTANCE instance);
    int GetString(int index, LPSTR buffer, int length);
    int GetButtonText(int id, LPSTR buffer);
    BOOL GetItemRect(int index, RECT *rect);
    BOOL GetRect(int id, RECT *rect);
    void SetButtonStructSize(int size);
    BOOL SetButtonSize(SIZE size);
    BOOL SetBitmapSize(SIZE size);
    void AutoSize();
    HWND GetToolTips();
    void SetToolTips(HWND tooltips);
    HWND SetOwner(HWND owner);
    void SetRows(int rows, BOOL larger, RECT *rect);
    int GetRows();
    DWORD GetBitmapFlags();
    BOOL SetCmdID(int index, UINT id);
    int HitTest(POINT *point);
    DWORD GetExtendedStyle();
    DWORD SetExtendedStyle(DWORD style);
    COLORREF GetInsertMarkColor();
    COLORREF SetInsertMarkColor(COLORREF colour);
    DWORD GetButtonSize();
    HIMAGELIST GetImageList();
    HIMAGELIST GetHotImageList();
    HIMAGELIST GetDisabledImageList();
    HIMAGELIST SetImageList(HIMAGELIST list);
    HIMAGELIST SetHotImageList(HIMAGELIST list);
    HIMAGELIST SetDisabledImageList(HIMAGELIST list);
    int LoadImages(UINT bitmapId, HINSTANCE instance);
    DWORD GetStyle();
    void SetStyle(DWORD style);
    int GetMaxTextRows();
    BOOL SetMaxTextRows(int rows);
    BOOL SetButtonWidth(int minimum, int maximum);
    BOOL SetIndent(int indent);
    int GetButtonInfo(int id, TBBUTTONINFOA *info);
    BOOL SetButtonInfo(int id, TBBUTTONINFOA *info);
    DWORD SetDrawTextFlags(DWORD mask, DWORD flags);
    BOOL GetAnchorHighlight();
    BOOL SetAnchorHighlight(BOOL on);
    int GetHotItem();
    int SetHotItem(int index);
    void GetInsertMark(TBINSERTMARK *mark);
    void SetInsertMark(TBINSERTMARK *mark);
    BOOL InsertMarkHitTest(POINT *point, TBINSERTMARK *mark);
    BOOL GetMaxSize(SIZE *size);
    BOOL MapAccelerator(char ch, UINT *id);
    BOOL MoveButton(UINT from, UINT to);
    DWORD GetPadding();
    DWORD SetPadding(int horizontal, int vertical);
    void SetColorScheme(COLORREF highlight, COLORREF shadow);

    HWND m_hWnd;
    HIMAGELIST m_hImageList;

protected:
    BOOL SetButtons(const WORD *ids, int count);
};

// A toolbar painted flat in the ToolBar colours through custom draw, with button layouts.
class LQA_CLASS CToolBarXP : public CToolbarWindow32 {
public:
    CToolBarXP();
    CToolBarXP(const CToolBarXP &other);
    ~CToolBarXP() override;
    CToolBarXP &operator=(const CToolBarXP &other);

    // Returns the flags before; then adds (Set) or removes (Clear) the bits.
    DWORD SetFlags(DWORD bits);
    DWORD ClearFlags(DWORD bits);
    // Subclasses the toolbar, and its parent when asked (custom draw answered there).
    void AutoCustomDraw(bool subclassParent);
    void AutoCustomDraw() { AutoCustomDraw(true); }
    LRESULT OnCustomDraw(NMHDR *header);

    static LRESULT CALLBACK WndProcTb(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK WndProcParent(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    HWND m_hwndNotify;  // receives notifications other than custom draw
    WNDPROC m_pfnOldTbProc;
    WNDPROC m_pfnOldParentProc;
    HWND m_hwndParent;  // the parent subclassed by AutoCustomDraw (true)
    DWORD m_dwFlags;

protected:
    LRESULT PreDrawItem(NMTBCUSTOMDRAW *draw);
    virtual void DrawButton(NMTBCUSTOMDRAW *draw);

public:
    // Library internals: the layout record of the button with this application value, or null
    // (only records this object made count); attaching makes a record the toolbar owns.
    TBBUTTONLAYOUT *FindLayout(LPARAM value) const;
    TBBUTTONLAYOUT *NewLayout();
    // Places every hosted window into its button.
    void PlaceHostedWindows();
    // Answers "SetTBButtonLayout".
    LRESULT SetButtonLayout(WPARAM button, const TBBUTTONLAYOUT *layout);

private:
    void FreeLayouts();
    TBBUTTONLAYOUT **m_layouts;
    int m_layoutCount;
};

// ---- Menus ------------------------------------------------------------------------------

// Record of "MenuXP::GetImage" (lParam; wParam 0), sent to the menu's owner.
struct MENUXPIMAGE {
    UINT id;        // command id, filled by the sender
    int kind;       // 0 on sending; the answer sets 1 (icon) or 2 (image list)
    HANDLE handle;  // the icon or the image list
    int index;      // image within the image list
};
enum { MENUXPIMAGE_NONE = 0, MENUXPIMAGE_ICON = 1, MENUXPIMAGE_IMAGELIST = 2 };

struct IMenu : public IUnknown {
    // TrackPopupMenuEx with TPM_RIGHTBUTTON; x = y = -1 places it at the align window.
    virtual BOOL STDMETHODCALLTYPE TrackPopupMenu(HMENU menu, int x, int y, HWND owner, HWND align) = 0;
    virtual void STDMETHODCALLTYPE PrepareMenu(HMENU menu, HWND owner) = 0;
    virtual void STDMETHODCALLTYPE DrawItem(DRAWITEMSTRUCT *draw) = 0;
    virtual void STDMETHODCALLTYPE MeasureItem(MEASUREITEMSTRUCT *measure) = 0;
    // XP style on when the low byte is not 0; the icon size (16 or 13).
    virtual int STDMETHODCALLTYPE SetXPStyle(DWORD style) = 0;
    virtual HMENU STDMETHODCALLTYPE GetHmenu() = 0;
    virtual HFONT STDMETHODCALLTYPE GetMenuFont() = 0;
    virtual BOOL STDMETHODCALLTYPE TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner,
                                                    HWND align) = 0;
    // Bit 0 of flags frees the object.
    virtual void STDMETHODCALLTYPE Destroy(UINT flags) = 0;
    virtual void STDMETHODCALLTYPE DrawBackGround(HDC hdc, RECT rect, BOOL selected, BOOL grayed) = 0;
    virtual void STDMETHODCALLTYPE DrawIcon(HDC hdc, RECT rect, UINT id, BOOL selected, BOOL grayed) = 0;
    virtual void STDMETHODCALLTYPE DrawText(HDC hdc, RECT rect, const wchar_t *text, BOOL selected, BOOL grayed,
                                            BOOL isDefault) = 0;
    virtual void STDMETHODCALLTYPE DrawCheckMark(HDC hdc, RECT rect, BOOL selected, BOOL grayed, BOOL draw) = 0;
    virtual void STDMETHODCALLTYPE DrawMenuText(HDC hdc, RECT rect, const wchar_t *text, COLORREF colour) = 0;
    virtual void STDMETHODCALLTYPE DrawIconArea(HDC hdc, RECT rect, BOOL selected, BOOL grayed, BOOL checked) = 0;
};

class CMenu;

class LQA_CLASS CMenuXP {
public:
    CMenuXP();
    CMenuXP(const CMenuXP &other);
    virtual ~CMenuXP();
    CMenuXP &operator=(const CMenuXP &other);
    operator HMENU() const { return m_hMenu; }

    void PrepareMenu(HMENU menu, HWND owner);
    virtual void DrawItem(DRAWITEMSTRUCT *draw);
    virtual void MeasureItem(MEASUREITEMSTRUCT *measure);
    BOOL TrackPopupMenu(HMENU menu, int x, int y, HWND owner, HWND align);
    static HFONT GetMenuFont();

    static HFONT m_hfontMenu;
    static LONG m_cRef;

protected:
    virtual void DrawBackGround(HDC hdc, RECT rect, BOOL selected, BOOL grayed);
    virtual void DrawIcon(HDC hdc, RECT rect, UINT id, BOOL selected, BOOL grayed);
    virtual void DrawTextA(HDC hdc, RECT rect, const wchar_t *text, BOOL selected, BOOL grayed, BOOL isDefault);
    virtual void DrawCheckMark(HDC hdc, RECT rect, BOOL selected, BOOL grayed, BOOL draw);
    virtual void DrawMenuText(HDC hdc, RECT rect, const wchar_t *text, COLORREF colour);
    virtual void DrawIconArea(HDC hdc, RECT rect, BOOL selected, BOOL grayed, BOOL checked);

    HMENU m_hMenu;
    CMenu *m_pMenu;
};

// ---- Command bar ------------------------------------------------------------------------

struct ICommandBar : public IUnknown {
    virtual BOOL STDMETHODCALLTYPE Create(DWORD style, HWND parent, UINT id, bool useChevrons) = 0;
    virtual HWND STDMETHODCALLTYPE GetHwnd() = 0;
    virtual BOOL STDMETHODCALLTYPE SetMenu(HMENU menu) = 0;
    virtual BOOL STDMETHODCALLTYPE SetToolBar(HWND toolbar) = 0;
    virtual BOOL STDMETHODCALLTYPE AddToolBar(HWND toolbar, bool newRow, UINT id) = 0;
    virtual BOOL STDMETHODCALLTYPE ShowToolBar(HWND toolbar, bool show) = 0;
    virtual BOOL STDMETHODCALLTYPE RemoveToolBar(HWND toolbar) = 0;
    virtual void STDMETHODCALLTYPE AutoSize(HWND toolbar) = 0;
    virtual void STDMETHODCALLTYPE Show(UINT id, bool show) = 0;
    virtual void STDMETHODCALLTYPE ShowBand(int index, bool show) = 0;
    virtual LRESULT STDMETHODCALLTYPE OnMenuChar(UINT ch) = 0;
    virtual LRESULT STDMETHODCALLTYPE OnSysCommand(UINT command, LPARAM param) = 0;
    virtual BOOL STDMETHODCALLTYPE SaveState(LPCSTR subKey, LPCSTR name) = 0;
    virtual BOOL STDMETHODCALLTYPE LoadState(LPCSTR subKey, LPCSTR name) = 0;
    virtual void STDMETHODCALLTYPE GradientBackground(bool on) = 0;
    virtual void STDMETHODCALLTYPE GroupBackground(bool on) = 0;
    virtual void STDMETHODCALLTYPE DrawGripper(bool on) = 0;
    virtual void STDMETHODCALLTYPE SetColorScheme(int scheme) = 0;
    virtual void STDMETHODCALLTYPE SetMenuStyle(DWORD style) = 0;
    virtual void STDMETHODCALLTYPE DeferLayout(bool defer) = 0;
    // Bit 0 of flags frees the object.
    virtual void STDMETHODCALLTYPE Destroy(UINT flags) = 0;
};

class CCommandBar;

class LQA_CLASS CCommandBarXP {
public:
    CCommandBarXP();
    CCommandBarXP(const CCommandBarXP &other);
    virtual ~CCommandBarXP();
    CCommandBarXP &operator=(const CCommandBarXP &other);
    operator HWND() const;

    BOOL Create(DWORD style, HWND parent, UINT id, bool useChevrons);
    BOOL SetMenu(HMENU menu);
    BOOL SetToolBar(HWND toolbar);
    BOOL AddToolBar(HWND toolbar, bool newRow, UINT id);
    BOOL ShowToolBar(HWND toolbar, bool show);
    BOOL RemoveToolBar(HWND toolbar);
    void AutoSize(HWND toolbar);
    void Show(UINT id, bool show);
    void ShowBand(int index, bool show);
    LRESULT OnMenuChar(UINT ch);
    LRESULT OnSysCommand(UINT command, LPARAM param);
    LRESULT OnSysCommand(UINT command);
    BOOL SaveState(LPCSTR subKey, LPCSTR name);
    BOOL LoadState(LPCSTR subKey, LPCSTR name);
    void SetColorScheme(int scheme);
    void GradientBackground(bool on);
    void GroupBackground(bool on);
    void DrawGripper(bool on);

protected:
    BOOL AddToolBar(HWND toolbar, CToolBarXP *object, int index, UINT id, bool newRow);
    void Draw(HDC hdc);
    void OnChevronPushed();
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK ParentWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    HWND m_hWnd;
    bool m_bGradient;
    bool m_bGripper;
    bool m_bGroup;
    CCommandBar *m_pBar;

private:
    void ApplyStyles();
};
