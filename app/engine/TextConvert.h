// ANSI text to a wide string for the calls that take one, in the calling thread's ANSI
// code page; the converted text lives as long as the object.
#pragma once

#include <windows.h>

#include <string>

class CT2W {
public:
    explicit CT2W(const char* text) { Convert(text ? text : ""); }
    explicit CT2W(const std::string& text) { Convert(text.c_str()); }

    operator LPCWSTR() const { return m_text.c_str(); }

private:
    void Convert(const char* text)
    {
        const int size = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
        if (size <= 1)
            return;
        m_text.resize(static_cast<size_t>(size));
        MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, &m_text[0], size);
        m_text.resize(static_cast<size_t>(size - 1));
    }

    std::wstring m_text;
};
