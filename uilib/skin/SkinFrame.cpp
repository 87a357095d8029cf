// The skinned frame: loading a skin, attaching to a window, layout, region and painting.
#include "uilib/skin/SkinFrame.h"

#include <dwmapi.h>
#include <uxtheme.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "uilib/skin/AlphaPaintBuffer.h"
#include "uilib/skin/LayeredBorder.h"
#include "uilib/skin/PlatformQueries.h"
#include "uilib/skin/ProfileFiles.h"
#include "uilib/skin/ProfileText.h"

namespace {

// SetPropA, GetPropA and RemovePropA must all use this one name; it is the only link from a window
// to its frame.
const char kFrameProperty[] = "SkinFrameData";
// Counts characters without the terminator; the caption buffer is one longer, and GetWindowTextW
// cuts longer titles to fit.
const int kMaxCaption = 511;

void LogSkinFailure(const wchar_t *path, const wchar_t *why)
{
    // Sized for the longest stored path, which LoadSkin keeps below MAX_PATH, plus the fixed
    // wording and a short reason.
    wchar_t line[MAX_PATH + 120];
    swprintf(line, sizeof line / sizeof line[0], L"Lacquera: skin \"%ls\" not loaded: %ls\n", path, why);
    OutputDebugStringW(line);
}

// DwmSetWindowAttribute when dwmapi is there (looked up at run time).
void SetDwmAttribute(HWND hwnd, DWORD attribute, DWORD value)
{
    typedef HRESULT(WINAPI * SetFn)(HWND, DWORD, LPCVOID, DWORD);
    HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    if (!dwm)
        return;
    // A missing library or function is passed over silently, since the attribute only affects
    // appearance. The library is released after the call, so no function pointer may be kept.
    if (auto set = reinterpret_cast<SetFn>(reinterpret_cast<void *>(GetProcAddress(dwm, "DwmSetWindowAttribute"))))
        set(hwnd, attribute, &value, sizeof value);
    FreeLibrary(dwm);
}

// Skin rectangles hold position and size: right is a width and bottom a height. They are therefore
// copied across unchanged, with no subtraction as for a RECT.
SKINAREA Area(const LQARECT &r)
{
    return {r.left, r.top, r.right, r.bottom};
}

} // namespace

CSkinFrame::CSkinFrame() = default;

// Detaching comes before ClearSkin because Attach still uses m_border to hide the border window.
// No redraw is asked for, so whoever wants the window's plain frame back calls Attach(nullptr,
// true) first.
CSkinFrame::~CSkinFrame()
{
    DestroyShadowWindow();
    Attach(nullptr, false);
    ClearSkin();
}

CSkinFrame *CSkinFrame::FromWindow(HWND hwnd)
{
    return hwnd ? static_cast<CSkinFrame *>(GetPropA(hwnd, kFrameProperty)) : nullptr;
}

// The casts matter: each interface base can sit at a different address inside the object. IUnknown
// is answered with the ISkinFrame pointer each time, as COM requires one identity per object.
HRESULT CSkinFrame::QueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_ISkinFrame))
        *out = static_cast<ISkinFrame *>(this);
    else if (IsEqualGUID(iid, IID_ISkinPainter))
        *out = static_cast<ISkinPainter *>(this);
    else if (IsEqualGUID(iid, IID_ISkinToolTipProvider))
        *out = static_cast<ISkinToolTipProvider *>(this);
    else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CSkinFrame::AddRef()
{
    return ULONG(++m_refs);
}

// Reaching zero does not delete the frame. Its life is tied to the window, and SetWindowSkin
// deletes it, so holding a reference does not keep it alive.
ULONG CSkinFrame::Release()
{
    return ULONG(--m_refs);
}

// Falls back to the normal layout when the skin has no full-screen one. The result is null until a
// skin has loaded, and again after ClearSkin, so callers check it.
CSkinLayout *CSkinFrame::CurrentLayout() const
{
    if (m_currentLayout == CSkinLayout::kFullScreen && m_layouts[1])
        return m_layouts[1].get();
    return m_layouts[0].get();
}

bool CSkinFrame::HasLayeredWindow() const
{
    return m_border && m_border->Window();
}

// The cast gives null both when there is no status bar and when another kind of element carries
// its id.
FWSkin::CSkinSb *CSkinFrame::StatusBar()
{
    return dynamic_cast<FWSkin::CSkinSb *>(FindElement(SKIN_ID_STATUSBAR));
}

// ---- Loading ----------------------------------------------------------------------------

void CSkinFrame::ClearElements()
{
    // m_captured can point at one of the elements about to be deleted, so it is cleared first.
    m_captured = nullptr;
    for (auto *element : m_elements)
        delete element;
    m_elements.clear();
}

// The layouts were loaded against m_image, so they go before the image is freed. The window may
// still be attached at this point, which is why painting and layout check for a missing layout.
void CSkinFrame::ClearSkin()
{
    ClearElements();
    delete m_border;
    m_border = nullptr;
    m_layouts[0].reset();
    m_layouts[1].reset();
    m_image.Free();
}

