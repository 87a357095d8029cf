// File paths travel through the program's char strings as UTF-8, so a name the system code
// page cannot spell (a Cyrillic or Japanese one) reaches the wide calls intact. A text that
// is not valid UTF-8 is the code page's own (fixed texts, older settings) and is read so.
// Plain ASCII is the same either way.
#pragma once

#include <windows.h>

#include <string>

inline std::wstring WideFromPath(const char* text)
{
    if (!text || !*text)
        return std::wstring();
    UINT codePage = CP_UTF8;
    DWORD flags = MB_ERR_INVALID_CHARS;
    int size = MultiByteToWideChar(codePage, flags, text, -1, nullptr, 0);
    if (size <= 0) {
        codePage = CP_THREAD_ACP;
        flags = 0;
        size = MultiByteToWideChar(codePage, flags, text, -1, nullptr, 0);
        if (size <= 0)
            return std::wstring();
    }
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(codePage, flags, text, -1, &wide[0], size);
    wide.resize(static_cast<size_t>(size - 1));
    return wide;
}

inline std::wstring WideFromPath(const std::string& text)
{
    return WideFromPath(text.c_str());
}

inline std::string PathFromWide(const wchar_t* text, int chars = -1)
{
    if (!text || chars == 0 || (chars < 0 && !*text))
        return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, chars, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::string();
    std::string path(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, chars, &path[0], size, nullptr, nullptr);
    if (chars < 0)
        path.resize(static_cast<size_t>(size - 1));
    return path;
}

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
