// Wide-path loading of description files on Windows.
#include <windows.h>

#include <string>

#include "base/TextConvert.h"
#include "uilib/skin/ProfileFiles.h"
#include "uilib/skin/SkinPath.h"
#include "uilib/skin/SkinProfile.h"

namespace {

// A path counts as absolute when its second character is a colon or its first is a slash or
// backslash. "skins\a.ini" gets the executable's folder in front, "D:\a.ini" stays as it is.
std::wstring FullPath(const wchar_t *path)
{
    std::wstring full = path;
    const bool relative = !(full.size() >= 2 && full[1] == L':') && !(!full.empty() && (full[0] == L'\\' || full[0] == L'/'));
    return relative ? lqa::ExecutableFolderW() + full : full;
}

} // namespace

bool CProfile::Load(const wchar_t *path)
{
    // Runs before both early returns, so a failed load does not go on serving the previous file.
    Clear();
    if (!path)
        return false;
    lqa::CMappedFile file;
    if (!file.Open(FullPath(path).c_str()))
        return false;
    Parse(file.Data(), file.Size());
    return true;
}

bool CSkinProfile::Open(const wchar_t *path, bool groups)
{
    Reset(groups);
    if (!path)
        return false;
    const std::wstring full = FullPath(path);
    // The base folder is set before the load and keeps its value when the load then fails.
    m_baseFolder = lqa::FolderOf(AnsiFromWide(full.c_str()));
    return CProfile::Load(full.c_str());
}
