// What filter-module tests read back after registration: class ids as registry text, string
// values and keys under HKEY_CLASSES_ROOT, and regsvr32 run on a module beside the program.
#pragma once

#include <windows.h>

#include <string>

namespace kvtest {

// "{xxxxxxxx-...}" as the registry spells a class id.
std::wstring GuidText(REFGUID g);

// The full path of `file` in the folder of the running program.
std::wstring FileBesideProgram(const std::wstring &file);

// A REG_SZ value of a key under HKEY_CLASSES_ROOT (`value` nullptr: the default value).
bool ReadString(const std::wstring &key, LPCWSTR value, std::wstring *out);
bool KeyExists(const std::wstring &key);

// Runs the system's regsvr32 with the arguments; its exit code, or -1 when it did not start
// or did not finish within a minute.
DWORD RunRegsvr32(const std::wstring &args);

}  // namespace kvtest
