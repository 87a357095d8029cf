// Image-list images and icons drawn normally or disabled (grey, faded).
#pragma once

#include <windows.h>
#include <commctrl.h>

// True for a null mask or one whose bits covering the rectangle (whole bytes from the left
// edge; the whole mask when null) are all zero, i.e. the image relies on its alpha.
bool IsMaskEmpty(HBITMAP mask, const RECT *rect);
int DrawImageListImage(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style);
int DrawImageListImageDisabled(HIMAGELIST list, int index, HDC hdc, int x, int y);
// A new grey icon (caller destroys both), or null.
HICON CreateDisabledIcon(HICON icon);
