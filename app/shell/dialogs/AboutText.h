// Texts of the about box: the version line and, for the native about box, the parts it
// takes from the about page. Portable.
#pragma once

#include <cstdint>
#include <string>

// "<b>Kinovar</b> v<major>.<minor>.<build>.<revision>" from the two version words (major
// in the high half of the first, build in the high half of the second).
std::string FormatAboutVersion(uint32_t high, uint32_t low);

// The markup between the opening tag of the element with that id and its closing tag of
// the same name; empty when there is no such element.
std::string ElementInnerHtml(const std::string& page, const char* id);
// The value of an attribute of the element with that id; empty when absent.
std::string ElementAttribute(const std::string& page, const char* id, const char* attribute);
