// The value syntax shared by every description file: colours, colour pairs, gradients,
// integer lists and font styles.
#pragma once

#include <cstdint>

#include "uilib/include/LacqueraTypes.h"

// One colour at `text`: "#RRGGBB", "#AARRGGBB" (fewer than six digits read as black) or three
// decimal components "r, g, b". `cursor` (may be null) is left behind the colour.
LQACOLOR ParseColor(const char *text, const char **cursor);

namespace lqa {

// "c1; c2" into pair[0], pair[1]; a lone colour fills both.
void ParseColorPair(const char *text, LQACOLOR pair[2]);
// "c1; c2; c3 [p3]; c4 [p4] H" over a record the caller preset with its defaults.
void ParseGradient(const char *text, GRADIENT *gradient);
// Up to `count` decimal integers separated by runs of spaces and commas; missing ones are 0.
void ParseIntList(const char *text, int32_t *values, int count);
// Tokens "bold", "italic", "underline", "antialias" separated by "+", ",", "|", "&" or space.
uint32_t ParseFontStyle(const char *text);

} // namespace lqa
