// The command bar behind ICommandBar: a rebar holding the menu bar (band 1), the program's
// toolbar (band 2) and added toolbars (id + 10), with its own background, grippers, chevron
// popup and saved band state.
#pragma once

#include <vector>

#include "uilib/controls/MenuBarXP.h"
#include "uilib/skin/ColorScheme.h"

// Wraps one rebar window and the toolbars placed in its bands. RebarProc passes the rebar's
// messages to OnRebarMessage, and ParentProc watches the parent window for chevron requests and
// the drawing of the chevron menu. m_toolbars links each toolbar window to its CToolBarXP object,
// and the notification, stretching and chevron code all search it. Both window procedures reach
// the object through raw pointers, so it must stay at one address while it is attached, and
// copying is deleted.
class CCommandBar : public lqa::CRefCounted<ICommandBar> {
public:
    CCommandBar();
    virtual ~CCommandBar();
    CCommandBar(const CCommandBar &) = delete;
    CCommandBar &operator=(const CCommandBar &) = delete;

    BOOL STDMETHODCALLTYPE Create(DWORD style, HWND parent, UINT id, bool useChevrons) override;
    HWND STDMETHODCALLTYPE GetHwnd() override { return m_hWnd; }
    BOOL STDMETHODCALLTYPE SetMenu(HMENU menu) override;
    BOOL STDMETHODCALLTYPE SetToolBar(HWND toolbar) override;
    BOOL STDMETHODCALLTYPE AddToolBar(HWND toolbar, bool newRow, UINT id) override;
    BOOL STDMETHODCALLTYPE ShowToolBar(HWND toolbar, bool show) override;
    BOOL STDMETHODCALLTYPE RemoveToolBar(HWND toolbar) override;
    void STDMETHODCALLTYPE AutoSize(HWND toolbar) override;
    void STDMETHODCALLTYPE Show(UINT id, bool show) override;
    void STDMETHODCALLTYPE ShowBand(int index, bool show) override;
    LRESULT STDMETHODCALLTYPE OnMenuChar(UINT ch) override;
    LRESULT STDMETHODCALLTYPE OnSysCommand(UINT command, LPARAM param) override;
    BOOL STDMETHODCALLTYPE SaveState(LPCSTR subKey, LPCSTR name) override;
    BOOL STDMETHODCALLTYPE LoadState(LPCSTR subKey, LPCSTR name) override;
    void STDMETHODCALLTYPE GradientBackground(bool on) override;
    void STDMETHODCALLTYPE GroupBackground(bool on) override;
    void STDMETHODCALLTYPE DrawGripper(bool on) override;
    void STDMETHODCALLTYPE SetColorScheme(int scheme) override;
    void STDMETHODCALLTYPE SetMenuStyle(DWORD style) override;
    void STDMETHODCALLTYPE DeferLayout(bool defer) override;
    void STDMETHODCALLTYPE Destroy(UINT flags) override;

    // Inserts `object` (kept by the caller) for `toolbar` at band `index` (-1 appends).
    BOOL AddToolBarObject(HWND toolbar, CToolBarXP *object, int index, UINT id, bool newRow);

private:
    struct ToolbarEntry {
        CToolBarXP *object;
        bool owned;
    };
    // Kept in a window property of the parent, so that bars under one parent share a single
    // subclass and one saved procedure. ParentProc deletes it when the parent is destroyed.
    struct ParentRecord {
        WNDPROC oldProc;
        std::vector<CCommandBar *> bars;
    };

    static LRESULT CALLBACK RebarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    BOOL PrepareBand(HWND toolbar, CToolBarXP *object, int index, UINT id, bool newRow);
    void SetBandSizes(int index, HWND toolbar, bool idealIsExtent);
    int BandOfChild(HWND child) const;
    int BandCount() const;
    // ChevronPopup asks this before it dereferences the pointer that arrives as a band's lParam.
    bool IsListed(const CToolBarXP *object) const;
    CToolBarXP *ListedOwnerOf(HWND sender) const;
    void Detach();
    void LeaveParent();

    // The result counts only if `handled` comes back true; otherwise RebarProc calls the previous
    // procedure.
    LRESULT OnRebarMessage(UINT msg, WPARAM wp, LPARAM lp, bool &handled);
    void EraseBackground(HDC hdc);
    void PaintRebar();
    bool StretchOnResize(int width);
    void ChevronPopup(const NMREBARCHEVRON *chevron);
    bool AnswerChevronImage(MENUXPIMAGE *image) const;

    HWND m_hWnd = nullptr;
    HWND m_hwndParent = nullptr;
    CMenuBarXP *m_menuBar = nullptr;
    // Non-null while a chevron popup is tracked; ParentProc uses it to find the bar whose menu
    // needs measuring or drawing.
    CMenu *m_chevronMenu = nullptr;
    std::vector<ToolbarEntry> m_toolbars;
    CToolBarXP *m_chevronToolbar = nullptr;
    WNDPROC m_oldProc = nullptr;
    bool m_gradient = true;
    bool m_gripper = true;
    bool m_chevrons = true;
    bool m_group = false;
    bool m_deferred = false;
    // Width from the last size change seen by StretchOnResize; the difference from the next one
    // goes to the stretching button.
    int m_lastWidth = 0;
    // Must not be null, since EraseBackground dereferences it unchecked.
    const lqa::BARSCHEME *m_scheme = &lqa::g_CommandBarScheme;
};

namespace lqa {

ICommandBar *NewCommandBarObject();
// Band ids of the command bar.
const UINT kMenuBandId = 1;
const UINT kToolBandId = 2;
// The offset keeps added toolbars clear of bands 1 and 2: id 0 becomes band 10. LoadState looks
// bands up by id, so ids must not repeat.
const UINT kAddedBandBase = 10;

} // namespace lqa
