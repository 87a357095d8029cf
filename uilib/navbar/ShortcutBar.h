// The shortcut bar: a window of class "Lacquera:OutlookBar" holding a pager that scrolls an
// owner-drawn list view whose rows are large command buttons, between an optional header
// picture and footer picture.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "uilib/include/Lacquera.h"
#include "uilib/skin/FontSet.h"

namespace lqa {

// A button look read from the bar's skin file, one per state (normal, hot, selected, hot
// selected).
struct ShortcutSkinState {
    // Source areas of the button's three pieces. The height of the normal state's left piece sets
    // the row height for the whole list.
    LQARECT left = {}, middle = {}, right = {};
    LQACOLOR text = 0;
    uint32_t attributes = 0;
    LQARECT frame = {};  // the first picture of the state's strip
};

struct ShortcutSkin {
    // An owned reference, released by the destructor; null is allowed.
    ISkin *image = nullptr;
    LQACOLOR background = kLqaNoColor;
    // Extra pixels added to each row's height beyond the button picture.
    int gap = 0;
    // Indexed by the kButton values below, so their order must match the order in which the states
    // are filled.
    ShortcutSkinState states[4];
    ~ShortcutSkin();
};

// The values run from 0 to 3, so hot selected (3) equals hot (1) combined with selected (2).
enum { kButtonNormal, kButtonHot, kButtonSelected, kButtonHotSelected };

// A reference-counted object whose window is created separately by Create. Either may end first:
// deleting the object destroys the window, while destroying the window leaves the object alive
// with null handles.
class CShortcutBar : public IShortcutBar {
public:
    // The count starts at zero, so a new bar needs an AddRef or QueryInterface before the first
    // Release.
    CShortcutBar() = default;
    ~CShortcutBar() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // The pictures are copied, so the caller stays the owner of the bitmaps passed in. Returns
    // false if the class can't be registered or the window can't be built.
    bool STDMETHODCALLTYPE Create(HWND parent, UINT id, bool largeIcons, HBITMAP header, const RECT *headerRect,
                                  HBITMAP footer, const RECT *footerRect) override;
    // Null before Create and after the window is destroyed.
    HWND STDMETHODCALLTYPE GetHwnd() override { return m_hwnd; }
    bool STDMETHODCALLTYPE LoadSkinW(const wchar_t *path) override;
    bool STDMETHODCALLTYPE IsSkinned() override { return m_skin != nullptr; }
    int STDMETHODCALLTYPE AddItem(int image, const wchar_t *text) override;
    int STDMETHODCALLTYPE AddIconItem(HICON icon, const wchar_t *text) override;
    int STDMETHODCALLTYPE AddIconResourceItem(HINSTANCE instance, UINT iconId, const wchar_t *text) override;
    int STDMETHODCALLTYPE InsertIconItem(int position, HICON icon, const wchar_t *text) override;
    int STDMETHODCALLTYPE InsertIconResourceItem(int position, HINSTANCE instance, UINT iconId,
                                                 const wchar_t *text) override;
    bool STDMETHODCALLTYPE SelectItem(int index, bool select) override;
    int STDMETHODCALLTYPE GetIdealWidth() override;
    int STDMETHODCALLTYPE GetIdealHeight() override;
    int STDMETHODCALLTYPE GetItemText(int index, wchar_t *buffer, int size) override;
    bool STDMETHODCALLTYPE RegisterWindowClass() override;
    LRESULT STDMETHODCALLTYPE OnPagerCalcSize(NMPGCALCSIZE *info) override;
    LRESULT STDMETHODCALLTYPE OnPagerScroll(NMPGSCROLL *info) override;
    LRESULT STDMETHODCALLTYPE OnHotTrack(NMLISTVIEW *info) override;
    LRESULT STDMETHODCALLTYPE OnCreate(CREATESTRUCTW *create) override;
    LRESULT STDMETHODCALLTYPE OnEraseBkgnd(HDC hdc) override;
    LRESULT STDMETHODCALLTYPE OnNotify(NMHDR *header) override;
    LRESULT STDMETHODCALLTYPE OnSize(int cx, int cy) override;
    LRESULT STDMETHODCALLTYPE OnSetFocus() override;
    LRESULT STDMETHODCALLTYPE OnMeasureItem(MEASUREITEMSTRUCT *measure) override;
    LRESULT STDMETHODCALLTYPE OnDrawItem(DRAWITEMSTRUCT *draw) override;
    LRESULT STDMETHODCALLTYPE OnDestroy() override;
    bool STDMETHODCALLTYPE LoadSkin(const char *path) override;
    int STDMETHODCALLTYPE InsertItem(int position, const wchar_t *text, int image) override;
    HBITMAP STDMETHODCALLTYPE CopyBitmapRect(HBITMAP bitmap, const RECT *rect) override;
    SIZE *STDMETHODCALLTYPE CalcTextSize(HWND hwnd, const wchar_t *text, HFONT font, SIZE *out) override;

    // The posted selection reaches the parent as LVN_ITEMCHANGED from the bar.
    void ReportSelection(int item, LPARAM data);

private:
    int ButtonHeight() const;
    int ListHeight() const;
    int ButtonState(const DRAWITEMSTRUCT &draw) const;
    void DrawSkinned(const DRAWITEMSTRUCT &draw, int state, const wchar_t *text, int image);
    void DrawPlain(const DRAWITEMSTRUCT &draw, int state, const wchar_t *text, int image);
    void Relayout();

    // The window procedure sets and clears the private window handles as the window comes and
    // goes.
    friend LRESULT CALLBACK ShortcutBarProc(HWND, UINT, WPARAM, LPARAM);

    HWND m_hwnd = nullptr;
    HWND m_pager = nullptr;
    HWND m_list = nullptr;
    // Identifies the bar to its parent and is also the list's control id, so a forwarded click
    // carries the same id.
    UINT m_id = 0;
    bool m_largeIcons = false;
    // Height of one line in the bold font, measured in OnCreate.
    int m_lineHeight = 0;
    HBITMAP m_header = nullptr;
    // The default width of 230 stands in when there is no picture, making the ideal width 232; the
    // zero height reserves no space.
    SIZE m_headerSize = {230, 0};
    HBITMAP m_footer = nullptr;
    SIZE m_footerSize = {230, 0};
    HFONT m_boldFont = nullptr;
    // Owned by the bar and filled by the icon insert methods.
    HIMAGELIST m_images = nullptr;
    // Null means the plain look and its fixed measurements.
    std::unique_ptr<ShortcutSkin> m_skin;
    CFontSet m_skinFonts;
    // True from the posting of a selection until ReportSelection delivers it, so at most one
    // report is waiting.
    bool m_pending = false;
    // Index of the row under the pointer, or -1 for none.
    int m_hot = -1;
    long m_refs = 0;
};

LRESULT CALLBACK ShortcutBarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

} // namespace lqa
