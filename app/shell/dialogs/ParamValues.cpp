/*
 * Converts between the values of a CnvParams block and what a parameter list shows and accepts.
 * Text goes out through FormatSeconds and comes back through a trim, a length test and
 * ParseDuration, so start and duration differ only in what a text of the wrong length means.
 * Edited numbers pass through ClampCnvParams on a copy of the block before one field is taken
 * over. Nothing is kept between calls; the only shared data is the constant description table.
 */
#include "app/shell/dialogs/ParamValues.h"

#include <cmath>

#include "app/services/DurationText.h"

namespace {

// Null and all-blank texts both come out empty. Only the space character is cut, so a tab still
// counts towards the length the callers test.
std::string Trimmed(const char* text)
{
    std::string s = text ? text : "";
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    const size_t last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

// ParseDuration of an eight-character text, truncated and held to 0..whole source.
uint32_t ParseEightCharacters(const std::string& text)
{
    const double seconds = std::trunc(ParseDuration(text.c_str()));
    // Written as a negated comparison so that a NaN also ends as 0, along with zero and negative
    // results.
    if (!(seconds > 0.0))
        return 0;
    // The limit is tested while the value is still a double, because converting one too large for
    // uint32_t is undefined.
    if (seconds >= static_cast<double>(kCnvWholeSource))
        return kCnvWholeSource;
    return static_cast<uint32_t>(seconds);
}

constexpr size_t kTimeTextLength = 8;  // "hh:mm:ss"

struct Description {
    int id;
    const char* text;
};

// The ids repeat the ParamItemId numbers and must change with them. The texts are HTML fragments,
// hence the <br> in some.
const Description kDescriptions[] = {
    {102, "Output file type"},
    {103, "Convert start time (HH:MM:SS)"},
    {104, "Convert duration (HH:MM:SS) <br>FULL means convert whole video"},
    {106, "Video codec"},
    {107, "Output video bitrate (bps)"},
    {108, "Output video width <br>(0 - same with source)"},
    {109, "Output video height <br>(0 - same with source)"},
    {110, "Output video FPS <br>(0 - same with source)"},
    {112, "Audio codec"},
    {113, "Output audio bitrate (bps)"},
    {114, "Output audio sample rate (Hz)<br>(0 - same with source)"},
    {115, "Output audio channel <br>(0 - same with source)"},
    {117, "Audio time shift (ms)"},
    {118, "Include audio in output file?"},
};

// Converting a negative int straight to unsigned would wrap, -1 becoming 4294967295, and the clamp
// would then see a huge value instead of 0.
uint32_t NotNegative(int value)
{
    return value > 0 ? static_cast<uint32_t>(value) : 0u;
}

}  // namespace

std::string ParamStartText(uint32_t seconds)
{
    return FormatSeconds(static_cast<double>(seconds));
}

std::string ParamDurationText(uint32_t seconds)
{
    if (seconds >= kCnvWholeSource)
        return "FULL";
    return FormatSeconds(static_cast<double>(seconds));
}

uint32_t ParseParamStart(const char* text)
{
    const std::string s = Trimmed(text);
    return s.size() == kTimeTextLength ? ParseEightCharacters(s) : 0u;
}

uint32_t ParseParamDuration(const char* text)
{
    const std::string s = Trimmed(text);
    // A short entry such as "1:30" has four characters, so it selects the whole source here, while
    // ParseParamStart turns the same text into 0.
    if (s.size() != kTimeTextLength || s == "FULL")
        return kCnvWholeSource;
    return ParseEightCharacters(s);
}

bool StoreParamInt(CnvParams& params, int id, int value)
{
    // The edited field goes through the block's own range rules on a copy, and only that
    // field comes back: the other fields stay as they were.
    CnvParams held = params;
    switch (id) {
    case 107:
        held.videoBitrate = value;
        ClampCnvParams(held);
        params.videoBitrate = held.videoBitrate;
        return true;
    case 108:
        held.width = value;
        ClampCnvParams(held);
        params.width = held.width;
        return true;
    case 109:
        held.height = value;
        ClampCnvParams(held);
        params.height = held.height;
        return true;
    case 113:
        held.audioBitrate = value;
        ClampCnvParams(held);
        params.audioBitrate = held.audioBitrate;
        return true;
    case 114:
        held.sampleRate = NotNegative(value);
        ClampCnvParams(held);
        params.sampleRate = held.sampleRate;
        return true;
    case 115:
        held.channels = NotNegative(value);
        ClampCnvParams(held);
        params.channels = held.channels;
        return true;
    case 117:
        held.timeShift = value;
        ClampCnvParams(held);
        params.timeShift = held.timeShift;
        return true;
    default:
        return false;
    }
}

// Works on a copy as StoreParamInt does, but takes a double so that a fractional rate is not cut
// to a whole number.
void StoreParamFrameRate(CnvParams& params, double value)
{
    CnvParams held = params;
    held.frameRate = value;
    ClampCnvParams(held);
    params.frameRate = held.frameRate;
}

// The result points to a string literal, so it stays valid and must not be freed.
const char* ParamDescription(int id)
{
    for (const Description& d : kDescriptions)
        if (d.id == id)
            return d.text;
    return nullptr;
}

// A null name counts as empty: an id without a description then shows just " information" after an
// empty bold part.
std::string ParamHelpText(int id, const char* name)
{
    std::string text = "<font color=\"darkblue\" face=\"Tahoma\" size=\"10pt\"><b>";
    text += name ? name : "";
    text += "</b><br>";
    if (const char* description = ParamDescription(id)) {
        text += description;
    } else {
        text += name ? name : "";
        text += " information";
    }
    text += "</font>";
    return text;
}
