// A path held in a char string to the wide string the DirectShow calls take: UTF-8, or the
// code page's text when it is not valid UTF-8; the converted text lives as long as the object.
#pragma once

#include <windows.h>

#include <string>

#include "platform/atl/PathText.h"

class CT2W {
public:
    explicit CT2W(const char* text) : m_text(WideFromPath(text)) {}
    explicit CT2W(const std::string& text) : m_text(WideFromPath(text)) {}

    operator LPCWSTR() const { return m_text.c_str(); }

private:
    std::wstring m_text;
};
