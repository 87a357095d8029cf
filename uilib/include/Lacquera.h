// Public interface of the Lacquera user-interface library.
//
// Exports are C++ (g++-mangled): a program links the library built by the same compiler.
// Every text-taking export has a narrow form and a wide form; the wide form is declared for
// both const wchar_t* and const unsigned short*. Failures are reported by return values.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "uilib/include/LacqueraTypes.h"

#ifdef LACQUERA_BUILD
#define LQA_API
#else
#define LQA_API __declspec(dllimport)
#endif

// ---- Colour scheme ----------------------------------------------------------------------

// The exported colour record: 84 COLORREF words filled from the theme file.
struct COLORS {
    COLORREF rgb[84];
};
static_assert(sizeof(COLORS) == 84 * 4, "COLORS is 84 32-bit words");

// Word indexes of COLORS that the program reads itself.
enum LqaColorWord {
    LQA_CLR_WINDOW_BORDER = 0,
    LQA_CLR_WINDOW_CAPTIONTEXT = 1,
    LQA_CLR_WINDOW_CAPTION_START = 2,
    LQA_CLR_WINDOW_CAPTION_END = 3,
    LQA_CLR_COMMANDBAR_PLAIN = 4,
    LQA_CLR_APP_BKGND_START = 5,  // the main window paints its background from word 5 ...
    LQA_CLR_APP_BKGND_END = 6,    // ... to word 6
    LQA_CLR_TOOLBAR_TEXT = 39,
    LQA_CLR_DIALOG_BKGND_START = 77,
    LQA_CLR_COUNT = 84,
};

extern LQA_API COLORS g_Colors;

// Loads a theme file (null: "Lacquera.thm" beside the executable; relative: from the
// executable's folder) into g_Colors and the library's scheme; a missing or unreadable file
// gives the built-in defaults. Always true.
LQA_API bool LoadColorScheme(const wchar_t *path, DWORD reserved);
LQA_API bool LoadColorScheme(const unsigned short *path, DWORD reserved);
LQA_API bool LoadColorScheme(const char *path, DWORD reserved);
// Applies the scheme to a tab control or explorer bar; 0 for any other window.
LQA_API int ApplyColorScheme(HWND hwnd, int reserved1, DWORD reserved2);

// Paints the background of `hwnd` (its client rectangle when `rect` is null) with the
// "FrameWindow" gradient when `name` says so, else the "ViewWindow" gradient, or asks the
// parents ("Lacquera::DrawBkgnd", then WM_ERASEBKGND) when the view window is transparent.
LQA_API int lqaDrawBackground(HWND hwnd, HDC hdc, const RECT *rect, const wchar_t *name);
LQA_API int lqaDrawBackground(HWND hwnd, HDC hdc, const RECT *rect, const unsigned short *name);
// lqaDrawBackground(target, hdc, client rectangle of source, name).
LQA_API void FillBackground(HWND source, HDC hdc, HWND target, const char *name);

// ---- Factory and start-up ---------------------------------------------------------------

// {A2CFF7F6-2544-46CD-B8D9-AD86C6B986D3}
const GUID IID_ISkin = {0xA2CFF7F6, 0x2544, 0x46CD, {0xB8, 0xD9, 0xAD, 0x86, 0xC6, 0xB9, 0x86, 0xD3}};
// {13272A3A-76A5-4151-9D25-78CA9513904F}
const GUID IID_IMenu = {0x13272A3A, 0x76A5, 0x4151, {0x9D, 0x25, 0x78, 0xCA, 0x95, 0x13, 0x90, 0x4F}};
// {A2D4566D-8F84-49C5-9336-B137F429A3CC}
const GUID IID_ICommandBar = {0xA2D4566D, 0x8F84, 0x49C5, {0x93, 0x36, 0xB1, 0x37, 0xF4, 0x29, 0xA3, 0xCC}};
// {E10AC480-02BF-439E-B43D-DFFB291672A0}
const GUID IID_IShortcutBar = {0xE10AC480, 0x02BF, 0x439E, {0xB4, 0x3D, 0xDF, 0xFB, 0x29, 0x16, 0x72, 0xA0}};

// A new object for one of the four interface ids, with one reference owned by the caller;
// null for any other id.
LQA_API void *lqaCreateInstance(const GUID &iid);

// Starts GDI+ for the library and keeps it until the matching lqaShutdown; nonzero on success.
LQA_API int lqaStartup(DWORD reserved);
LQA_API void lqaShutdown();

// ---- Skin images ------------------------------------------------------------------------

// An area of a skin image or of a destination: x, y, width, height.
struct SKINAREA {
    int x, y, cx, cy;
};

