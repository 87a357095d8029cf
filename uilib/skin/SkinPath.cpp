/*
 * Works on file names purely as text. ResolvePath returns an absolute name as it is and joins a
 * relative one to the folder; CanonicalPath then splits the result into a root and parts, resolves
 * the dots and rebuilds it.
 */
#include "uilib/skin/SkinPath.h"

#include <cctype>
#include <vector>

namespace lqa {
namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool HasDrive(const std::string &path)
{
    // isalpha is undefined for negative values, which a plain char can hold for non-ASCII letters,
    // hence the cast.
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

} // namespace

bool IsRelativePath(const std::string &path)
{
    return !(HasDrive(path) || (!path.empty() && IsSeparator(path[0])));
}

std::string FolderOf(const std::string &path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string CanonicalPath(const std::string &path)
{
    const size_t firstSep = path.find_first_of("\\/");
    const char sep = firstSep == std::string::npos ? '\\' : path[firstSep];

    // The root stays as written: "C:\", "\\server\", "\" or nothing.
    std::string root;
    size_t pos = 0;
    if (HasDrive(path)) {
        root = path.substr(0, 2);
        pos = 2;
        // A drive with no separator after it, as in C:a, keeps just C: as its root.
        if (pos < path.size() && IsSeparator(path[pos]))
            root += path[pos++];
    } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        root = path.substr(0, 2);
        pos = 2;
    } else if (!path.empty() && IsSeparator(path[0])) {
        root = path.substr(0, 1);
        pos = 1;
    }

    std::vector<std::string> parts;
    bool trailingSep = false;
    while (pos <= path.size()) {
        size_t next = pos;
        while (next < path.size() && !IsSeparator(path[next]))
            ++next;
        const std::string part = path.substr(pos, next - pos);
        trailingSep = next < path.size() && next + 1 == path.size();
        if (part == "..") {
            // C:\skins\..\img\a.png becomes C:\img\a.png. With no part left to remove, the dots
            // are dropped, so ..\a becomes a; ResolvePath therefore joins the folder first.
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = next + 1;
    }

    std::string out = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += sep;
        out += parts[i];
    }
    if (trailingSep && !parts.empty())
        out += sep;
    return out;
}

std::string ResolvePath(const std::string &folder, const std::string &name)
{
    if (!IsRelativePath(name))
        return name;
    std::string joined = folder;
    // A forward slash is added only when the folder has one and no backslash: skins/a gets a
    // slash, C:\a/b a backslash.
    if (!joined.empty() && !IsSeparator(joined.back()))
        joined += joined.find('/') != std::string::npos && joined.find('\\') == std::string::npos ? '/' : '\\';
    return CanonicalPath(joined + name);
}

} // namespace lqa