// Fills the frame from the file but touches no window; Attach has to follow for the skin to
// appear. On false no layout and no image remain, and Attach would then only detach.
bool CSkinFrame::LoadSkin(const wchar_t *path)
{
    std::wstring full = path ? path : L"";
    // A path counts as absolute with a drive colon or two leading backslashes. "C:\skins\a.ini" is
    // used as given, while "skins\a.ini" is taken from the program's folder, so the current
    // directory does not matter.
    const bool relative = full.size() < 2 || !(full[1] == L':' || (full[0] == L'\\' && full[1] == L'\\'));
    if (relative)
        full = lqa::ExecutableFolderW() + full;
    wchar_t canonical[MAX_PATH];
    const DWORD n = GetFullPathNameW(full.c_str(), MAX_PATH, canonical, nullptr);
    // On a short buffer GetFullPathNameW returns the size it needs, so a result of MAX_PATH or
    // more means nothing usable was written, and the joined path is kept.
    if (n > 0 && n < MAX_PATH)
        full = canonical;
    wcsncpy(m_skinPath, full.c_str(), MAX_PATH - 1);
    m_skinPath[MAX_PATH - 1] = L'\0';

    // Whatever happens below, the previous skin is gone.
    ClearSkin();
    if (!m_profile.Open(m_skinPath, false)) {
        LogSkinFailure(m_skinPath, L"the file cannot be read");
        return false;
    }
    m_profile.SelectSection("General");
    // The path comes back as an allocated string that belongs to this function, hence the free,
    // which also accepts null when the key is absent.
    char *image = m_profile.GetPath(nullptr, "Image");
    const bool loaded = image && m_image.Load(image);
    free(image);
    if (!loaded) {
        LogSkinFailure(m_skinPath, L"[General] Image cannot be loaded");
        return false;
    }
    // The normal layout is required, because elements are placed against its tiles whichever
    // layout is showing. If it fails, the image goes too, so that no half-loaded skin is left.
    m_layouts[0].reset(new CSkinLayout(CSkinLayout::kNormal));
    if (!m_layouts[0]->Load(this, m_profile, &m_image)) {
        m_layouts[0].reset();
        m_image.Free();
        LogSkinFailure(m_skinPath, L"no [Framework] section");
        return false;
    }
    // The full-screen layout is optional: it is kept only if it loads, and a maximized window
    // otherwise uses the normal one.
    std::unique_ptr<CSkinLayout> full2(new CSkinLayout(CSkinLayout::kFullScreen));
    if (full2->Load(this, m_profile, &m_image))
        m_layouts[1] = std::move(full2);
    m_currentLayout = CSkinLayout::kNormal;

    // The skin alone decides the shadow at load time: the bit is cleared, then set if there is a
    // [Shadow] section. An empty section is enough and gives darkness 150, sharpness 5, size 0,
    // both offsets 5 and colour 0, all passed through the clamp.
    m_options &= ~SKIN_OPT_SHADOW;
    m_profile.SelectSection("Shadow");
    if (m_profile.IsSectionSelected()) {
        m_options |= SKIN_OPT_SHADOW;
        m_shadowParams = lqa::ClampShadowParams(
            m_profile.GetInt("Darkness", 150), m_profile.GetInt("Sharpness", 5), m_profile.GetInt("Size", 0),
            m_profile.GetInt("XOffset", 5), m_profile.GetInt("YOffset", 5), m_profile.GetColor("Color", 0));
    }
    return true;
}

// ---- Attaching --------------------------------------------------------------------------

