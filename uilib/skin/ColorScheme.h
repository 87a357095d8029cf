// The library's colour scheme: g_Colors (public) and the private records filled by the same
// theme load.
#pragma once

#include <windows.h>

#include "uilib/include/LacqueraTypes.h"

namespace lqa {

// Bit 31 of a scheme's flags word: the area shows its parent's background.
const DWORD kSchemeTransparent = 0x80000000u;

struct BKGNDSCHEME {
    DWORD flags;
    GRADIENT background;
};

struct BARSCHEME {
    GRADIENT background;
    LQACOLOR gripperLight;
    LQACOLOR gripperDark;
    LQACOLOR barStart;
    LQACOLOR barEnd;
    LQACOLOR barLine;
    DWORD flags;
};

struct PUSHBUTTONSCHEME {
    char *imageFile;
    LQARECT imageArea;
    bool vertical;
    LQARECT sizingMargins;
    LQARECT contentMargins;
    LQACOLOR text;
    LQACOLOR grayText;
    LQACOLOR hotText;
};

struct DIALOGIMAGESCHEME {
    char *imageFile;
    LQARECT imageArea;
    bool stretch;
};

// Description files the theme names (heap texts, replaced at each load; null when absent).
struct SCHEMEFILES {
    char *shortcutBar;    // [StudioBar] Custom
    char *dialogFrame;    // [Dialog] FrameShape
    char *tabControl;     // [TabControl] Custom
    char *explorerBar;    // [ExplorerBar] Custom
    char *customButtons;  // [CustomButtons] Custom
};

extern BKGNDSCHEME g_FrameWindowScheme;
extern BKGNDSCHEME g_ViewWindowScheme;
extern BARSCHEME g_CommandBarScheme;
extern BARSCHEME g_CommandBarViewScheme;
extern PUSHBUTTONSCHEME g_PushButtonScheme;
extern DIALOGIMAGESCHEME g_DialogImageScheme;
extern SCHEMEFILES g_SchemeFiles;

// The last theme file name.
const wchar_t *ThemePath();
// Loads the default theme once unless a scheme was loaded already. The entry point leaves
// file work to the first export that needs the scheme.
void EnsureColorScheme();

} // namespace lqa
