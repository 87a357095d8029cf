// File-name arithmetic of description files, with Windows rules ("\" and "/" separate,
// "C:" and a leading separator make a name absolute). No file system access.
#pragma once

#include <string>

namespace lqa {

bool IsRelativePath(const std::string &path);
// The folder part of a path including its last separator ("" without one).
std::string FolderOf(const std::string &path);
// Removes "." and ".." parts; ".." never climbs above the root. Parts are joined with the
// first separator the path uses ("\" when it has none).
std::string CanonicalPath(const std::string &path);
// `name` resolved against `folder` and canonicalised when relative, else `name` unchanged.
std::string ResolvePath(const std::string &folder, const std::string &name);

} // namespace lqa
