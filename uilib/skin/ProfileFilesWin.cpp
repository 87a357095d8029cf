// File access of the profile reader on Windows: the whole file mapped read-only.
#include "uilib/skin/ProfileFiles.h"

#include <windows.h>

namespace lqa {
namespace {

// Shared by both Open overloads, which differ only in character type and in the CreateFile call
// passed as `open`. The output references are written only after each step has succeeded, so a
// failure leaves the members as the preceding Close() set them: null and 0.
template <class Char, class OpenFn>
bool MapFile(const Char *path, OpenFn open, void *&file, void *&mapping, const char *&data, size_t &size)
{
    if (!path)
        return false;
    HANDLE h = open(path);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // An empty file cannot be mapped: the load fails like a missing file.
    HANDLE map = CreateFileMappingW(h, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const void *view = map ? MapViewOfFile(map, FILE_MAP_READ, 0, 0, 0) : nullptr;
    LARGE_INTEGER length = {};
    // CreateFileMappingW returns null on failure, unlike CreateFile, so `map` and `view` are
    // tested separately and whatever exists is released in reverse order of creation.
    if (!view || !GetFileSizeEx(h, &length) || length.QuadPart <= 0) {
        if (view)
            UnmapViewOfFile(view);
        if (map)
            CloseHandle(map);
        CloseHandle(h);
        return false;
    }
    file = h;
    mapping = map;
    data = static_cast<const char *>(view);
    size = size_t(length.QuadPart);
    return true;
}

} // namespace

CMappedFile::~CMappedFile()
{
    Close();
}

bool CMappedFile::Open(const char *path)
{
    Close();
    return MapFile(path, [](const char *p) {
        return CreateFileA(p, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }, m_file, m_mapping, m_data, m_size);
}

bool CMappedFile::Open(const wchar_t *path)
{
    Close();
    return MapFile(path, [](const wchar_t *p) {
        return CreateFileW(p, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }, m_file, m_mapping, m_data, m_size);
}

void CMappedFile::Close()
{
    // The view goes first, then the mapping, then the file. Resetting the members afterwards lets
    // Open and the destructor call this at any time, even twice in a row.
    if (m_data)
        UnmapViewOfFile(m_data);
    if (m_mapping)
        CloseHandle(m_mapping);
    if (m_file)
        CloseHandle(m_file);
    m_data = nullptr;
    m_size = 0;
    m_mapping = m_file = nullptr;
}

std::string ExecutableFolder()
{
    char buf[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    // A path that does not fit is cut and reported with the buffer size, so n >= MAX_PATH counts
    // as unknown instead of yielding a wrong folder.
    if (n == 0 || n >= MAX_PATH)
        return std::string();
    std::string path(buf, n);
    return path.substr(0, path.find_last_of("\\/") + 1);
}

std::wstring ExecutableFolderW()
{
    wchar_t buf[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return std::wstring();
    std::wstring path(buf, n);
    // "C:\App\tool.exe" gives "C:\App\". Without a separator npos + 1 wraps to 0 and the result is
    // empty.
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

} // namespace lqa
