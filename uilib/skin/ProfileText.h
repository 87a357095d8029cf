// Text helpers of the description-file reader: whitespace, case-insensitive names, numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "uilib/skin/ProfileArena.h"

namespace lqa {

// Space, tab, CR and LF.
bool IsSpace(char c);
// ASCII case-insensitive equality of whole texts.
bool EqualsNoCase(const char *a, const char *b);
// ASCII case-insensitive search of `needle` inside `text`.
bool ContainsNoCase(const char *text, const char *needle);
// `stored` equals `query` trimmed of whitespace at both ends, case-insensitively.
bool TrimmedEquals(const char *stored, const char *query);
// Arena copy of [begin, end) trimmed of whitespace at both ends; null when the arena is dry.
char *CopyTrimmed(CProfileArena &arena, const char *begin, const char *end);
// A decimal integer as the C library reads one (leading whitespace and sign, then digits),
// held to the 32-bit range; 0 and no movement without digits. `cursor` may be null.
int32_t ReadInt(const char *text, const char **cursor);

} // namespace lqa
