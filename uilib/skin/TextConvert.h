// Text conversions between the library's wide texts and the ANSI code page.
#pragma once

#include <windows.h>

// `wide` into `buffer` (size in bytes), always terminated; null for null arguments or a
// failed conversion.
char *WideToNarrow(char *buffer, const wchar_t *wide, int size, UINT codePage);
// A new heap text in the ANSI code page (caller frees with free), or null.
char *WideToNewNarrow(const wchar_t *wide);

// One owned wide text.
class CWideString {
public:
    CWideString() = default;
    explicit CWideString(const char *narrow) { Assign(narrow); }
    ~CWideString();
    CWideString(const CWideString &) = delete;
    CWideString &operator=(const CWideString &) = delete;

    // Null is taken as the empty text. The new text, or null when memory runs out.
    const wchar_t *Assign(const char *narrow);
    const wchar_t *Get() const { return m_text; }

private:
    wchar_t *m_text = nullptr;
};
