/*
 * Converts between wide and narrow text with the Windows code page functions. The allocating
 * conversions call them twice, first for the size and then to fill a malloc'ed block; passing -1
 * as the length includes the terminator in both.
 */
#include "uilib/skin/TextConvert.h"

#include <cstdlib>

char *WideToNarrow(char *buffer, const wchar_t *wide, int size, UINT codePage)
{
    if (!buffer || !wide || size <= 0)
        return nullptr;
    if (!WideCharToMultiByte(codePage, 0, wide, -1, buffer, size, nullptr, nullptr)) {
        // A buffer that is too small counts as a failure and is emptied, so no cut-off text is
        // left in it.
        buffer[0] = '\0';
        return nullptr;
    }
    buffer[size - 1] = '\0';
    return buffer;
}

char *WideToNewNarrow(const wchar_t *wide)
{
    if (!wide)
        return nullptr;
    const int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return nullptr;
    char *text = static_cast<char *>(std::malloc(size_t(size)));
    if (text && !WideCharToMultiByte(CP_ACP, 0, wide, -1, text, size, nullptr, nullptr)) {
        std::free(text);
        text = nullptr;
    }
    return text;
}

CWideString::~CWideString()
{
    std::free(m_text);
}

const wchar_t *CWideString::Assign(const char *narrow)
{
    if (!narrow)
        narrow = "";
    const int length = MultiByteToWideChar(CP_ACP, 0, narrow, -1, nullptr, 0);
    wchar_t *text = length > 0 ? static_cast<wchar_t *>(std::malloc(sizeof(wchar_t) * size_t(length))) : nullptr;
    if (!text)
        return nullptr;
    MultiByteToWideChar(CP_ACP, 0, narrow, -1, text, length);
    // The old text is freed only once the new one is complete, so it survives a failed allocation.
    std::free(m_text);
    m_text = text;
    return m_text;
}
