// The shell's side of the engine's compressor pages: a compressor the user chose for a
// conversion shows its property pages in a modal frame owned by the main window.
#pragma once

#include <windows.h>

// Hands the engine the pages owned by `owner` for the graphs built from now on; a null owner
// takes them back (the window is going).
void ProvideCompressorPages(HWND owner);
