// The per-window skin object: subclasses a window, takes over its non-client area and draws
// it from a skin file's layouts and elements. Kept in the window property "SkinFrameData".
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "uilib/include/Lacquera.h"
#include "uilib/skin/ShadowImage.h"
#include "uilib/skin/Skin.h"
#include "uilib/skin/SkinElements.h"
#include "uilib/skin/SkinInterfaces.h"
#include "uilib/skin/SkinLayout.h"
#include "uilib/skin/SkinProfile.h"

class CLayeredBorder;

class CSkinFrame : public ISkinFrame, public ISkinPainter, public ISkinToolTipProvider {
public:
    CSkinFrame();
    ~CSkinFrame() override;

    // The frame of a window, or null.
    static CSkinFrame *FromWindow(HWND hwnd);

    // IUnknown (the count never deletes the object).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // ISkinFrame
    HWND STDMETHODCALLTYPE GetHwnd() override { return m_hWnd; }
    void STDMETHODCALLTYPE Invalidate(const RECT *rect) override;
    // ISkinPainter
    void STDMETHODCALLTYPE PaintBackground(HDC hdc, const RECT *rect) override;
    void STDMETHODCALLTYPE DrawImage(HDC hdc, const RECT *dst, const SKINAREA *src, BYTE opacity) override;
    void STDMETHODCALLTYPE DrawImageAt(HDC hdc, int x, int y, const SKINAREA *src, BYTE opacity) override;
    // ISkinToolTipProvider
    BOOL STDMETHODCALLTYPE AddTool(UINT id, const RECT *rect, const wchar_t *text) override;
    void STDMETHODCALLTYPE DelTool(UINT id) override;
    void STDMETHODCALLTYPE SetToolRect(UINT id, const RECT *rect) override;
    void STDMETHODCALLTYPE UpdateTipText(UINT id, const wchar_t *text) override;
    int STDMETHODCALLTYPE GetToolText(UINT id, wchar_t *buffer, int size) override;

    // Reads the skin file and its image and builds the layouts. On failure the frame holds no
    // skin (its previous one is gone) and must be detached with redraw.
    bool LoadSkin(const wchar_t *path);
    // Subclasses `hwnd`, or detaches when null (redraw: the window region goes too and the
    // frame is recalculated).
    void Attach(HWND hwnd, bool redraw);
    void Relayout(int width, int height);
    void UpdateRegion();
    void PaintFrame(HDC hdc, BYTE opacity);

    FWSkin::CSkinBase *CreateElement(const char *section, int id, bool visible);
    bool AddElement(const char *section, int id, bool visible, const wchar_t *text);
    FWSkin::CSkinBase *FindElement(int id);
    bool ShowElement(int id, bool show);
    bool EnableButton(int id, bool enable);
    bool IsButtonEnabled(int id);
    bool SetElementText(int id, const wchar_t *text);
    int GetElementText(int id, wchar_t *buffer, int size);
    bool GetElementRect(int id, RECT *rect);
    bool SetElementRect(int id, const RECT &rect, bool redraw);
    HBITMAP RenderElement(int id);
    void SetShadowParameters(int darkness, int sharpness, int size, int xOffset, int yOffset, COLORREF colour);
    void GetShadowParameters(int *darkness, int *sharpness, int *size, int *xOffset, int *yOffset,
                             COLORREF *colour) const;
    // Creates, places, shows or hides the shadow window as option 4 says.
    bool UpdateShadowWindow();
    void RenderShadow();
    void DestroyShadowWindow();
    void SetOptions(DWORD options);

    // Border thicknesses of the current layout.
    int LeftBorder() const { return CurrentLayout()->m_thickness[CSkinLayout::kLeft]; }
    int RightBorder() const { return CurrentLayout()->m_thickness[CSkinLayout::kRight]; }
    int TopBorder() const { return CurrentLayout()->m_thickness[CSkinLayout::kTop]; }
    int BottomBorder() const { return CurrentLayout()->m_thickness[CSkinLayout::kBottom]; }
    CSkinLayout *CurrentLayout() const;
    CSkinLayout *NormalLayout() const { return m_layouts[0].get(); }
    CSkinProfile &Profile() { return m_profile; }
    ISkin *Image() { return &m_image; }
    FWSkin::CSkinSb *StatusBar();
    bool IsMaximized() const { return m_hWnd && ::IsZoomed(m_hWnd); }
    bool IsMinimized() const { return m_hWnd && ::IsIconic(m_hWnd); }
    bool HasLayeredWindow() const;

    HWND m_hWnd = nullptr;
    DWORD m_style = 0, m_exStyle = 0;
    int m_width = 0, m_height = 0;
    wchar_t m_skinPath[MAX_PATH] = {};
    DWORD m_options = 0;
    bool m_themeActive = false;
    bool m_active = false;
    bool m_dialog = false;
    bool m_trackingNc = false;
    bool m_changingStyle = false;
    WNDPROC m_prevProc = nullptr;
    HWND m_toolTip = nullptr;
    CLayeredBorder *m_border = nullptr;
    HWND m_shadow = nullptr;
    lqa::ShadowParams m_shadowParams = {150, 5, 0, 5, 5, 0};
    int m_currentLayout = CSkinLayout::kNormal;
    FWSkin::CSkinBase *m_captured = nullptr;
    std::vector<FWSkin::CSkinBase *> m_elements;

private:
    friend LRESULT CALLBACK SkinFrameProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT CallPrevious(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT CallPreviousWithoutCaption(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT OnNcHitTest(int x, int y);
    LRESULT OnNcPaint();
    void OnWindowPosChanged(const WINDOWPOS *pos);
    void OnStyleChanged(WPARAM which, const STYLESTRUCT *style);
    void TrackSystemMenu(int x, int y);
    void SendNotify(HDC hdc, UINT stage);
    void AddCaptionElements();
    void AddSizeHandles();
    void AddStatusBar();
    void UpdateCaptionButtons();
    void UpdateSizeHandles();
    void SyncCloseButton();
    void ClearElements();
    void ClearSkin();
    std::vector<FWSkin::CSkinBtnBase *> Buttons();
    bool FadeAny(bool started);

    long m_refs = 0;
    CSkinProfile m_profile;
    CSkin m_image;
    std::unique_ptr<CSkinLayout> m_layouts[2];
};

LRESULT CALLBACK SkinFrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
