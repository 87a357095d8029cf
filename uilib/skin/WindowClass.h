// Window classes the library registers on first use.
#pragma once

#include <windows.h>

namespace lqa {

// Registers the class once per process (arrow cursor); true when it exists afterwards.
// `atom` is the caller's record of the registration.
bool RegisterClassOnce(ATOM &atom, const wchar_t *name, UINT style, WNDPROC proc, int extraBytes, HINSTANCE module);

} // namespace lqa
