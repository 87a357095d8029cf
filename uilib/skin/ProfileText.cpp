/*
 * Compares, trims and converts the short texts of a description file. The comparisons walk
 * zero-terminated strings in place and treat a null argument as no match; only CopyTrimmed takes
 * memory, from the arena passed to it. Letter case is folded one byte at a time by Lower.
 */
#include "uilib/skin/ProfileText.h"

#include <cctype>
#include <cstring>

namespace lqa {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

namespace {

char Lower(char c)
{
    return char(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

bool EqualsNoCase(const char *a, const char *b)
{
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b)
        if (Lower(*a) != Lower(*b))
            return false;
    // One text has ended here, so they are equal only if both have: "ab" against "abc" compares 0
    // with 'c' and fails.
    return *a == *b;
}

bool ContainsNoCase(const char *text, const char *needle)
{
    if (!text || !needle)
        return false;
    const size_t n = std::strlen(needle);
    for (; *text; ++text) {
        size_t i = 0;
        while (i < n && text[i] && Lower(text[i]) == Lower(needle[i]))
            ++i;
        if (i == n)
            return true;
    }
    // Reached with n == 0 only for an empty text; an empty needle matches at the first character
    // of any other.
    return n == 0;
}

bool TrimmedEquals(const char *stored, const char *query)
{
    if (!stored || !query)
        return false;
    while (IsSpace(*query))
        ++query;
    size_t length = std::strlen(query);
    while (length && IsSpace(query[length - 1]))
        --length;
    if (std::strlen(stored) != length)
        return false;
    // Only the query is trimmed, so a stored text with outer blanks matches no query.
    for (size_t i = 0; i < length; ++i)
        if (Lower(stored[i]) != Lower(query[i]))
            return false;
    return true;
}

char *CopyTrimmed(CProfileArena &arena, const char *begin, const char *end)
{
    while (begin < end && IsSpace(*begin))
        ++begin;
    while (end > begin && IsSpace(end[-1]))
        --end;
    return arena.CopyText(begin, size_t(end - begin));
}

int32_t ReadInt(const char *text, const char **cursor)
{
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        if (cursor)
            *cursor = text;
        return 0;
    }
    int64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        // Accumulation stops once the value exceeds 2147483648, which keeps it far inside 64 bits,
        // yet the loop goes on consuming digits so that the cursor ends after the whole number.
        // "99999999999" therefore returns INT32_MAX.
        if (value <= int64_t(INT32_MAX) + 1)
            value = value * 10 + (*p - '0');
    }
    if (cursor)
        *cursor = p;
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

} // namespace lqa
