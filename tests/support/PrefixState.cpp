/*
 * Puts registry state that tests change back to a known start. ResetOwnedPrefixState reads from
 * the environment which states this program holds and resets those alone, through the navigator
 * class, the test modules' own unregistration or direct deletion of category entries. With neither
 * variable set it changes nothing.
 */
#include "tests/support/PrefixState.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/capture/TestCaptureIds.h"
#include "tests/support/DvdNavigatorServer.h"

namespace kvtest {

namespace {

std::string Environment(const char* name)
{
    char value[1024] = {};
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    // For a value that does not fit, the call returns the size it needs, so 1024 characters or
    // more read as empty, just like an unset variable.
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

bool Holds(const std::string& locks, const char* name)
{
    // Commas on both ends make only whole names match: "dvd" is not found in "dvd_navigator". The
    // list must have no spaces around its commas.
    const std::string list = "," + locks + ",";
    return list.find("," + std::string(name) + ",") != std::string::npos;
}

std::wstring BesideProgram(const wchar_t* file)
{
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A return equal to the buffer size means the path was cut off.
    if (n == 0 || n >= MAX_PATH)
        return std::wstring();
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + file;
}

// Calls a module's DllUnregisterServer if the module is there.
void Unregister(const wchar_t* module)
{
    const std::wstring path = BesideProgram(module);
    if (path.empty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    if (HMODULE h = LoadLibraryW(path.c_str())) {
        typedef HRESULT(STDAPICALLTYPE * PFN_Unregister)();
        if (auto fn = reinterpret_cast<PFN_Unregister>(
                reinterpret_cast<void (*)()>(GetProcAddress(h, "DllUnregisterServer"))))
            fn();
        FreeLibrary(h);
    }
}

// Removes the category entries whose class is one of `classes`.
void RemoveInstances(const GUID& category, const std::vector<GUID>& classes)
{
    wchar_t id[64] = {};
    StringFromGUID2(category, id, 64);
    const std::wstring path = std::wstring(L"CLSID\\") + id + L"\\Instance";
    HKEY instances = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | KEY_WRITE, &instances) != ERROR_SUCCESS)
        return;
    // Names are collected first and deleted after the loop, since deleting a key during
    // enumeration shifts the indexes and would skip entries.
    std::vector<std::wstring> doomed;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (RegEnumKeyExW(instances, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        wchar_t value[64] = {};
        DWORD bytes = sizeof value - sizeof(wchar_t);
        // An entry without a readable CLSID string cannot be matched and stays.
        if (RegGetValueW(instances, name, L"CLSID", RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS)
            continue;
        for (const GUID& cls : classes) {
            // Reuses the buffer of the category's id, which path has already copied. The
            // comparison ignores case because registry text may spell the hex digits either way.
            StringFromGUID2(cls, id, 64);
            if (_wcsicmp(id, value) == 0)
                doomed.push_back(name);
        }
    }
    for (const std::wstring& key : doomed)
        RegDeleteTreeW(instances, key.c_str());
    RegCloseKey(instances);
}

}  // namespace

void ResetOwnedPrefixState()
{
    // Deletes the whole tree, so options stored under it go too.
    if (!Environment("KV_SCREEN_TEST").empty())
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Corvantis\\Kinovar");
    const std::string locks = Environment("KV_PREFIX_LOCKS");
    if (Holds(locks, "dvd_navigator"))
        CDvdNavigatorServer::SetPrefixDefault();
    if (Holds(locks, "compressor_categories"))
        Unregister(L"kvtestcompressors.ax");
    if (Holds(locks, "capture_devices")) {
        const std::vector<GUID> classes = {CLSID_KvTestVideoCapture, CLSID_KvTestAudioCapture};
        // Category entries are removed directly before unregistering, so they go even when the
        // module is not beside the program and Unregister returns early.
        RemoveInstances(CLSID_VideoInputDeviceCategory, classes);
        RemoveInstances(CLSID_AudioInputDeviceCategory, classes);
        Unregister(L"kvtestcapture.ax");
    }
}

}  // namespace kvtest
