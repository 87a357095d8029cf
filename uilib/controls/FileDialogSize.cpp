/*
 * Adds one program's dialog size to a registry key that holds numbered binary entries and an
 * "MRUListEx" value listing their numbers as DWORDs, ended by 0xFFFFFFFF. RegisterFileDialogSize
 * reads the list, gives up if a listed entry already carries the program's name, then looks for a
 * number that neither the list nor the key uses. The entry is written before the list, so a
 * failure in between cannot leave the list pointing at a missing value.
 */
#include "uilib/controls/FileDialogSize.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

namespace lqa {
namespace {

// The name field fills the first 576 bytes, which is 288 wide characters; width and height follow
// at 576 and 580, and the last 8 bytes stay zero.
const DWORD kEntryBytes = 592;
const DWORD kWidthOffset = 576;
const DWORD kHeightOffset = 580;
const size_t kNameChars = kWidthOffset / sizeof(wchar_t);

std::vector<DWORD> ReadMruList(HKEY key)
{
    std::vector<DWORD> list;
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(key, L"MRUListEx", nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_BINARY)
        return list;
    // The spare element keeps the buffer non-empty and holds an odd tail: 10 bytes give 10 / 4 + 1
    // = 3 elements, or 12 bytes of room.
    std::vector<DWORD> raw(bytes / sizeof(DWORD) + 1);
    if (RegQueryValueExW(key, L"MRUListEx", nullptr, nullptr, reinterpret_cast<BYTE *>(raw.data()), &bytes) !=
        ERROR_SUCCESS)
        return list;
    // Stops at the end mark, or at the end of the data when the mark is absent.
    for (size_t i = 0; i < bytes / sizeof(DWORD) && raw[i] != 0xFFFFFFFFu; ++i)
        list.push_back(raw[i]);
    return list;
}

bool ValueExists(HKEY key, DWORD index)
{
    wchar_t name[16];
    swprintf(name, 16, L"%u", index);
    // Any result but "not found" counts as taken, so a value that cannot be read is not
    // overwritten.
    return RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) != ERROR_FILE_NOT_FOUND;
}

// The entry's leading text, read only within the name field and always terminated.
bool EntryNames(HKEY key, DWORD index, const wchar_t *exeName)
{
    wchar_t name[16];
    swprintf(name, 16, L"%u", index);
    BYTE data[kEntryBytes] = {};
    DWORD bytes = sizeof data, type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, data, &bytes) != ERROR_SUCCESS)
        return false;
    wchar_t text[kNameChars + 1] = {};
    std::memcpy(text, data, std::min<size_t>(bytes, kNameChars * sizeof(wchar_t)));
    return _wcsicmp(text, exeName) == 0;
}

} // namespace

bool RegisterFileDialogSize(HKEY root, const wchar_t *subkey, const wchar_t *exeName, int width, int height)
{
    // At most 287 characters pass, which leaves a zero terminator inside the name field.
    if (!exeName || !*exeName || wcslen(exeName) >= kNameChars)
        return false;
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, subkey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    std::vector<DWORD> list = ReadMruList(key);
    // An unreadable entry is passed over: a later one may still name this program.
    for (DWORD index : list)
        if (EntryNames(key, index, exeName)) {
            RegCloseKey(key);
            return false;
        }
    // The list's count names a value only when no entry holds it yet.
    DWORD index = DWORD(list.size());
    // With the list 0, 1, 3 the search starts at 3, finds it listed and tries 4; if an unlisted
    // value "4" exists, it settles on 5.
    for (;; ++index) {
        bool listed = false;
        for (DWORD n : list)
            listed = listed || n == index;
        if (!listed && !ValueExists(key, index))
            break;
    }
    BYTE data[kEntryBytes] = {};
    std::memcpy(data, exeName, wcslen(exeName) * sizeof(wchar_t));
    std::memcpy(data + kWidthOffset, &width, 4);
    std::memcpy(data + kHeightOffset, &height, 4);
    wchar_t name[16];
    swprintf(name, 16, L"%u", index);
    bool written = RegSetValueExW(key, name, 0, REG_BINARY, data, sizeof data) == ERROR_SUCCESS;
    if (written) {
        // The new number goes behind the existing ones, whose order is unchanged.
        list.push_back(index);
        list.push_back(0xFFFFFFFFu);
        written = RegSetValueExW(key, L"MRUListEx", 0, REG_BINARY, reinterpret_cast<const BYTE *>(list.data()),
                                 DWORD(list.size() * sizeof(DWORD))) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return written;
}

} // namespace lqa
