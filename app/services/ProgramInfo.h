// Resource strings and the product version of the program file.
#pragma once

#include <windows.h>

// The program's string-table entry (at most 1023 characters; "" without an entry), in one
// of 4 rotating per-thread buffers; the first call on a thread uses buffer 1.
const char* LoadResString(UINT id);

// The product version from the program file's version resource: high = major << 16 | minor,
// low = build << 16 | revision; text (room for 24 characters, optional) gets "%d.%d.%d.%d".
// Without a version resource nothing is written.
void GetProgramVersion(DWORD& high, DWORD& low, char* text = nullptr);
