// Alpha bytes of a DC's 32-bit DIB section: kept across plain GDI drawing (which clears
// them), filled, or blended with a colour. Only for DCs whose bitmap is a 32-bit DIB section.
#pragma once

#include <windows.h>

#include "uilib/include/LacqueraTypes.h"

struct SAVEDALPHA;

// Null when the DC has no 32-bit DIB section or the rectangle is empty or starts outside it.
SAVEDALPHA *SaveAlphaChannel(HDC hdc, const RECT *rect);
// Writes the saved alphas back and frees the record; accepts null.
void RestoreAlphaChannel(SAVEDALPHA *saved);
int FillAlphaChannel(HDC hdc, const RECT *rect, BYTE alpha);
// Alpha of `color` in its top byte.
int BlendColorIntoRect(HDC hdc, const RECT *rect, LQACOLOR color);
