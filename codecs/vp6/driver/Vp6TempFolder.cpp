// The system's temporary folder.
#include "codecs/vp6/driver/Vp6TempFolder.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

// Takes the folder from Windows or from TMPDIR, with /tmp when that is unset or empty.
bool Vp6TempFolder(char* folder, size_t capacity)
{
  if (capacity == 0)
    return false;
#ifdef _WIN32
  const DWORD n = GetTempPathA(DWORD(capacity), folder);
  // When the buffer is short, n is the size needed.
  return n > 0 && n < capacity;
#else
  const char* dir = std::getenv("TMPDIR");
  if (!dir || !*dir)
    dir = "/tmp";
  const size_t n = std::strlen(dir);
  if (n + 1 > capacity)
    return false;
  std::memcpy(folder, dir, n + 1);
  return true;
#endif
}
