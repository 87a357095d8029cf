// Text between the program's char strings and the platform's wide strings.
//
// File paths travel through the program's char strings as UTF-8, so a name the system code
// page cannot spell (a Cyrillic or Japanese one) reaches the wide calls intact. A text that
// is not valid UTF-8 is the code page's own (fixed texts, settings, folders the system
// named), read so; with a single-byte code page the UTF-8 sequences inside it still count
// (a name picked in a dialog, joined to such a folder). Plain ASCII is the same either way.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

namespace pathtext {

inline void Append(std::wstring& wide, UINT codePage, const char* text, int bytes)
{
    if (bytes <= 0)
        return;
    const int size = MultiByteToWideChar(codePage, 0, text, bytes, nullptr, 0);
    if (size <= 0)
        return;
    const size_t at = wide.size();
    wide.resize(at + static_cast<size_t>(size));
    MultiByteToWideChar(codePage, 0, text, bytes, &wide[at], size);
}

// The length of the multi-byte UTF-8 sequence at text, 0 when none starts there.
inline int Utf8SequenceAt(const unsigned char* text)
{
    const unsigned char lead = text[0];
    const int length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    for (int i = 1; i < length; ++i)
        if ((text[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

}  // namespace pathtext

inline std::wstring WideFromPath(const char* text)
{
    std::wstring wide;
    if (!text || !*text)
        return wide;
    const int bytes = static_cast<int>(strlen(text));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, bytes, nullptr, 0) > 0) {
        pathtext::Append(wide, CP_UTF8, text, bytes);
        return wide;
    }
    CPINFO info = {};
    if (!GetCPInfo(CP_THREAD_ACP, &info) || info.MaxCharSize > 1) {
        pathtext::Append(wide, CP_THREAD_ACP, text, bytes);
        return wide;
    }
    // A single-byte code page's folder joined with a UTF-8 name: each run as what it is.
    const unsigned char* bytesAt = reinterpret_cast<const unsigned char*>(text);
    int run = 0;
    for (int i = 0; i < bytes;) {
        const int sequence = pathtext::Utf8SequenceAt(bytesAt + i);
        if (sequence == 0) {
            ++i;
            continue;
        }
        pathtext::Append(wide, CP_THREAD_ACP, text + run, i - run);
        pathtext::Append(wide, CP_UTF8, text + i, sequence);
        i += sequence;
        run = i;
    }
    pathtext::Append(wide, CP_THREAD_ACP, text + run, bytes - run);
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

// A wide text in the ANSI code page; empty for null or a failed conversion.
inline std::string AnsiFromWide(const wchar_t* text)
{
    if (!text)
        return std::string();
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

// An ANSI code page text as a wide one; empty for null or a failed conversion.
inline std::wstring WideFromAnsi(const char* text)
{
    if (!text)
        return std::wstring();
    const int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (size <= 1)
        return std::wstring();
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], size);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

// A path held in a char string to the wide string the DirectShow calls take; the converted
// text lives as long as the object.
class CT2W {
public:
    explicit CT2W(const char* text) : m_text(WideFromPath(text)) {}
    explicit CT2W(const std::string& text) : m_text(WideFromPath(text)) {}

    operator LPCWSTR() const { return m_text.c_str(); }

private:
    std::wstring m_text;
};
