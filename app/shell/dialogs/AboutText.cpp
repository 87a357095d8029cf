#include "app/shell/dialogs/AboutText.h"

#include <cctype>
#include <cstdio>

std::string FormatAboutVersion(uint32_t high, uint32_t low)
{
    char text[64];
    std::snprintf(text, sizeof text, "<b>Kinovar</b> v%d.%d.%d.%d", static_cast<int>(high >> 16),
                  static_cast<int>(high & 0xFFFF), static_cast<int>(low >> 16), static_cast<int>(low & 0xFFFF));
    return text;
}

namespace {

// Where the opening tag of the element with that id starts and ends ('>' excluded).
bool FindElement(const std::string& page, const char* id, size_t& tagStart, size_t& tagEnd)
{
    const std::string needle = std::string("id=\"") + id + "\"";
    const size_t at = page.find(needle);
    if (at == std::string::npos)
        return false;
    tagStart = page.rfind('<', at);
    tagEnd = page.find('>', at);
    return tagStart != std::string::npos && tagEnd != std::string::npos;
}

}  // namespace

std::string ElementInnerHtml(const std::string& page, const char* id)
{
    size_t tagStart = 0, tagEnd = 0;
    if (!FindElement(page, id, tagStart, tagEnd))
        return std::string();
    size_t nameEnd = tagStart + 1;
    while (nameEnd < tagEnd && std::isalnum(static_cast<unsigned char>(page[nameEnd])))
        ++nameEnd;
    const std::string closing = "</" + page.substr(tagStart + 1, nameEnd - tagStart - 1) + ">";
    const size_t end = page.find(closing, tagEnd);
    if (end == std::string::npos)
        return std::string();
    return page.substr(tagEnd + 1, end - tagEnd - 1);
}

std::string ElementAttribute(const std::string& page, const char* id, const char* attribute)
{
    size_t tagStart = 0, tagEnd = 0;
    if (!FindElement(page, id, tagStart, tagEnd))
        return std::string();
    const std::string tag = page.substr(tagStart, tagEnd - tagStart);
    const std::string needle = std::string(" ") + attribute + "=\"";
    const size_t at = tag.find(needle);
    if (at == std::string::npos)
        return std::string();
    const size_t begin = at + needle.size();
    const size_t end = tag.find('"', begin);
    return end == std::string::npos ? std::string() : tag.substr(begin, end - begin);
}
