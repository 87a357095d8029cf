// Process-wide state of the library: its module handle and its one lock.
#pragma once

#include <windows.h>

namespace lqa {

// The library's module (the executable's when the code is linked statically).
HINSTANCE LibraryModule();
void SetLibraryModule(HINSTANCE module);

// The library lock guards the image cache. It is ready before any static constructor of
// the library runs and is deleted after the last static destructor.
CRITICAL_SECTION *LibraryLock();

} // namespace lqa
