// Questions the library asks of the platform, each with a seam so tests can take the paths
// that Wine's answers (common controls 5.81, Windows 6.1, a theme active) never reach.
#pragma once

#include <windows.h>

// major << 16 | minor of the loaded common controls (0 when unknown), cached after the
// first success.
DWORD GetComCtlVersion();
// The toolbar's ideal size: TB_GETIDEALSIZE on Windows XP and versions above 5, else the
// extent of the last visible button.
SIZE GetToolbarIdealSize(HWND toolbar);

namespace lqa {

// major << 16 | minor of the operating system.
DWORD GetOsVersion();
// True when visual styles are active for the process.
bool IsAppThemed();

// Test seams: a nonzero value (or a set flag) replaces the platform's answer; 0 restores it.
void OverrideComCtlVersion(DWORD version);
void OverrideOsVersion(DWORD version);
void OverrideThemeOff(bool off);

} // namespace lqa