enum SkinEffect {
    SKIN_EFFECT_NONE = 0,
    SKIN_EFFECT_GREY = 1,
    SKIN_EFFECT_SEPIA = 2,
};

// A shared PNG image: every handle that loads the same file or resource draws from one
// premultiplied 32-bit bitmap. Reference counts are not locked.
struct ISkin : public IUnknown {
    // A relative path is taken from the executable's folder.
    virtual bool STDMETHODCALLTYPE Load(const char *path) = 0;
    // A resource of type "PNG" (name or integer id).
    virtual bool STDMETHODCALLTYPE LoadResource(HINSTANCE module, const wchar_t *name) = 0;
    virtual void STDMETHODCALLTYPE Free() = 0;
    virtual void STDMETHODCALLTYPE Draw(HDC hdc, const SKINAREA *dst, const SKINAREA *src, BYTE opacity) = 0;
    virtual void STDMETHODCALLTYPE DrawEffect(HDC hdc, const SKINAREA *dst, const SKINAREA *src, int effect,
                                              BYTE opacity) = 0;
    virtual void STDMETHODCALLTYPE DrawAt(HDC hdc, int x, int y) = 0;
    // Bounding box (left, top, right, bottom, image coordinates) of the visible pixels of the
    // area (the whole image for null); the whole area when none is visible.
    virtual RECT *STDMETHODCALLTYPE GetImageBounds(RECT *out, const SKINAREA *src) = 0;
    virtual SIZE *STDMETHODCALLTYPE GetSize(SIZE *out) = 0;
    virtual HDC STDMETHODCALLTYPE GetDC() = 0;
    // A new 32-bit DIB section owned by the caller.
    virtual HBITMAP STDMETHODCALLTYPE CopyArea(int x, int y, int cx, int cy) = 0;
    // Pixels with alpha >= threshold, relative to the area (whole image for null); caller owns it.
    virtual HRGN STDMETHODCALLTYPE CreateRegion(const SKINAREA *src, BYTE threshold) = 0;
    virtual ~ISkin() {}
};

// Later parts of the library implement these.
struct IShortcutBar;

// ---- Drawing ----------------------------------------------------------------------------

// PNG files and "PNG" resources as 32-bit bottom-up DIB sections (caller owns the handle);
// flags bit 0: premultiplied alpha (the forms without flags premultiply).
LQA_API HBITMAP LoadPNG(const wchar_t *path, DWORD flags);
LQA_API HBITMAP LoadPNG(const unsigned short *path, DWORD flags);
LQA_API HBITMAP LoadPNG(const wchar_t *path);
LQA_API HBITMAP LoadPNG(const unsigned short *path);
LQA_API HBITMAP LoadPNG(const char *path);
LQA_API HBITMAP LoadPNGFromResource(HINSTANCE module, const wchar_t *name, DWORD flags);
LQA_API HBITMAP LoadPNGFromResource(HINSTANCE module, const unsigned short *name, DWORD flags);
LQA_API HBITMAP LoadPNGFromResource(HINSTANCE module, const wchar_t *name);
LQA_API HBITMAP LoadPNGFromResource(HINSTANCE module, const unsigned short *name);
LQA_API HICON LoadIconFromPNGResource(HINSTANCE module, const wchar_t *name);
LQA_API HICON LoadIconFromPNGResource(HINSTANCE module, const unsigned short *name);

// AlphaBlend that also works on right-to-left device contexts.
LQA_API BOOL AlphaBlendLayout(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int scx, int scy,
                              BLENDFUNCTION blend);
enum {
    LQA_DAB_MIRRORED = 1,  // the DC is mirrored and the image must not be flipped again
    LQA_DAB_DISABLED = 2,
};
// A bitmap with per-pixel alpha (32-bit sources are taken as premultiplied); cx or cy 0 means
// the source size.
LQA_API BOOL DrawAlphaBitmap(HDC hdc, int x, int y, int cx, int cy, HBITMAP bitmap, DWORD flags, const RECT *src);

LQA_API BOOL DrawGradient(HDC hdc, const GRADIENT *gradient, const RECT *rect);
LQA_API void DrawColorPairGradient(HDC hdc, const LQACOLOR pair[2], const RECT *rect, BOOL horizontal);
// The rows of `area` as they lie in the vertical gradient over `reference`.
LQA_API int DrawGradientByLines(HDC hdc, const GRADIENT *gradient, const RECT *area, const RECT *reference);
LQA_API void DrawRoundRectGradient(HDC hdc, const RECT *rect, int radius, COLORREF outline, const LQACOLOR pair[2]);

