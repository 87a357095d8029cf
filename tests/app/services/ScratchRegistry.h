// Redirects HKEY_LOCAL_MACHINE of this process to a fresh key below HKEY_CURRENT_USER, so
// tests of the stores never touch the prefix's real machine keys.
#pragma once

#include <windows.h>

#include <string>

// Owns the scratch key for its lifetime: the constructor clears, creates and redirects, and the
// destructor undoes this in reverse. Stores must be opened after it is built. Copying is deleted
// because two owners would close the same key.
class CScratchHklm {
public:
    explicit CScratchHklm(const std::string& name) : m_path("Software\\KinovarTests\\" + name)
    {
        // A run that was broken off may have left values that would hide a missing default; a tree
        // that is not there is no error here.
        RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str());
        RegCreateKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_key);
    }
    ~CScratchHklm()
    {
        // The null key restores the normal root before the scratch key is closed and deleted.
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        if (m_key)
            RegCloseKey(m_key);
        RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str());
    }
    CScratchHklm(const CScratchHklm&) = delete;
    CScratchHklm& operator=(const CScratchHklm&) = delete;

    bool Ok() const { return m_key != nullptr; }

    // Raw access to a value below the redirected root, bypassing the stores.
    LONG Query(const char* subKey, const char* name, DWORD& type, std::string& data) const
    {
        HKEY key = nullptr;
        LONG status = RegOpenKeyExA(m_key, subKey, 0, KEY_QUERY_VALUE, &key);
        if (status != ERROR_SUCCESS)
            return status;
        // A value above 4096 bytes gives ERROR_MORE_DATA, and data stays as it was.
        char buffer[4096];
        DWORD size = sizeof buffer;
        status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        if (status == ERROR_SUCCESS)
            data.assign(buffer, size);
        RegCloseKey(key);
        return status;
    }

    LONG Set(const char* subKey, const char* name, DWORD type, const void* data, DWORD size) const
    {
        HKEY key = nullptr;
        // Creates the subkey when it is absent, unlike Query, which reports the absence.
        LONG status = RegCreateKeyExA(m_key, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (status != ERROR_SUCCESS)
            return status;
        status = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
        return status;
    }

    LONG SetDWORD(const char* subKey, const char* name, DWORD value) const
    {
        return Set(subKey, name, REG_DWORD, &value, sizeof value);
    }

    LONG SetString(const char* subKey, const char* name, const std::string& value) const
    {
        // The terminator is stored too: Other takes 6 bytes.
        return Set(subKey, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
    }

private:
    std::string m_path;
    HKEY m_key = nullptr;
};
