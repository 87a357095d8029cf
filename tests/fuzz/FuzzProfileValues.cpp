// A profile file's text through the profile reader and on to everything a conversion derives
// from it: the resizer's settings, the filters' ranges and the progress.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "app/engine/model/CnvRules.h"
#include "app/engine/model/ProfileValues.h"

namespace {

// "[Section]" lines and "key=value" lines, as the platform's INI reader splits them (blanks
// around names and values dropped, the first of a repeated key kept).
std::map<std::pair<std::string, std::string>, std::string> SplitIni(const std::string &text)
{
    const auto trim = [](std::string s) {
        const size_t first = s.find_first_not_of(" \t\r");
        const size_t last = s.find_last_not_of(" \t\r");
        return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
    };
    std::map<std::pair<std::string, std::string>, std::string> keys;
    std::string section;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = trim(text.substr(at, end - at));
        at = end + 1;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            keys.emplace(std::make_pair(section, trim(line.substr(0, eq))), trim(line.substr(eq + 1)));
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto keys = SplitIni(std::string(reinterpret_cast<const char *>(data), size));
    CnvParams p;
    InitCnvParams(p);
    ReadProfileValues(
        [&keys](const char *section, const char *key, std::string *text) {
            const auto found = keys.find({section, key});
            if (found == keys.end())
                return false;
            *text = found->second;
            return true;
        },
        p);
    ResizeSettings s = {};
    FillResizeSettings(s, p, false);
    for (bool seekFailed : {false, true}) {
        const FilterRanges ranges = ComputeFilterRanges(p, seekFailed);
        if (ranges.videoStop < ranges.videoStart || ranges.audioStop < ranges.audioStart)
            __builtin_trap();
    }
    const ProgressRange range = ComputeProgressRange(p, int64_t(p.videoBitrate) * 10000);
    const int percent = ProgressPercent(int64_t(p.audioBitrate) * 10000, range);
    if (percent < 0 || percent > 100)
        __builtin_trap();
    return 0;
}