void CSkinFrame::Attach(HWND hwnd, bool redraw)
{
    // Detaching undoes the attachment in full but keeps the layouts and image, so the same frame
    // can attach again without reloading. The elements are dropped because they are rebuilt for
    // each window.
    if (m_hWnd) {
        HWND old = m_hWnd;
        if (m_prevProc) {
            // The procedure goes back with the same wide or ANSI call that matches the window, as
            // it was taken; mixing the two would change how the system translates its text
            // messages.
            if (IsWindowUnicode(old))
                SetWindowLongPtrW(old, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_prevProc));
            else
                SetWindowLongPtrA(old, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_prevProc));
        }
        m_prevProc = nullptr;
        RemovePropA(old, kFrameProperty);
        if (m_toolTip)
            DestroyWindow(m_toolTip);
        m_toolTip = nullptr;
        ClearElements();
        if (m_border)
            m_border->Show(false);
        DestroyShadowWindow();
        // The window is forgotten before the redraw below, so the messages it causes run through
        // the restored procedure and find no frame.
        m_hWnd = nullptr;
        if (redraw) {
            // No stale region or frame of the old skin stays behind.
            SetWindowRgn(old, nullptr, TRUE);
            SetWindowPos(old, nullptr, 0, 0, 0, 0,
                         SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            RedrawWindow(old, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        }
    }
    // Without a loaded skin the call ends as a plain detach. SetWindowSkin relies on this after a
    // failed load.
    if (!hwnd || !m_layouts[0])
        return;

    m_hWnd = hwnd;
    m_style = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
    m_exStyle = DWORD(GetWindowLongW(hwnd, GWL_EXSTYLE));
    // A child window is treated as active from the start, since GetActiveWindow never returns a
    // child.
    m_active = (m_style & WS_CHILD) || GetActiveWindow() == hwnd;
    m_currentLayout = (IsZoomed(hwnd) && m_layouts[1]) ? CSkinLayout::kFullScreen : CSkinLayout::kNormal;
    char className[16] = {};
    GetClassNameA(hwnd, className, sizeof className);
    // "#32770" is the system's window class for dialogs. A longer class name is cut to 15
    // characters, which cannot make it equal to this one.
    m_dialog = lqa::EqualsNoCase(className, "#32770");
    if (lqa::GetOsVersion() >= 0x50001)
        m_themeActive = lqa::IsAppThemed();
    if (lqa::GetOsVersion() >= 0x60000)
        SetDwmAttribute(hwnd, 3 /* DWMWA_TRANSITIONS_FORCEDISABLED */, TRUE);

    // One translucent layout of the two is enough to need the border object, because maximizing or
    // restoring can switch layouts later. A border from an earlier attachment to the same skin is
    // reused.
    const bool translucent = m_layouts[0]->m_translucent || (m_layouts[1] && m_layouts[1]->m_translucent);
    if (translucent && !m_border)
        m_border = new CLayeredBorder(this);

    // The property is set before the procedure is replaced, so FromWindow already finds the frame
    // when the first message reaches SkinFrameProc.
    SetPropA(hwnd, kFrameProperty, this);
    const LONG_PTR proc = reinterpret_cast<LONG_PTR>(SkinFrameProc);
    // If SkinFrameProc is already in place it must not be saved as its own predecessor, or
    // forwarding a message would call it forever.
    if (GetWindowLongPtrW(hwnd, GWLP_WNDPROC) != proc) {
        m_prevProc = reinterpret_cast<WNDPROC>(IsWindowUnicode(hwnd) ? SetWindowLongPtrW(hwnd, GWLP_WNDPROC, proc)
                                                                     : SetWindowLongPtrA(hwnd, GWLP_WNDPROC, proc));
    }

    // With a 300 by 200 client area, side borders of 4, a top of 30 and a bottom of 4, the window
    // becomes 308 by 234, unless the layout's minimum is larger. This comes before the measuring
    // below, so that m_width and m_height hold the final size.
    if (m_dialog && !(m_style & WS_CHILD)) {
        // The client area keeps its size inside the skin's borders.
        RECT client, window;
        GetClientRect(hwnd, &client);
        GetWindowRect(hwnd, &window);
        const SIZE min = CurrentLayout()->MinSize();
        const int w = std::max(int(client.right + LeftBorder() + RightBorder()), int(min.cx));
        const int h = std::max(int(client.bottom + TopBorder() + BottomBorder()), int(min.cy));
        SetWindowPos(hwnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    RECT window;
    GetWindowRect(hwnd, &window);
    m_width = window.right - window.left;
    m_height = window.bottom - window.top;
    // The tiles have to be in place before the region is cut from them and before elements are
    // created, since CreateElement lays each one out at the current size.
    Relayout(m_width, m_height);
    if (m_border && CurrentLayout()->m_translucent && !IsZoomed(hwnd) && !IsIconic(hwnd)) {
        m_border->Show(true);
        m_border->Paint(window.left, window.top, m_width, m_height, 0);
    }
    // Comes after the border is shown, because UpdateRegion picks its shape by whether the border
    // window exists.
    UpdateRegion();

    // Child windows get only the tiles: no caption, size handles, status bar, branding or shadow.
    if (!(m_style & WS_CHILD)) {
        AddCaptionElements();
        if (m_style & WS_THICKFRAME)
            AddSizeHandles();
        AddStatusBar();
        AddElement("Branding Image", SKIN_ID_BRANDING, true, nullptr);
        Relayout(m_width, m_height);
        // The border object and the shadow window exclude each other. SetOptions keeps to the same
        // rule by refusing the shadow bit while there is a border.
        if (m_border) {
            DestroyShadowWindow();
            m_options &= ~SKIN_OPT_SHADOW;
        } else {
            UpdateShadowWindow();
        }
    }
    if (redraw)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSkinFrame::AddCaptionElements()
{
    wchar_t text[kMaxCaption + 1] = {};
    GetWindowTextW(m_hWnd, text, kMaxCaption + 1);
    // The image stands in for the text under the same id, so code that looks for SKIN_ID_CAPTION
    // finds whichever the skin offers. Setting text on the image form fails.
    if (!AddElement("Caption Text", SKIN_ID_CAPTION, true, text))
        AddElement("Caption Image", SKIN_ID_CAPTION, true, nullptr);
    const bool zoomed = IsZoomed(m_hWnd) != FALSE;
    AddElement("Minimize Button", SC_MINIMIZE, true, nullptr);
    const bool hasMax = AddElement("Maximize Button", SC_MAXIMIZE, !zoomed, nullptr);
    // Maximize and restore are separate elements, one hidden while the other shows. A skin without
    // restore art gets the maximize art a second time under SC_RESTORE, so a maximized window
    // still has a button there.
    if (!AddElement("Restore Button", SC_RESTORE, zoomed, nullptr) && hasMax)
        AddElement("Maximize Button", SC_RESTORE, zoomed, nullptr);
    AddElement("Close Button", SC_CLOSE, true, nullptr);
    UpdateCaptionButtons();
}

// Visibility and enabled state of the caption buttons from the window's styles.
void CSkinFrame::UpdateCaptionButtons()
{
    // Any of the buttons may be absent from the skin, so the lookup can give null and both helpers
    // ignore it.
    auto button = [this](int id) { return dynamic_cast<FWSkin::CSkinBtnBase *>(FindElement(id)); };
    auto show = [](FWSkin::CSkinBase *b, bool visible) {
        if (b)
            visible ? b->ClearState(FWSkin::STATE_HIDDEN) : b->SetState(FWSkin::STATE_HIDDEN);
    };
    auto enable = [](FWSkin::CSkinBtnBase *b, bool enabled) {
        if (b)
            enabled ? b->ClearBtnState(FWSkin::BTN_DISABLED) : b->SetBtnState(FWSkin::BTN_DISABLED);
    };
    FWSkin::CSkinBtnBase *min = button(SC_MINIMIZE), *max = button(SC_MAXIMIZE), *restore = button(SC_RESTORE),
                         *close = button(SC_CLOSE);
    const bool zoomed = IsZoomed(m_hWnd) != FALSE;
    if (!(m_style & WS_SYSMENU)) {
        show(min, false), show(max, false), show(restore, false), show(close, false);
        return;
    }
    show(close, true);
    // If the window has either box, both places are shown and the missing one is only disabled, as
    // standard Windows captions do. With WS_MINIMIZEBOX alone, the maximize button is visible but
    // disabled.
    if (m_style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) {
        show(min, true);
        show(max, !zoomed);
        show(restore, zoomed);
        enable(min, (m_style & WS_MINIMIZEBOX) != 0);
        enable(max, (m_style & WS_MAXIMIZEBOX) != 0);
        enable(restore, (m_style & WS_MAXIMIZEBOX) != 0);
    } else {
        show(min, false), show(max, false), show(restore, false);
    }
}

void CSkinFrame::AddSizeHandles()
{
    // UpdateSizeHandles walks the same ids, with -33 for the left edge, so the two lists have to
    // change together.
    static const struct {
        const char *section;
        int id;
    } handles[] = {{"SizeHandle.TopLeft Image", -20},    {"SizeHandle.Top Image", -21},
                   {"SizeHandle.TopRight Image", -22},   {"SizeHandle.Left Image", -33},
                   {"SizeHandle.Right Image", -24},      {"SizeHandle.BottomLeft Image", -25},
                   {"SizeHandle.Bottom Image", -26},     {"SizeHandle.BottomRight Image", -27}};
    const bool visible = !IsZoomed(m_hWnd);
    for (const auto &h : handles) {
        // Existing handles are left alone, so calling this again does not add duplicates.
        if (!FindElement(h.id))
            AddElement(h.section, h.id, visible, nullptr);
    }
}

void CSkinFrame::UpdateSizeHandles()
{
    const bool visible = (m_style & WS_THICKFRAME) && !IsZoomed(m_hWnd);
    for (int id : {-20, -21, -22, -33, -24, -25, -26, -27}) {
        if (FWSkin::CSkinBase *e = FindElement(id))
            visible ? e->ClearState(FWSkin::STATE_HIDDEN) : e->SetState(FWSkin::STATE_HIDDEN);
    }
}

void CSkinFrame::AddStatusBar()
{
    CSkinLayout *normal = NormalLayout();
    // Builds one background image of the bar. These images belong to the bar and never enter
    // m_elements, so their ids 0, 1 and 2 do not clash with the program's own ids in FindElement.
    auto image = [&](const char *section, int id) -> FWSkin::CSkinImg * {
        m_profile.SelectSection(section);
        if (!m_profile.IsSectionSelected())
            return nullptr;
        FWSkin::CSkinImg *img = lqa::ContainsNoCase(m_profile.GetValue("Type"), "Tile")
                                    ? new FWSkin::CSkinImgTile(this, id)
                                    : new FWSkin::CSkinImg(this, id);
        LQARECT window = {}, normalRect = {};
        m_profile.GetRect("Window", &window);
        m_profile.GetRect("Normal", &normalRect);
        img->m_src = Area(normalRect);
        FWSkin::CSkinImg *left = normal->TileAt(window.left, window.top);
        FWSkin::CSkinImg *right = normal->TileAt(window.left + window.right, window.top);
        auto source = [normal](FWSkin::CSkinImg *t) -> const RECT * {
            for (int i = 0; i < 8; ++i)
                if (normal->m_tiles[i] == t)
                    return &normal->m_tileSources[i];
            return nullptr;
        };
        // Status-bar images keep their own size; only the middle one stretches.
        img->PlaceFromSkin(window, left, nullptr, source(left), nullptr);
        (void)right;
        return img;
    };
    FWSkin::CSkinImg *left = image("Statusbar.Left Image", 0);
    // The left image decides whether there is a bar at all. Without it StatusBar() stays null and
    // the part functions report failure; the middle and right images may be missing.
    if (!left)
        return;
    auto *bar = new FWSkin::CSkinSb(this, SKIN_ID_STATUSBAR);
    bar->m_images[0] = left;
    bar->m_images[1] = image("Statusbar.Middle Image", 1);
    bar->m_images[2] = image("Statusbar.Right Image", 2);
    m_profile.SelectSection("Statusbar");
    LQARECT margins;
    if (m_profile.GetRect("Margins", &margins)) {
        bar->m_margins[0] = margins.left;
        bar->m_margins[1] = margins.top;
        bar->m_margins[2] = margins.right;
        bar->m_margins[3] = margins.bottom;
    }
    // The bar is laid out at the current size before it joins m_elements, which from then on owns
    // it.
    bar->Layout(m_width, m_height);
    m_elements.push_back(bar);
}

// ---- Elements ---------------------------------------------------------------------------

FWSkin::CSkinBase *CSkinFrame::CreateElement(const char *section, int id, bool visible)
{
    if (!section || !NormalLayout())
        return nullptr;
    m_profile.SelectSection(section);
    if (!m_profile.IsSectionSelected())
        return nullptr;
    FWSkin::CSkinBase *element = nullptr;
    // The section name picks the kind. " Button" has a leading space, so "Send TextButton" does
    // not match it and reaches its own test; that test must precede " Text", which is also
    // contained in " TextButton".
    if (lqa::ContainsNoCase(section, " Image")) {
        if (lqa::ContainsNoCase(m_profile.GetValue("Type"), "Tile"))
            element = new FWSkin::CSkinImgTile(this, id);
        else
            element = new FWSkin::CSkinImg(this, id);
    } else if (lqa::ContainsNoCase(section, " Button")) {
        element = new FWSkin::CSkinBtn(this, id);
    } else if (lqa::ContainsNoCase(section, " TextButton")) {
        element = new FWSkin::CSkinTxtBtn(this, id);
    } else if (lqa::ContainsNoCase(section, " Text")) {
        element = new FWSkin::CSkinTxt(this, id);
    } else if (lqa::ContainsNoCase(section, " Html")) {
        element = new FWSkin::CSkinTxtHtml(this, id);
    } else {
        return nullptr;
    }
    LQARECT window = {};
    m_profile.GetRect("Window", &window);
    CSkinLayout *normal = NormalLayout();
    FWSkin::CSkinImg *left = nullptr, *right = nullptr;
    // The element is tied to the tiles under its top left and top right corners. A Window of 10,
    // 5, 80, 20 looks at (10, 5) and (90, 5), since the third value is a width. An all-zero
    // rectangle ties it to no tile.
    if (window.left || window.top || window.right || window.bottom) {
        left = normal->TileAt(window.left, window.top);
        right = normal->TileAt(window.left + window.right, window.top);
    }
    auto source = [normal](FWSkin::CSkinImg *t) -> const RECT * {
        for (int i = 0; i < 8; ++i)
            if (t && normal->m_tiles[i] == t)
                return &normal->m_tileSources[i];
        return nullptr;
    };
    element->PlaceFromSkin(window, left, left ? right : nullptr, source(left), source(right));
    element->Layout(m_width, m_height);
    if (!visible)
        element->SetState(FWSkin::STATE_HIDDEN);
    // Centring is applied after the first layout, so the element has to be laid out again once the
    // flag is set. If the style names both directions, xCenter wins.
    const char *style = m_profile.GetValue("Style");
    if (lqa::ContainsNoCase(style, "xCenter"))
        element->m_state |= FWSkin::STATE_XCENTER;
    else if (lqa::ContainsNoCase(style, "yCenter"))
        element->m_state |= FWSkin::STATE_YCENTER;
    if (element->m_state & (FWSkin::STATE_XCENTER | FWSkin::STATE_YCENTER))
        element->Layout(m_width, m_height);
    return element;
}

// Nothing checks for an id already in use. FindElement returns the first match, so a second
// element with the same id stays in the list but cannot be reached by id.
bool CSkinFrame::AddElement(const char *section, int id, bool visible, const wchar_t *text)
{
    FWSkin::CSkinBase *element = CreateElement(section, id, visible);
    if (!element)
        return false;
    // CreateElement left the section selected.
    const char *style = m_profile.GetValue("Style");
    auto rect = [this](const char *key) {
        LQARECT r = {};
        m_profile.GetRect(key, &r);
        return Area(r);
    };
    if (auto *html = dynamic_cast<FWSkin::CSkinTxtHtml *>(element)) {
        html->LoadTextKeys(m_profile);
        html->SetText(text);
    } else if (auto *txt = dynamic_cast<FWSkin::CSkinTxt *>(element)) {
        txt->LoadTextKeys(m_profile);
        txt->SetText(text);
    } else if (auto *img = dynamic_cast<FWSkin::CSkinImg *>(element)) {
        img->m_src = rect("Normal");
    } else if (auto *btn = dynamic_cast<FWSkin::CSkinBtn *>(element)) {
        btn->m_normal = rect("Normal");
        btn->m_pushed = rect("Pushed");
        btn->m_disabled = rect("Disabled");
        btn->m_hot = rect("Hot");
        // The button's region is built from the normal picture alone, so the other states share
        // that shape.
        btn->m_region = m_image.CreateRegion(&btn->m_normal, 1);
        if (lqa::EqualsNoCase(m_profile.GetValue("Cursor"), "Hand"))
            btn->m_cursorKind = 1;
        if (text && *text)
            btn->SetToolTip(text);
    } else if (auto *tb = dynamic_cast<FWSkin::CSkinTxtBtn *>(element)) {
        // The cursor must be read before the loop below, which moves the profile to other
        // sections.
        if (lqa::EqualsNoCase(m_profile.GetValue("Cursor"), "Hand"))
            tb->m_cursorKind = 1;
        static const char *const states[4] = {"Normal", "Hot", "Pushed", "Disabled"};
        char name[256];
        for (int s = 0; s < 4; ++s) {
            // Each state has a section of its own: "Send TextButton" reads "Send
            // TextButton.Normal", then ".Hot", ".Pushed" and ".Disabled". The array order fixes
            // the meaning of the m_states indexes.
            snprintf(name, sizeof name, "%s.%s", section, states[s]);
            m_profile.SelectSection(name);
            FWSkin::CSkinTxtBtn::StateImages &st = tb->m_states[s];
            st.left = rect("Left");
            st.middle = rect("Middle");
            st.right = rect("Right");
            const LQACOLOR c = m_profile.GetColor("Text Color", 0x010101);
            const LQACOLOR sh = m_profile.GetColor("Text Color Shadow", kLqaNoColor);
            st.color = c & 0xFFFFFF;
            // The missing-key value is turned into CLR_INVALID before masking; masked like a real
            // colour, it could no longer be told from one.
            st.shadow = sh == kLqaNoColor ? CLR_INVALID : (sh & 0xFFFFFF);
            st.fontStyle = m_profile.GetFontStyle("Text Attributes");
            st.points = m_profile.GetInt("Text Size", 0);
            // The text object is shared by all four states, so its general keys are read once,
            // from the Normal section.
            if (s == 0) {
                tb->m_text->LoadTextKeys(m_profile);
            }
        }
        tb->SetText(text);
    }
    // STATE_STYLE is one bit with a meaning per kind: no mirroring for images, fading for buttons,
    // several lines for texts. The casts keep a word meant for one kind from setting the bit on
    // another.
    if (style && lqa::ContainsNoCase(style, "NoMirror") && dynamic_cast<FWSkin::CSkinImg *>(element))
        element->m_state |= FWSkin::STATE_STYLE;
    if (style && lqa::ContainsNoCase(style, "FxFading") && dynamic_cast<FWSkin::CSkinBtnBase *>(element))
        element->m_state |= FWSkin::STATE_STYLE;
    if (style && lqa::ContainsNoCase(style, "MultiLine") && dynamic_cast<FWSkin::CSkinTxt *>(element))
        element->m_state |= FWSkin::STATE_STYLE;
    // "Center" is also contained in "xCenter" and "yCenter", which place the element itself, so
    // those are ruled out before the text is centred inside it.
    if (style && lqa::ContainsNoCase(style, "Center") && !lqa::ContainsNoCase(style, "xCenter") &&
        !lqa::ContainsNoCase(style, "yCenter") && dynamic_cast<FWSkin::CSkinTxt *>(element))
        element->m_state |= FWSkin::STATE_TEXT_CENTER;
    m_elements.push_back(element);
    return true;
}

FWSkin::CSkinBase *CSkinFrame::FindElement(int id)
{
    // Elements of the frame are searched before status bar parts, so on an equal id the element
    // wins.
    for (auto *element : m_elements) {
        if (element->m_id == id)
            return element;
    }
    // Status-bar parts carry the program's ids too.
    for (auto *element : m_elements) {
        if (auto *bar = dynamic_cast<FWSkin::CSkinSb *>(element)) {
            const int index = bar->FindPart(id);
            if (index >= 0)
                return bar->GetPart(index);
        }
    }
    return nullptr;
}

bool CSkinFrame::ShowElement(int id, bool show)
{
    FWSkin::CSkinBase *e = FindElement(id);
    if (!e)
        return false;
    // Asking for the state it already has counts as success and causes no repaint.
    if (show == !e->TestState(FWSkin::STATE_HIDDEN))
        return true;
    const RECT r = e->Rect();
    show ? e->ClearState(FWSkin::STATE_HIDDEN) : e->SetState(FWSkin::STATE_HIDDEN);
    Invalidate(&r);
    return true;
}

bool CSkinFrame::EnableButton(int id, bool enable)
{
    auto *b = dynamic_cast<FWSkin::CSkinBtnBase *>(FindElement(id));
    if (!b)
        return false;
    // Compares the wish with the present state, so a repeated call succeeds without a redraw.
    if (enable == !b->TestBtnState(FWSkin::BTN_DISABLED))
        return true;
    enable ? b->ClearBtnState(FWSkin::BTN_DISABLED) : b->SetBtnState(FWSkin::BTN_DISABLED);
    b->Invalidate();
    return true;
}

bool CSkinFrame::IsButtonEnabled(int id)
{
    auto *b = dynamic_cast<FWSkin::CSkinBtnBase *>(FindElement(id));
    return b && !b->TestBtnState(FWSkin::BTN_DISABLED);
}

bool CSkinFrame::SetElementText(int id, const wchar_t *text)
{
    FWSkin::CSkinBase *e = FindElement(id);
    if (auto *t = dynamic_cast<FWSkin::CSkinTxt *>(e))
        t->SetText(text);
    else if (auto *tb = dynamic_cast<FWSkin::CSkinTxtBtn *>(e))
        tb->SetText(text);
    else
        return false;
    const RECT r = e->Rect();
    Invalidate(&r);
    return true;
}

int CSkinFrame::GetElementText(int id, wchar_t *buffer, int size)
{
    FWSkin::CSkinBase *e = FindElement(id);
    const std::wstring *text = nullptr;
    if (auto *t = dynamic_cast<FWSkin::CSkinTxt *>(e))
        text = &t->m_text;
    else if (auto *tb = dynamic_cast<FWSkin::CSkinTxtBtn *>(e))
        text = &tb->m_text->m_text;
    if (!text)
        return 0;
    // A null buffer asks for the length; a real one gets as much as fits, with the terminator
    // counted in size.
    if (!buffer)
        return int(text->size());
    if (size <= 0)
        return 0;
    const int n = std::min(int(text->size()), size - 1);
    wmemcpy(buffer, text->c_str(), size_t(n));
    buffer[n] = L'\0';
    return n;
}

bool CSkinFrame::GetElementRect(int id, RECT *rect)
{
    if (!rect)
        return false;
    CSkinLayout *layout = CurrentLayout();
    // Tile ids run downwards from SKIN_ID_TILE_FIRST, and the index is -2 - id: -2 gives tile 0,
    // -5 gives tile 3. Tiles are taken from the layout now showing, so the same id can mean
    // another rectangle when maximized.
    if (layout && id <= SKIN_ID_TILE_FIRST && id >= SKIN_ID_TILE_LAST) {
        *rect = layout->m_tiles[-2 - id]->Rect();
        return true;
    }
    FWSkin::CSkinBase *e = FindElement(id);
    if (!e)
        return false;
    *rect = e->Rect();
    return true;
}

bool CSkinFrame::SetElementRect(int id, const RECT &rect, bool redraw)
{
    if (rect.right < rect.left || rect.bottom < rect.top)
        return false;
    CSkinLayout *layout = CurrentLayout();
    FWSkin::CSkinBase *e = nullptr;
    const bool tile = layout && id <= SKIN_ID_TILE_FIRST && id >= SKIN_ID_TILE_LAST;
    e = tile ? layout->m_tiles[-2 - id] : FindElement(id);
    if (!e)
        return false;
    const RECT old = e->Rect();
    if (EqualRect(&old, &rect))
        return true;
    // Elements store position and size, so a RECT of 10, 10, 60, 30 is kept as x 10, y 10, width
    // 50 and height 20.
    e->m_x = rect.left;
    e->m_y = rect.top;
    e->m_cx = rect.right - rect.left;
    e->m_cy = rect.bottom - rect.top;
    // Moving a tile can change the frame around the client area and everything tied to the tile,
    // so all is laid out again and SWP_FRAMECHANGED makes the system ask for the client area anew.
    // An ordinary element needs only its old and new places repainted.
    if (redraw && tile) {
        Relayout(m_width, m_height);
        SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (redraw) {
        Invalidate(&old);
        Invalidate(&rect);
    }
    return true;
}

HBITMAP CSkinFrame::RenderElement(int id)
{
    FWSkin::CSkinBase *e = FindElement(id);
    if (!e || e->m_cx <= 0 || e->m_cy <= 0)
        return nullptr;
    // A 24-bit bitmap the size of the element, with no alpha channel. Whatever lies behind or over
    // the element is part of the picture, because the copy comes from the fully painted frame.
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = e->m_cx;
    bi.bmiHeader.biHeight = e->m_cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return nullptr;
    // The whole frame painted off-screen, then the element's part copied out.
    HDC screen = GetDC(nullptr);
    HDC frameDC = CreateCompatibleDC(screen);
    HBITMAP frame = CreateCompatibleBitmap(screen, std::max(1, m_width), std::max(1, m_height));
    HGDIOBJ oldFrame = SelectObject(frameDC, frame);
    PaintFrame(frameDC, 255);
    HDC out = CreateCompatibleDC(screen);
    HGDIOBJ oldOut = SelectObject(out, bitmap);
    BitBlt(out, 0, 0, e->m_cx, e->m_cy, frameDC, e->m_x, e->m_y, SRCCOPY);
    // Each bitmap is deselected before its DC goes: GDI will not delete a bitmap that is selected,
    // and the caller's one has to be free for use elsewhere.
    SelectObject(out, oldOut);
    DeleteDC(out);
    SelectObject(frameDC, oldFrame);
    DeleteObject(frame);
    DeleteDC(frameDC);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

// ---- Layout, region, painting -----------------------------------------------------------

void CSkinFrame::Relayout(int width, int height)
{
    if (!m_hWnd || IsIconic(m_hWnd) || !CurrentLayout())
        return;
    // The order matters: MakeRelative has to see the tiles where they still are, and Layout places
    // the elements once the tiles have moved.
    for (auto *e : m_elements)
        e->MakeRelative();
    CSkinLayout *current = CurrentLayout();
    current->Arrange(width, height);
    current->ArrangeInnerCorners();
    // Elements are tied to the normal layout's tiles even while the full-screen layout shows, so
    // those tiles must follow the new size too.
    if (current != NormalLayout())
        NormalLayout()->Arrange(width, height);
    for (auto *e : m_elements)
        e->Layout(width, height);
}

void CSkinFrame::UpdateRegion()
{
    if (!m_hWnd || IsIconic(m_hWnd))
        return;
    // A maximized window gets no region, so the skin's outline does not clip it.
    if (IsZoomed(m_hWnd)) {
        SetWindowRgn(m_hWnd, nullptr, TRUE);
        return;
    }
    HRGN region;
    // With a border window, this one is cut down to the area inside the borders. At 400 by 300
    // with sides and bottom of 8 and a top of 30, the region runs from (8, 30) to (392, 292).
    if (HasLayeredWindow())
        region = CreateRectRgn(LeftBorder(), TopBorder(), m_width - RightBorder(), m_height - BottomBorder());
    else
        region = CurrentLayout()->CreateWindowRegion(m_width, m_height);
    // The system owns the region after this call, so it must not be used or deleted here.
    SetWindowRgn(m_hWnd, region, TRUE);
}

void CSkinFrame::SendNotify(HDC hdc, UINT stage)
{
    // The structure lives on the stack and goes to the window's previous procedure, so the program
    // may use it only while handling the message. PaintFrame sends stage 1 before the background
    // and stage 2 after the last element.
    SKINFRAMENOTIFY n = {sizeof(SKINFRAMENOTIFY), 1, 0, stage, hdc, {0, 0, m_width, m_height}};
    CallPrevious(WM_SFWM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

void CSkinFrame::SyncCloseButton()
{
    auto *close = dynamic_cast<FWSkin::CSkinBtnBase *>(FindElement(SC_CLOSE));
    if (!close)
        return;
    HMENU menu = GetSystemMenu(m_hWnd, FALSE);
    // GetMenuState returns -1 for an item that is not there, so a removed Close item disables the
    // button just as a greyed one does. PaintFrame runs this before drawing the button, so the
    // menu overrides what EnableButton set for SC_CLOSE.
    const UINT state = menu ? GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) : UINT(-1);
    const bool disabled = state == UINT(-1) || (state & (MF_GRAYED | MF_DISABLED));
    disabled ? close->SetBtnState(FWSkin::BTN_DISABLED) : close->ClearBtnState(FWSkin::BTN_DISABLED);
}

void CSkinFrame::PaintFrame(HDC hdc, BYTE opacity)
{
    if (!CurrentLayout() || m_width <= 0 || m_height <= 0)
        return;
    CAlphaPaintBuffer buffer;
    // Everything is drawn into the buffer at full strength and the opacity is given to the buffer
    // alone, so overlapping tiles and elements do not show through one another.
    HDC dc = buffer.Begin(hdc, RECT{0, 0, m_width, m_height}, 0, nullptr, FALSE, opacity);
    if (!dc)
        return;
    if (m_options & SKIN_OPT_NOTIFY)
        SendNotify(dc, 1);
    const RECT all = {0, 0, m_width, m_height};
    PaintBackground(dc, &all);
    // List order is drawing order: elements added later lie on top.
    for (auto *e : m_elements) {
        if (e->m_id == SC_CLOSE)
            SyncCloseButton();
        e->Draw(dc, false);
    }
    if (m_options & SKIN_OPT_NOTIFY)
        SendNotify(dc, 2);
    buffer.End();
}

void CSkinFrame::PaintBackground(HDC hdc, const RECT *rect)
{
    CSkinLayout *layout = CurrentLayout();
    if (!layout)
        return;
    // The clip is narrowed only between the save and the restore, so the caller's DC comes back
    // with its own clipping.
    const int saved = SaveDC(hdc);
    if (rect)
        IntersectClipRect(hdc, rect->left, rect->top, rect->right, rect->bottom);
    if (!HasLayeredWindow()) {
        const RECT all = {0, 0, m_width, m_height};
        DrawGradient(hdc, &layout->m_background, &all);
    }
    for (auto *tile : layout->m_tiles)
        tile->Draw(hdc, false);
    RestoreDC(hdc, saved);
}

void CSkinFrame::DrawImage(HDC hdc, const RECT *dst, const SKINAREA *src, BYTE opacity)
{
    if (!dst || !src)
        return;
    // Turns edges into position and size: 10, 20, 110, 60 becomes 10, 20 with a width of 100 and a
    // height of 40. The image is stretched when the source size differs.
    const SKINAREA d = {dst->left, dst->top, dst->right - dst->left, dst->bottom - dst->top};
    m_image.Draw(hdc, &d, src, opacity);
}

void CSkinFrame::DrawImageAt(HDC hdc, int x, int y, const SKINAREA *src, BYTE opacity)
{
    if (!src)
        return;
    // Takes the size from the source, so the picture is drawn without stretching.
    const SKINAREA d = {x, y, src->cx, src->cy};
    m_image.Draw(hdc, &d, src, opacity);
}

void CSkinFrame::Invalidate(const RECT *rect)
{
    if (!m_hWnd)
        return;
    // The border window is redrawn as a whole, so the rectangle is not used here.
    if (HasLayeredWindow()) {
        m_border->Invalidate();
        return;
    }
    if (!rect) {
        RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
        return;
    }
    // Window coordinates to client coordinates, where RedrawWindow takes them.
    RECT r = *rect;
    // Parts of the frame get negative coordinates this way: with a top border of 30, a caption
    // element at y 5 moves to -25. RDW_FRAME makes the system repaint the frame where the
    // rectangle touches it.
    OffsetRect(&r, -LeftBorder(), -TopBorder());
    RedrawWindow(m_hWnd, &r, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

void CSkinFrame::SetOptions(DWORD options)
{
    if (HasLayeredWindow() || m_border)
        options &= ~SKIN_OPT_SHADOW;
    // Only these three bits alter what is painted, so other changes are stored without a redraw.
    // The new mask is stored before Invalidate, so that painting and UpdateShadowWindow both see
    // it.
    const DWORD changed = (options ^ m_options) & (SKIN_OPT_NOTIFY | SKIN_OPT_ALWAYS_ACTIVE | SKIN_OPT_SHADOW);
    m_options = options;
    if (changed)
        Invalidate(nullptr);
    UpdateShadowWindow();
}
