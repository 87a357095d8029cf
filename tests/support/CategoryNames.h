// What the system device enumerator lists in a filter category, as an independent answer for
// tests of the program's own lists.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kvtest {

// The friendly names of the category in the enumerator's order (entries without a readable
// name left out), as ANSI text; the calling thread must have COM initialised.
std::vector<std::string> SystemNames(const CLSID& category);

}  // namespace kvtest
