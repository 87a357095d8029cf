// The order of the profile box: the default profiles as their table lists them, then every
// other profile by name. The directory search hands files out in whatever order the file
// system keeps them, so the box must not follow it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct ProfileOrderEntry {
    std::string fileName;  // without folder, as the directory search gives it
    std::string name;      // the profile's own name
};

// Positions into `entries` in box order. A file whose name equals one of `defaultFiles`
// (case ignored; a leading backslash in the table is ignored too) takes that table position;
// the others follow, ordered by profile name without regard to case, then by name as
// written, then by file name, so two listings of one folder always give one order.
std::vector<size_t> OrderProfiles(const std::vector<ProfileOrderEntry>& entries,
                                  const std::vector<std::string>& defaultFiles);
