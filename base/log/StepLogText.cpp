#include "base/log/StepLogText.h"

#include <cstdio>
#include <cstring>

namespace {

const char kAnonymous[] = "{anonymous}::";

} // namespace

size_t ShortFunctionName(const char* compilerName, char* out, size_t capacity)
{
    if (!out || capacity == 0)
        return 0;
    out[0] = '\0';
    if (!compilerName)
        return 0;
    // The name ends at the parameter list; the return type and specifiers end at the last
    // space before it. Template arguments with spaces never precede the name in our code.
    const char* paren = std::strchr(compilerName, '(');
    const char* end = paren ? paren : compilerName + std::strlen(compilerName);
    const char* begin = end;
    while (begin > compilerName && begin[-1] != ' ')
        --begin;
    size_t length = 0;
    while (begin < end && length + 1 < capacity) {
        if (static_cast<size_t>(end - begin) >= sizeof kAnonymous - 1 &&
            std::memcmp(begin, kAnonymous, sizeof kAnonymous - 1) == 0) {
            begin += sizeof kAnonymous - 1;
            continue;
        }
        out[length++] = *begin++;
    }
    out[length] = '\0';
    return length;
}

size_t FormatFailedStep(char* out, size_t capacity, const char* function, const char* callText, unsigned code)
{
    if (!out || capacity == 0)
        return 0;
    char name[128];
    ShortFunctionName(function, name, sizeof name);
    const int n = std::snprintf(out, capacity, "\n%s [ %s ] - Failed: 0x%08X", name, callText ? callText : "", code);
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(n) < capacity ? static_cast<size_t>(n) : capacity - 1;
}
