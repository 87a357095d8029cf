// The program's preferred size of the common file dialog, as the shell keeps it per
// executable in "CIDSizeMRU".
#pragma once

#include <windows.h>

namespace lqa {

// Adds an entry (the executable's file name, width, height) to the size list under
// root\subkey unless one for that name exists. Writes only a value name the list and the
// key do not use yet, so another program's entry is never overwritten. True when written.
bool RegisterFileDialogSize(HKEY root, const wchar_t *subkey, const wchar_t *exeName, int width, int height);

} // namespace lqa
