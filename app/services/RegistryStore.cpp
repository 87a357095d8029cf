/*
 * Keeps options and last-used values in the registry. A store call builds a CRegistryKey, whose
 * Open creates a missing key, and the read or write that follows opens the key again with just the
 * access it needs. COptionStore puts a cache guarded by a lock in front of this, while CMruStore
 * goes to the registry on each call. Reads can also write: a value that cannot be read is replaced
 * by the caller's default.
 */
#include "app/services/RegistryStore.h"

#include <cstring>

#include "base/Lock.h"

const char kOptionsKeyPath[] = "Software\\Corvantis\\Kinovar\\Options";
const char kMruKeyPath[] = "Software\\Corvantis\\Kinovar\\MRU";

namespace {

// An open key handle, closed when it goes out of scope.
class CKeyHandle {
public:
    // After a failed open Get returns null, which callers must check; the destructor relies on the
    // same null.
    CKeyHandle(HKEY root, const std::string& path, REGSAM access)
    {
        if (RegOpenKeyExA(root, path.c_str(), 0, access, &m_hKey) != ERROR_SUCCESS)
            m_hKey = nullptr;
    }
    ~CKeyHandle()
    {
        if (m_hKey)
            RegCloseKey(m_hKey);
    }
    CKeyHandle(const CKeyHandle&) = delete;
    CKeyHandle& operator=(const CKeyHandle&) = delete;
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

// Linear search with an exact match, although the registry ignores case: "Name" and "name" become
// two cache entries for one value. The pointer leads into the vector, so it must be used under the
// lock and before the next entry is added.
template <typename T>
T* FindEntry(std::vector<std::pair<std::string, T>>& cache, const char* name)
{
    for (auto& entry : cache)
        if (entry.first == name)
            return &entry.second;
    return nullptr;
}

} // namespace

CRegistryKey::CRegistryKey() : m_hRoot(HKEY_LOCAL_MACHINE), m_path("Software\\Corvantis\\Kinovar") {}

LONG CRegistryKey::Open(HKEY root, const char* path)
{
    // Root and path are kept even when the open fails, since the later operations open the key by
    // them on their own.
    m_hRoot = root;
    m_path = path ? path : "";
    HKEY hKey = nullptr;
    LONG status = RegOpenKeyExA(m_hRoot, m_path.c_str(), 0, KEY_ALL_ACCESS, &hKey);
    if (status != ERROR_SUCCESS)
        status = RegCreateKeyExA(m_hRoot, m_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                 nullptr, &hKey, nullptr);
    if (status == ERROR_SUCCESS)
        RegCloseKey(hKey);
    return status;
}

std::string CRegistryKey::QueryStringValue(const char* name, const char* defaultValue)
{
    CKeyHandle key(m_hRoot, m_path, KEY_QUERY_VALUE);
    if (!key.Get())
        return std::string();
    // One byte beyond the longest accepted value, so that a value stored without its
    // terminator is still seen whole (and rejected when too long) instead of read unterminated.
    char buffer[kRegistryStringMax + 2] = {};
    // A string of 1023 characters and its terminator just fit into these 1024 bytes. With 1024
    // characters and no terminator the length check below rejects the value, and longer data makes
    // the call itself fail; both cases end with the default.
    DWORD size = kRegistryStringMax + 1;
    const LONG status = RegQueryValueExA(key.Get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    if (status == ERROR_SUCCESS) {
        const size_t length = strnlen(buffer, size);
        if (length <= kRegistryStringMax)
            return std::string(buffer, length);
    }
    if (!defaultValue)
        return std::string();
    SetStringValue(name, defaultValue);
    return defaultValue;
}

LONG CRegistryKey::SetStringValue(const char* name, const char* value)
{
    CKeyHandle key(m_hRoot, m_path, KEY_SET_VALUE);
    if (!key.Get())
        return ERROR_FILE_NOT_FOUND;
    const char* text = value ? value : "";
    // Cut to the length that QueryStringValue accepts, so that a written value can be read back.
    // The stored size is one more, because REG_SZ data includes its terminator.
    const size_t length = strnlen(text, kRegistryStringMax);
    std::string stored(text, length);
    return RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(stored.c_str()),
                          static_cast<DWORD>(length + 1));
}

DWORD CRegistryKey::QueryDWORDValue(const char* name, DWORD defaultValue)
{
    CKeyHandle key(m_hRoot, m_path, KEY_QUERY_VALUE);
    if (!key.Get())
        return defaultValue;
    // Zeroed, so that a value shorter than 4 bytes reads as its bytes widened, never as garbage.
    DWORD value = 0;
    DWORD size = sizeof value;
    // Data longer than 4 bytes does not fit and makes the call fail, so it is replaced by the
    // default just like a missing value.
    if (RegQueryValueExA(key.Get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS) {
        SetDWORDValue(name, defaultValue);
        return defaultValue;
    }
    return value;
}

LONG CRegistryKey::SetDWORDValue(const char* name, DWORD value)
{
    CKeyHandle key(m_hRoot, m_path, KEY_SET_VALUE);
    if (!key.Get())
        return ERROR_FILE_NOT_FOUND;
    return RegSetValueExA(key.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

CRegistryStore::CRegistryStore(const char* keyPath, HKEY root) : m_hRoot(root), m_keyPath(keyPath) {}

std::string CRegistryStore::ReadString(const char* name, const char* defaultValue)
{
    CRegistryKey key;
    // The status can be ignored: the query opens the key again with read access only, which may
    // succeed where full access was refused.
    key.Open(m_hRoot, m_keyPath.c_str());
    return key.QueryStringValue(name, defaultValue);
}

std::string CRegistryStore::ReadString(const char* name)
{
    return ReadString(name, "");
}

void CRegistryStore::WriteString(const char* name, const char* value)
{
    CRegistryKey key;
    key.Open(m_hRoot, m_keyPath.c_str());
    key.SetStringValue(name, value);
}

DWORD CRegistryStore::ReadDWORD(const char* name, DWORD defaultValue)
{
    CRegistryKey key;
    key.Open(m_hRoot, m_keyPath.c_str());
    return key.QueryDWORDValue(name, defaultValue);
}

void CRegistryStore::WriteDWORD(const char* name, DWORD value)
{
    CRegistryKey key;
    key.Open(m_hRoot, m_keyPath.c_str());
    key.SetDWORDValue(name, value);
}

COptionStore::COptionStore(HKEY root) : CRegistryStore(kOptionsKeyPath, root)
{
    InitializeCriticalSection(&m_lock);
}

COptionStore::~COptionStore()
{
    DeleteCriticalSection(&m_lock);
}

DWORD COptionStore::GetDWORD(const char* name, DWORD defaultValue)
{
    // Held during the registry read as well, so that two threads asking for a new name cannot both
    // miss and add it twice.
    CLockGuard guard(m_lock);
    if (const DWORD* cached = FindEntry(m_dwords, name))
        return *cached;
    const DWORD value = ReadDWORD(name, defaultValue);
    m_dwords.emplace_back(name, value);
    return value;
}

void COptionStore::SetDWORD(const char* name, DWORD value)
{
    {
        CLockGuard guard(m_lock);
        // A name not read so far gets no entry; its first read takes the value from the registry.
        // For a cached name the new value holds for this run even if the registry write fails.
        if (DWORD* cached = FindEntry(m_dwords, name))
            *cached = value;
    }
    WriteDWORD(name, value);
}

std::string COptionStore::GetString(const char* name, const char* defaultValue)
{
    CLockGuard guard(m_lock);
    if (const std::string* cached = FindEntry(m_strings, name))
        return *cached;
    std::string value = ReadString(name, defaultValue);
    // The outcome of the read is cached whatever it was: when the key does not open, that is ""
    // and not the default.
    m_strings.emplace_back(name, value);
    return value;
}

std::string COptionStore::GetString(const char* name)
{
    return GetString(name, "");
}

void COptionStore::SetString(const char* name, const char* value)
{
    {
        CLockGuard guard(m_lock);
        // Cut to the same 1023 characters that SetStringValue stores, so that this run and the
        // next one see the same text.
        if (std::string* cached = FindEntry(m_strings, name))
            *cached = std::string(value ? value : "", strnlen(value ? value : "", kRegistryStringMax));
    }
    WriteString(name, value);
}

CMruStore::CMruStore(HKEY root) : CRegistryStore(kMruKeyPath, root) {}

COptionStore* GetOptionStore()
{
    // Never destroyed: parse threads may still read options while the process exits.
    static COptionStore* store = new COptionStore();
    return store;
}

CMruStore* GetMruStore()
{
    // The language runs this initialiser once, even when several threads make the first call
    // together.
    static CMruStore* store = new CMruStore();
    return store;
}
