/*
 * Helpers for tests that register a filter module: they build the path of the module, run regsvr32
 * on it and read the resulting keys and values. Failures come back as false or -1, so the calling
 * test decides what they mean.
 */
#include "tests/platform/dshow/RegistryKit.h"

#include <objbase.h>

namespace kvtest {

std::wstring GuidText(REFGUID g)
{
    WCHAR text[40];
    // The text has 38 characters with its braces and dashes, so 40 leaves room for the terminator.
    StringFromGUID2(g, text, 40);
    return text;
}

std::wstring FileBesideProgram(const std::wstring &file)
{
    WCHAR exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    // Keeps the backslash, so the file name can be appended directly.
    path.resize(path.find_last_of(L'\\') + 1);
    return path + file;
}

bool ReadString(const std::wstring &key, LPCWSTR value, std::wstring *out)
{
    WCHAR buf[1024];
    // In bytes, as RegGetValueW expects. A string that does not fit into the 1024 characters makes
    // the call fail and gives false.
    DWORD cb = sizeof(buf);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buf, &cb) != ERROR_SUCCESS)
        return false;
    *out = buf;
    return true;
}

bool KeyExists(const std::wstring &key)
{
    HKEY h;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

DWORD RunRegsvr32(const std::wstring &args)
{
    WCHAR system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    // The path is quoted in case it contains spaces. CreateProcessW may write to its command line,
    // so it gets this string's own buffer.
    std::wstring cmd = L"\"" + std::wstring(system) + L"\\regsvr32.exe\" " + args;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return DWORD(-1);
    DWORD code = DWORD(-1);
    // After a minute without an end the code stays -1. The process is left running; only the
    // handles are closed.
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

}  // namespace kvtest
