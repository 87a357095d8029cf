// The menu font and its bold variant shared by every menu painter, and owner-draw preparation.
#pragma once

#include <windows.h>

namespace lqa {

// The first acquisition creates both fonts; the last release deletes them.
void AcquireMenuFonts();
void ReleaseMenuFonts();
// The system's menu font, or its variant with weight + 300 (at most 900).
HFONT MenuFont(bool bold);
// Adds MFT_OWNERDRAW to every item of the menu and its submenus.
void MakeOwnerDrawn(HMENU menu);

} // namespace lqa
