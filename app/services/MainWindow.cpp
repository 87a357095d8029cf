/*
 * Holds the single definition of the shared main window handle.
 */
#include "app/services/MainWindow.h"

HWND g_hMainWnd = nullptr;
