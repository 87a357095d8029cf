// File operations on paths kept as the program's char strings (see base/TextConvert.h).
#pragma once

#include <windows.h>

#include <string>

#include "base/TextConvert.h"

inline DWORD PathAttributes(const char* path)
{
    return GetFileAttributesW(WideFromPath(path).c_str());
}

inline DWORD PathAttributes(const std::string& path)
{
    return PathAttributes(path.c_str());
}

inline bool DeletePath(const std::string& path)
{
    return DeleteFileW(WideFromPath(path).c_str()) != FALSE;
}
