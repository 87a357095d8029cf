// The main dialog's window handle, shared by the shell (which sets it once) and the
// engine and services (which use it as an owner window). Null before the main window exists.
#pragma once

#include <windows.h>

extern HWND g_hMainWnd;
