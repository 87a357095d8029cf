/*
 * Reads string-table entries and the product version from the running program's own file. Strings
 * are handed out as pointers into a per-thread ring, so a result must be used or copied before the
 * fourth later lookup on that thread overwrites it.
 */
#include "app/services/ProgramInfo.h"

#include "app/services/RotatingBuffers.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

thread_local CRotatingBuffers<4, 1024> t_resStrings;

} // namespace

const char* LoadResString(UINT id)
{
    char text[1024] = {};
    if (LoadStringA(GetModuleHandleA(nullptr), id, text, sizeof text) <= 0)
        text[0] = '\0';
    text[sizeof text - 1] = '\0';
    return t_resStrings.StoreAfterAdvance(text);
}

void GetProgramVersion(DWORD& high, DWORD& low, char* text)
{
    char module[MAX_PATH * 4] = {};
    if (!GetModuleFileNameA(nullptr, module, sizeof module - 1))
        return;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(module, &handle);
    if (!size)
        return;
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(module, 0, size, data.data()))
        return;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // The root block holds the fixed version data; info points into data and must not outlive it.
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO))
        return;
    high = info->dwProductVersionMS;
    low = info->dwProductVersionLS;
    // Four parts of up to 65535 take 4 * 5 + 3 = 23 characters, which with the terminator fills
    // the 24.
    if (text)
        std::snprintf(text, 24, "%d.%d.%d.%d", static_cast<int>(high >> 16), static_cast<int>(high & 0xFFFF),
                      static_cast<int>(low >> 16), static_cast<int>(low & 0xFFFF));
}
