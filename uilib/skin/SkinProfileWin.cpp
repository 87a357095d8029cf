// Wide-path loading of description files on Windows.
#include <windows.h>

#include <string>

#include "uilib/skin/ProfileFiles.h"
#include "uilib/skin/SkinPath.h"
#include "uilib/skin/SkinProfile.h"

namespace {

std::wstring FullPath(const wchar_t *path)
{
    std::wstring full = path;
    const bool relative = !(full.size() >= 2 && full[1] == L':') && !(!full.empty() && (full[0] == L'\\' || full[0] == L'/'));
    return relative ? lqa::ExecutableFolderW() + full : full;
}

std::string ToAnsi(const std::wstring &text)
{
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    out.resize(size_t(n - 1));
    return out;
}

} // namespace

bool CProfile::Load(const wchar_t *path)
{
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
    m_baseFolder = lqa::FolderOf(ToAnsi(full));
    return CProfile::Load(full.c_str());
}
