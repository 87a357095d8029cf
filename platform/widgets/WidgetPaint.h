// GDI painting shared by the widgets.
#pragma once

#include <windows.h>

// Fills rc with a vertical three-colour gradient in the given number of bands.
void FillVerticalGradient(HDC hdc, const RECT& rc, COLORREF top, COLORREF middle, COLORREF bottom, int steps);

// Paints the part of the parent's background that lies under a child window into hdc
// (whose origin is the child's client origin), by sending the parent WM_ERASEBKGND.
void PaintParentBackground(HWND child, HDC hdc);

// A 32-bit top-down DIB section; bits receives its BGRA pixels. The caller deletes it.
HBITMAP CreateDib32(int width, int height, void** bits);

// Copies a window's client area into a new 32-bit top-down DIB section; bits receives the
// pixels (BGRA rows of width * 4 bytes). The caller deletes the bitmap.
HBITMAP CaptureClientArea(HWND hWnd, void** bits, int* width, int* height);