LQA_API COLORREF BlendWithWhite(COLORREF color, int percent);
LQA_API COLORREF GreyColor(COLORREF color);

// ---- Registered names -------------------------------------------------------------------

// Each source file that includes this header registers its own copy; equal names give
// equal identifiers.
namespace {
// wParam = HDC, lParam = RECT* in the receiver's client coordinates; nonzero: painted.
const UINT WM_LQA_DRAWBKGND = RegisterWindowMessageA("Lacquera::DrawBkgnd");
const UINT WM_MENUXP_GETIMAGE = RegisterWindowMessageA("MenuXP::GetImage");
const UINT WM_SETTBBUTTONLAYOUT = RegisterWindowMessageW(L"SetTBButtonLayout");
const UINT WM_SFWM_NOTIFY = RegisterWindowMessageA("SFWM_NOTIFY");
const ATOM g_atomGlobalSubclassData = GlobalAddAtomW(L"lqaGlobalSubclassData");
} // namespace

// Dialog skinning messages.
const UINT GSDM_SETIMAGERECT = WM_APP + 0x293;
const UINT GSDM_QUERYSKIN = WM_APP + 0x294;

// ---- Skinned frames ---------------------------------------------------------------------

// Options word of a skinned frame (SetSkinOptions / GetSkinOptions).
enum : DWORD {
    SKIN_OPT_NOTIFY = 1,         // "SFWM_NOTIFY" before and after every frame painting
    SKIN_OPT_ALWAYS_ACTIVE = 2,  // inactive frames are painted as active ones
    SKIN_OPT_SHADOW = 4,         // drop shadow (never with a translucent border)
};

// lParam of "SFWM_NOTIFY" (wParam 0). The receiver may draw into the off-screen DC.
struct SKINFRAMENOTIFY {
    UINT size;      // sizeof(SKINFRAMENOTIFY)
    UINT kind;      // 1
    UINT reserved;  // 0
    UINT stage;     // 1 before the frame is painted, 2 after
    HDC hdc;
    RECT rect;      // (0, 0, width, height) in window coordinates
};

// Element ids of the frame (ids of the program's own elements are any other values).
enum : int {
    SKIN_ID_BRANDING = -1,  // also every status-bar separator
    SKIN_ID_TILE_FIRST = -2,  // -2..-9: TopLeft, TopMiddle, TopRight, MiddleRight, BottomRight,
    SKIN_ID_TILE_LAST = -9,   // BottomMiddle, BottomLeft, MiddleLeft
    SKIN_ID_CAPTION = -28,
    SKIN_ID_STATUSBAR = -29,
};

// A skin file (relative: from the executable's folder) attached to the window: 1 on success;
// 0 when the file, its image or its [Framework] section cannot be read (the window is then
// unskinned). A null path removes the skin: 1 when there was one.
LQA_API int SetWindowSkin(HWND hwnd, const wchar_t *path);
LQA_API int SetWindowSkin(HWND hwnd, const unsigned short *path);
LQA_API int SetWindowSkin(HWND hwnd, const char *path);
LQA_API int SetSkinOptions(HWND hwnd, DWORD options);
LQA_API DWORD GetSkinOptions(HWND hwnd);
// Element rectangles in window coordinates.
LQA_API int GetSkinRect(HWND hwnd, UINT id, RECT *rect);
LQA_API int SetSkinRect(HWND hwnd, UINT id, const RECT *rect, BOOL redraw);

