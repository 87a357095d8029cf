/*
 * Turns the text of a description value into colours, gradients, integer lists and style bits. The
 * parsers move a pointer through the text: ParseColor reports where it stopped, NextItem steps
 * over the ";", and the next part is read from there. No error is reported; parts that are absent
 * give zeros or leave what the caller preset. The text must not be null, since it is read without
 * a check.
 */
#include "uilib/skin/SkinValues.h"

#include <cctype>
#include <cstring>

#include "uilib/skin/ProfileText.h"

namespace {

// The -1 also covers the terminating zero, so a loop over digits stops at the end of the text.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

const char *SkipSpaces(const char *p)
{
    while (*p == ' ')
        ++p;
    return p;
}

const char *SkipSpacesAndCommas(const char *p)
{
    while (*p == ' ' || *p == ',')
        ++p;
    return p;
}

// ";" followed by more text: moves behind the ";" and the spaces after it.
bool NextItem(const char *&p)
{
    // Leading spaces are skipped even when the answer is false. A ";" with nothing behind it is
    // not consumed.
    p = SkipSpaces(p);
    if (*p != ';')
        return false;
    const char *q = SkipSpaces(p + 1);
    if (!*q)
        return false;
    p = q;
    return true;
}

} // namespace

LQACOLOR ParseColor(const char *text, const char **cursor)
{
    const char *p = text;
    LQACOLOR color = 0;
    if (*p == '#') {
        ++p;
        int digits = 0;
        // The whole run of digits is counted first, so the cursor ends up behind it even when only
        // part of it is used.
        while (HexDigit(p[digits]) >= 0)
            ++digits;
        // Six or seven digits use the first six as the colour; from eight on, the first two are
        // alpha.
        if (digits >= 6) {
            uint32_t alpha = 0;
            const char *rgb = p;
            if (digits >= 8) {
                alpha = uint32_t(HexDigit(p[0]) << 4 | HexDigit(p[1]));
                rgb = p + 2;
            }
            uint32_t channel[3];
            for (int i = 0; i < 3; ++i)
                channel[i] = uint32_t(HexDigit(rgb[2 * i]) << 4 | HexDigit(rgb[2 * i + 1]));
            // Red goes into the lowest byte, as in a COLORREF: "#80FF4000" becomes 0x800040FF.
            color = channel[0] | channel[1] << 8 | channel[2] << 16 | alpha << 24;
        }
        p += digits;
    } else {
        uint32_t channel[3];
        for (int i = 0; i < 3; ++i) {
            if (i)
                p = SkipSpacesAndCommas(p);
            // Only the low byte is kept, so a component of 300 becomes 44 and is not limited to
            // 255.
            channel[i] = uint32_t(lqa::ReadInt(p, &p)) & 0xFF;
        }
        color = channel[0] | channel[1] << 8 | channel[2] << 16;
    }
    if (cursor)
        *cursor = p;
    return color;
}

namespace lqa {

void ParseColorPair(const char *text, LQACOLOR pair[2])
{
    const char *p = text;
    pair[0] = pair[1] = ParseColor(p, &p);
    if (NextItem(p))
        pair[1] = ParseColor(p, &p);
}

void ParseGradient(const char *text, GRADIENT *g)
{
    const char *p = text;
    // The preset end colour is overwritten as well, so a lone colour gives a plain fill. The
    // middle colours and positions keep their presets until their own parts are read.
    g->start = g->end = ParseColor(p, &p);
    // Each part is read only when the one before it was there; an "H" counts behind any
    // part but a lone first colour.
    if (!NextItem(p))
        return;
    g->end = ParseColor(p, &p);
    if (NextItem(p)) {
        g->middle1 = ParseColor(p, &p);
        p = SkipSpaces(p);
        if (*p == '[') {
            g->middle1Pos = ReadInt(SkipSpaces(p + 1), &p);
            // The bracket must follow the number directly; otherwise NextItem finds no ";" and the
            // second middle colour is not read.
            if (*p == ']')
                ++p;
            if (NextItem(p)) {
                g->middle2 = ParseColor(p, &p);
                p = SkipSpaces(p);
                if (*p == '[')
                    g->middle2Pos = ReadInt(SkipSpaces(p + 1), &p);
            }
        }
    }
    p = SkipSpaces(p);
    if (*p == 'H' || *p == 'h')
        g->horizontal = 1;
}

void ParseIntList(const char *text, int32_t *values, int count)
{
    const char *p = text;
    for (int i = 0; i < count; ++i) {
        // A run of separators counts as one, so "10,,20" gives 10 and 20 with no zero between
        // them.
        p = SkipSpacesAndCommas(p);
        values[i] = ReadInt(p, &p);
    }
}

// Words outside the table are ignored. The text is copied because tokens are cut out in place;
// anything past 255 characters is dropped.
uint32_t ParseFontStyle(const char *text)
{
    char buffer[256];
    std::strncpy(buffer, text, sizeof buffer - 1);
    // strncpy writes no terminator when the text fills the space.
    buffer[sizeof buffer - 1] = '\0';
    static const struct {
        const char *word;
        uint32_t bit;
    } kWords[] = {{"bold", kLqaFontBold}, {"italic", kLqaFontItalic},
                  {"underline", kLqaFontUnderline}, {"antialias", kLqaFontAntialias}};
    uint32_t style = 0;
    const char *separators = "+,|& ";
    for (char *token = buffer; *token;) {
        const size_t length = std::strcspn(token, separators);
        const char saved = token[length];
        token[length] = '\0';
        for (const auto &w : kWords)
            if (EqualsNoCase(token, w.word))
                style |= w.bit;
        // The separator has to be put back before strspn looks for it, or the loop would end after
        // the first word. A leading separator gives an empty token, which matches no word.
        token[length] = saved;
        token += length;
        token += std::strspn(token, separators);
    }
    return style;
}

} // namespace lqa
