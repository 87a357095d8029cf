// The duration texts: any text parses to a finite number of seconds within the parser's
// limit, and any time formats.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/services/DurationText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const double seconds = ParseDuration(text.c_str());
    if (!std::isfinite(seconds) || std::fabs(seconds) > double(kParseDurationLimit))
        __builtin_trap();
    FormatSeconds(seconds);
    int64_t time = 0;
    std::memcpy(&time, data, size < sizeof time ? size : sizeof time);
    std::string out;
    FormatDuration(out, time);
    FormatSeconds(double(time));
    return 0;
}