// Adds the element of a skin section (the kind follows from its name): the text is the text
// of a text element, the tooltip of a button or the caption of a text button. The three
// names are one function.
LQA_API int AddSkinChild(HWND hwnd, const char *section, UINT id, const wchar_t *text);
LQA_API int AddSkinChild(HWND hwnd, const char *section, UINT id, const unsigned short *text);
LQA_API int AddSkinChild(HWND hwnd, const char *section, UINT id, const char *text);
LQA_API int AddSkinButton(HWND hwnd, const char *section, UINT id, const wchar_t *text);
LQA_API int AddSkinButton(HWND hwnd, const char *section, UINT id, const unsigned short *text);
LQA_API int AddSkinButton(HWND hwnd, const char *section, UINT id, const char *text);
LQA_API int AddSkinText(HWND hwnd, const char *section, UINT id, const wchar_t *text);
LQA_API int AddSkinText(HWND hwnd, const char *section, UINT id, const unsigned short *text);
LQA_API int AddSkinText(HWND hwnd, const char *section, UINT id, const char *text);
LQA_API int ShowSkinChild(HWND hwnd, UINT id, BOOL show);
LQA_API int ShowSkinButton(HWND hwnd, UINT id, BOOL show);
LQA_API int IsSkinChildVisible(HWND hwnd, UINT id);
LQA_API int IsSkinButtonVisible(HWND hwnd, UINT id);
LQA_API int EnableSkinButton(HWND hwnd, UINT id, BOOL enable);
LQA_API int IsSkinButtonEnabled(HWND hwnd, UINT id);
LQA_API int SetSkinChildText(HWND hwnd, UINT id, const wchar_t *text);
LQA_API int SetSkinChildText(HWND hwnd, UINT id, const unsigned short *text);
LQA_API int SetSkinChildText(HWND hwnd, UINT id, const char *text);
LQA_API int SetSkinText(HWND hwnd, UINT id, const wchar_t *text);
LQA_API int SetSkinText(HWND hwnd, UINT id, const unsigned short *text);
LQA_API int SetSkinText(HWND hwnd, UINT id, const char *text);
// Wide: characters copied (or the length for a null buffer); narrow: bytes copied, 0 when the
// buffer is too small. A size of 0 or less gives 0.
LQA_API int GetSkinChildText(HWND hwnd, UINT id, wchar_t *buffer, int size);
LQA_API int GetSkinChildText(HWND hwnd, UINT id, unsigned short *buffer, int size);
LQA_API int GetSkinChildText(HWND hwnd, UINT id, char *buffer, int size);
LQA_API int GetSkinText(HWND hwnd, UINT id, wchar_t *buffer, int size);
LQA_API int GetSkinText(HWND hwnd, UINT id, unsigned short *buffer, int size);
LQA_API int GetSkinText(HWND hwnd, UINT id, char *buffer, int size);
// A new 24-bit DIB section of the element over its background (caller deletes it).
LQA_API HBITMAP GetSkinChildBitmap(HWND hwnd, UINT id, DWORD reserved);
LQA_API int SetSkinChildToolTip(HWND hwnd, UINT id, const wchar_t *text);
LQA_API int SetSkinChildToolTip(HWND hwnd, UINT id, const unsigned short *text);
LQA_API int SetSkinChildToolTip(HWND hwnd, UINT id, const char *text);
LQA_API int GetSkinChildToolTip(HWND hwnd, UINT id, wchar_t *buffer, int size);
LQA_API int GetSkinChildToolTip(HWND hwnd, UINT id, unsigned short *buffer, int size);
LQA_API int GetSkinChildToolTip(HWND hwnd, UINT id, char *buffer, int size);

// Status bar: parts by index (separators not counted). Width -1 stretches, -2 fits the
// content. -1 when the window is not skinned or its skin has no status bar.
LQA_API int AddSkinSbPart(HWND hwnd, UINT id, int width, const wchar_t *text, const char *textSection,
                          const char *imageSection);
LQA_API int AddSkinSbPart(HWND hwnd, UINT id, int width, const unsigned short *text, const char *textSection,
                          const char *imageSection);
LQA_API int AddSkinSbPart(HWND hwnd, UINT id, int width, const char *text, const char *textSection,
                          const char *imageSection);
LQA_API int GetSkinSbPartIndex(HWND hwnd, UINT id);
LQA_API int RemoveSkinSbPart(HWND hwnd, UINT index);
LQA_API int GetSkinSbPartCount(HWND hwnd);
LQA_API int SetSkinSbPartText(HWND hwnd, UINT index, const wchar_t *text);
LQA_API int SetSkinSbPartText(HWND hwnd, UINT index, const unsigned short *text);
LQA_API int SetSkinSbPartText(HWND hwnd, UINT index, const char *text);
LQA_API int GetSkinSbPartText(HWND hwnd, UINT index, wchar_t *buffer, int size);
LQA_API int GetSkinSbPartText(HWND hwnd, UINT index, unsigned short *buffer, int size);
LQA_API int GetSkinSbPartText(HWND hwnd, UINT index, char *buffer, int size);
LQA_API int SetSkinSbPartImage(HWND hwnd, UINT index, const char *section);
LQA_API int GetSkinSbPartImage(HWND hwnd, UINT index, char *buffer, int size);
LQA_API int SetSkinSbPartToolTip(HWND hwnd, UINT index, const wchar_t *text);
LQA_API int SetSkinSbPartToolTip(HWND hwnd, UINT index, const unsigned short *text);
LQA_API int SetSkinSbPartToolTip(HWND hwnd, UINT index, const char *text);
LQA_API int GetSkinSbPartToolTip(HWND hwnd, UINT index, wchar_t *buffer, int size);
LQA_API int GetSkinSbPartToolTip(HWND hwnd, UINT index, unsigned short *buffer, int size);
LQA_API int GetSkinSbPartToolTip(HWND hwnd, UINT index, char *buffer, int size);

