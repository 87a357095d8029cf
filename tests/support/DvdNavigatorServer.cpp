/*
 * Switches the registered in-process server of one COM class by rewriting its machine-wide
 * registry key. The constructor remembers the current module before writing the chosen one, and
 * the destructor writes the remembered one back. Objects whose lifetimes overlap must therefore
 * end in reverse order, or an older choice would be restored over a newer one.
 */
#include "tests/support/DvdNavigatorServer.h"

namespace kvtest {

namespace {

// Wine looks the server up here from every thread; a per-user class entry does not override it.
const wchar_t kServerKey[] = L"Software\\Classes\\CLSID\\{9B8C4620-2C1A-11D0-8493-00A02438AD48}\\InprocServer32";

std::wstring StandInPath()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A return equal to the buffer size means the path was cut short; it is treated like a
    // failure, and the empty string tells callers to stop.
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    std::wstring folder(path, length);
    const size_t slash = folder.find_last_of(L"\\/");
    // The slash is kept, so C:\t\a.exe gives C:\t\kvdvdnav.ax; without a slash the bare file name
    // remains.
    return folder.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + L"kvdvdnav.ax";
}

bool WriteServer(const std::wstring& module)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kServerKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    static const wchar_t model[] = L"Both";
    // REG_SZ sizes are in bytes and include the terminator, hence the + 1 here and the plain
    // sizeof for the array.
    const bool ok = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module.c_str()),
                                   DWORD((module.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
                    RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model),
                                   sizeof(model)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

}  // namespace

CDvdNavigatorServer::CDvdNavigatorServer(Server server)
{
    wchar_t previous[MAX_PATH] = {};
    // One character is held back from the size offered, so the zeroed buffer keeps a terminator at
    // its end.
    DWORD bytes = sizeof(previous) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kServerKey, nullptr, RRF_RT_REG_SZ, nullptr, previous, &bytes) == ERROR_SUCCESS) {
        m_hadPrevious = true;
        m_previous = previous;
    }
    const std::wstring module = server == StandIn ? StandInPath() : std::wstring(L"qdvd.dll");
    // The file has to exist before the key is touched, so a missing module leaves the registration
    // alone. Wine's module is registered by bare name but looked for at its full path, since a
    // bare name would be checked against the current directory.
    m_ok = !module.empty() && GetFileAttributesW(server == StandIn ? module.c_str() : L"C:\\windows\\system32\\qdvd.dll") !=
                                  INVALID_FILE_ATTRIBUTES &&
           WriteServer(module);
}

bool CDvdNavigatorServer::SetPrefixDefault()
{
    const std::wstring module = StandInPath();
    return !module.empty() && GetFileAttributesW(module.c_str()) != INVALID_FILE_ATTRIBUTES && WriteServer(module);
}

CDvdNavigatorServer::~CDvdNavigatorServer()
{
    // Restores only what was actually read at construction, and does so even when the switch
    // itself failed.
    if (m_hadPrevious)
        WriteServer(m_previous);
}

}  // namespace kvtest
