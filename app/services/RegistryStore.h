// Options and last-used values in the registry: a key helper, an uncached store, the cached
// option store and the last-used-values store.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// Longest string value read or written, without its terminating zero.
constexpr size_t kRegistryStringMax = 1023;

// One key addressed by root and path; no handle stays open between operations.
class CRegistryKey {
public:
    CRegistryKey();

    // Opens the key, creating it when missing, and closes it again.
    LONG Open(HKEY root, const char* path);

    // A failed read writes the default back and returns it; with no default (null) the
    // result is "". When the key does not open the result is "" and nothing is written.
    std::string QueryStringValue(const char* name, const char* defaultValue);
    LONG SetStringValue(const char* name, const char* value);

    // A missing value, or one that is not exactly 4 bytes, writes the default back and
    // returns it; when the key does not open the default is returned and nothing written.
    DWORD QueryDWORDValue(const char* name, DWORD defaultValue);
    LONG SetDWORDValue(const char* name, DWORD value);

private:
    HKEY m_hRoot;
    std::string m_path;
};

// Forwards every operation to a fresh CRegistryKey on root + key path (no cache).
class CRegistryStore {
public:
    explicit CRegistryStore(const char* keyPath, HKEY root = HKEY_LOCAL_MACHINE);
    virtual ~CRegistryStore() = default;

    std::string ReadString(const char* name, const char* defaultValue);
    std::string ReadString(const char* name);
    void WriteString(const char* name, const char* value);
    DWORD ReadDWORD(const char* name, DWORD defaultValue);
    void WriteDWORD(const char* name, DWORD value);

    const std::string& GetKeyPath() const { return m_keyPath; }

protected:
    HKEY m_hRoot;
    std::string m_keyPath;
};

extern const char kOptionsKeyPath[];
extern const char kMruKeyPath[];

// DWORD and string options, cached: the first read of a name fixes its value for the
// run (until this store writes it); names match exactly, case included.
class COptionStore : public CRegistryStore {
public:
    explicit COptionStore(HKEY root = HKEY_LOCAL_MACHINE);
    ~COptionStore() override;

    DWORD GetDWORD(const char* name, DWORD defaultValue);
    void SetDWORD(const char* name, DWORD value);
    std::string GetString(const char* name, const char* defaultValue);
    std::string GetString(const char* name);
    void SetString(const char* name, const char* value);

private:
    CRITICAL_SECTION m_lock;
    std::vector<std::pair<std::string, std::string>> m_strings;
    std::vector<std::pair<std::string, DWORD>> m_dwords;
};

// Last-used output folder, profile name and source folder; every call goes to the registry.
class CMruStore : public CRegistryStore {
public:
    explicit CMruStore(HKEY root = HKEY_LOCAL_MACHINE);
};

// The process-wide stores, created on first use and never freed.
COptionStore* GetOptionStore();
CMruStore* GetMruStore();
