/*
 * Converts between seconds and "hh:mm:ss" text. The FormatDuration forms scale 100-ns units to
 * seconds and end in FormatSeconds; ParseDuration goes the other way, cutting the text into up to
 * three parts for ReadPart and adding them up.
 */
#include "app/services/DurationText.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

// Truncation toward zero that stays defined for NaN and values beyond 64 bits.
int64_t TruncToInt64(double v)
{
    if (std::isnan(v))
        return 0;
    // 9.2e18 lies just below the 64-bit maximum, and converting a double beyond that range is
    // undefined.
    if (v >= 9.2e18)
        return INT64_C(9200000000000000000);
    if (v <= -9.2e18)
        return -INT64_C(9200000000000000000);
    return static_cast<int64_t>(v);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsSeparator(char c)
{
    return c == ' ' || c == ':';
}

// strtol-like: leading white space, optional sign, digits; saturates at the 32-bit range.
int64_t ReadPart(const char* p, const char* end)
{
    while (p < end && IsBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = (*p == '-');
        ++p;
    }
    int64_t value = 0;
    const int64_t limit = negative ? INT64_C(2147483648) : INT64_C(2147483647);
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Clamping after each digit keeps the next multiplication by ten far inside 64 bits,
        // however long the digit run is.
        if (value > limit)
            value = limit;
    }
    return negative ? -value : value;
}

} // namespace

std::string FormatSeconds(double s)
{
    // 3725 s gives 1 hour, then 62.08 - 60 = 2 minutes, then 3725 - 120 - 3600 = 5 seconds:
    // "01:02:05". For -65 the parts are 0, -1 and -5, giving "00:-01:-05".
    const int64_t hours = TruncToInt64(s / 3600.0);
    const int64_t minutes = TruncToInt64(s / 60.0 - 60.0 * static_cast<double>(hours));
    const int64_t seconds =
        TruncToInt64(s - 60.0 * static_cast<double>(minutes) - 3600.0 * static_cast<double>(hours));
    char text[80];
    std::snprintf(text, sizeof text, "%2.2" PRId64 ":%2.2" PRId64 ":%2.2" PRId64, hours, minutes, seconds);
    return text;
}

std::string FormatDuration(int64_t t)
{
    return FormatSeconds(static_cast<double>(t) / 10000000.0);
}

void FormatDuration(std::string& out, int64_t t)
{
    out = FormatDuration(t);
}

double ParseDuration(const char* text)
{
    if (!text)
        return 0.0;
    const char* begin = text;
    const char* end = text;
    while (*end)
        ++end;
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;

    int64_t parts[3] = {0, 0, 0};
    int count = 0;
    const char* p = begin;
    // Parts fill from the hours down, so "1:30" is 5400 seconds and not 90. A run of separators
    // counts as one, so "1::5" is 1 hour 5 minutes.
    while (count < 3) {
        while (p < end && IsSeparator(*p))
            ++p;
        if (p >= end)
            break;
        const char* tokenEnd = p;
        while (tokenEnd < end && !IsSeparator(*tokenEnd))
            ++tokenEnd;
        parts[count++] = ReadPart(p, tokenEnd);
        p = tokenEnd;
    }
    // The largest hours part gives 3600 * 2147483647, about 7.7e12, so the sum cannot overflow
    // before it is clamped.
    int64_t total = 3600 * parts[0] + 60 * parts[1] + parts[2];
    if (total > kParseDurationLimit)
        total = kParseDurationLimit;
    if (total < -kParseDurationLimit)
        total = -kParseDurationLimit;
    return static_cast<double>(total);
}
