/*
 * Fills a parameter block from the text values of a profile. The file type is read first because
 * it sets the defaults; each later key then replaces one value, and a missing key leaves the
 * default standing. Clamping comes last, so it sees the final mix of defaults and file values.
 */
#include "app/engine/model/ProfileValues.h"

#include <climits>
#include <cstdlib>

long ParseIniInt(const std::string& text)
{
    // strtoll itself stops at the 64-bit limits, so even a very long digit string ends at the
    // 32-bit limit: 3000000000 becomes 2147483647.
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    return static_cast<long>(value);
}

double ParseIniNumber(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

void ReadProfileValues(const ProfileLookup& lookup, CnvParams& p)
{
    // Shared by the lookups below and holding only the latest value, so each result must be used
    // before the next lookup.
    std::string text;
    const auto readInt = [&](const char* section, const char* key, long current) {
        return lookup(section, key, &text) ? ParseIniInt(text) : current;
    };
    // Reading the file-type text as a codec name would give mpeg4/aac for every type whose
    // codecs are named differently.
    const auto readCodec = [&](const char* section, int kind, int32_t current) {
        if (!lookup(section, "codec", &text) || text.find_first_not_of(" \t") == std::string::npos)
            return current;
        return CnvNameToId(kind, text.c_str());
    };

    ApplyFileTypeDefaults(p, CnvNameToId(CNV_NAME_FILE_TYPE, lookup(kProfileGeneral, "file type", &text)
                                                                 ? text.c_str()
                                                                 : ""));
    // Any number but 0 enables, so -1 does too, while text without digits reads as 0 and disables.
    p.videoEnabled = readInt(kProfileVideo, "enabled", p.videoEnabled) != 0;
    p.videoCodec = readCodec(kProfileVideo, CNV_NAME_VIDEO_CODEC, p.videoCodec);
    p.videoBitrate = readInt(kProfileVideo, "bitrate", p.videoBitrate);
    p.width = readInt(kProfileVideo, "width", p.width);
    p.height = readInt(kProfileVideo, "height", p.height);
    if (lookup(kProfileVideo, "fps", &text))
        p.frameRate = ParseIniNumber(text);

    // Counts read as signed values: a negative number must not wrap into a huge rate.
    p.audioEnabled = readInt(kProfileAudio, "enabled", p.audioEnabled) != 0;
    p.audioCodec = readCodec(kProfileAudio, CNV_NAME_AUDIO_CODEC, p.audioCodec);
    p.audioBitrate = readInt(kProfileAudio, "bitrate", p.audioBitrate);
    const long sampleRate = readInt(kProfileAudio, "samplerate", static_cast<long>(p.sampleRate));
    const long channels = readInt(kProfileAudio, "channel", static_cast<long>(p.channels));
    const long bits = readInt(kProfileAudio, "bps", static_cast<long>(p.bitsPerSample));
    // A count of -2 becomes 0 here; cast directly it would be 4294967294.
    p.sampleRate = sampleRate > 0 ? static_cast<uint32_t>(sampleRate) : 0;
    p.channels = channels > 0 ? static_cast<uint32_t>(channels) : 0;
    p.bitsPerSample = bits > 0 ? static_cast<uint32_t>(bits) : 0;

    ClampCnvParams(p);
}