// Drop shadow: darkness 0..255, sharpness 0..20, size and offsets -20..20 (clamped).
LQA_API int SetSkinShadowParameters(HWND hwnd, int darkness, int sharpness, int size, int xOffset, int yOffset,
                                    DWORD colour);
LQA_API int GetSkinShadowParameters(HWND hwnd, int *darkness, int *sharpness, int *size, int *xOffset,
                                    int *yOffset, DWORD *colour);
// The modeless "Shadow Settings" dialog (resource 105) for a skinned window; null otherwise.
LQA_API HWND SkinShadowSettingsDlg(HWND hwnd);

// Window class "SkinButton": a push button drawn from a skin section's Normal, Hot, Pushed and
// Disabled images. A null skin file means the theme's [CustomButtons] description.
LQA_API HWND CreateSkinButton(HWND parent, UINT id, const char *skinFile, const char *section, int x, int y);
LQA_API HWND ConvertButtonToSkinButton(HWND dialog, UINT id, const char *skinFile, const char *section);

// ---- Dialog skinning --------------------------------------------------------------------

// From now on every dialog of the process, and the statics, buttons, trackbars, animation
// and tab controls created afterwards, take the colour scheme's Dialog look; a few system
// functions are redirected in every module's import table until the library unloads. Each
// dialog is asked with GSDM_QUERYSKIN (lParam: its 24-byte record, first byte the skin flag)
// before its own WM_INITDIALOG runs. Nothing turns this on but an explicit call.
LQA_API void GlobalSubclassDialog();

// Gives a tab control the look of a tab skin file (null: the theme's [TabControl] Custom
// file): 1 when applied; 0 when the file or its image cannot be loaded or its tabs would
// have no height (a control skinned before then gets its own look back).
LQA_API int CustomizeTabControl(HWND tab, const char *path);

// ---- XP border and group panel ----------------------------------------------------------

// SetBorderXP flags.
enum : DWORD {
    SBXP_NOCAPTION = 1,     // never a caption strip
    SBXP_EMPTYCAPTION = 2,  // a caption strip even without a text
};

// A one-pixel border in the scheme's Window colours (or those of the named section of the
// theme file, keys "Border", "CaptionText", "CaptionBackground") and a caption strip with the
// window's text, except on edit controls. A window that has the border already is left alone.
LQA_API void SetBorderXP(HWND hwnd, const char *section, DWORD flags);
LQA_API void SetBorderXP(HWND hwnd, const wchar_t *section, DWORD flags);
LQA_API void SetBorderXP(HWND hwnd, const unsigned short *section, DWORD flags);
LQA_API void SetBorderXP(HWND hwnd);
// The caption's two first gradient colours (null: the scheme's), border and text colours
// (kLqaNoColor: the scheme's).
LQA_API void SetBorderXPColors(HWND hwnd, const GRADIENT *caption, COLORREF border, COLORREF text);

// _GROUPXP flags.
enum : DWORD {
    GXP_BANNER = 1,        // a large banner header with the window's big icon
    GXP_ICONHANDLE = 2,    // icon.handle is an icon
    GXP_ICONRESOURCE = 4,  // icon.name names an icon resource of the instance
    GXP_COLORS = 8,        // start and end colour the banner; else the scheme's, at each paint
};

struct _GROUPXP {
    DWORD size;  // not read
    DWORD flags;
    HINSTANCE instance;  // null: the library's module
    union {
        HICON handle;
        const char *name;  // a text or MAKEINTRESOURCE id
    } icon;
    DWORD horizontal;
    COLORREF start;
    COLORREF end;
};

struct _GROUPXPW {
    DWORD size;
    DWORD flags;
    HINSTANCE instance;
    union {
        HICON handle;
        const wchar_t *name;
    } icon;
    DWORD horizontal;
    COLORREF start;
    COLORREF end;
};

// A rounded panel with a gradient header (the window's text); the window goes to the bottom
// of its siblings. A window that is a panel already is left alone.
LQA_API void SetGroupXP(HWND hwnd, const _GROUPXP *group);
LQA_API void SetGroupXP(HWND hwnd, const _GROUPXPW *group);
// The banner's two colours from the gradient's first two.
LQA_API void SetGroupXPColor(HWND hwnd, const GRADIENT *gradient);

// ---- Navigation bars --------------------------------------------------------------------
#include "uilib/include/NavigationBars.h"
// Toolbars, XP menus and the command bar.
#include "uilib/include/LacqueraBars.h"
