// The program's message box: HTML text, gradient background, captions from the string table.
#pragma once

#include <windows.h>

// Modal; returns the id of the pressed button (IDOK, IDCANCEL, IDYES, IDNO, ...).
int ShowMessageBox(HWND owner, const char* html, const char* caption, UINT style);
