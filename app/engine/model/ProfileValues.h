// A profile file's values read into a parameter block, and the value texts of an INI file as
// numbers. Portable: the file itself is reached through a lookup the caller gives.
#pragma once

#include <functional>
#include <string>

#include "app/engine/model/CnvParams.h"

// The sections of a profile file.
constexpr char kProfileGeneral[] = "Gernal";  // the files' own spelling
constexpr char kProfileVideo[] = "Video";
constexpr char kProfileAudio[] = "Audio";

// The text of a key; false when the section has no such key.
using ProfileLookup = std::function<bool(const char* section, const char* key, std::string* text)>;

// Decimal integer: leading blanks, sign, digits up to the first other character (none give
// 0), saturated to the 32-bit range.
long ParseIniInt(const std::string& text);
// Decimal number; text that is no number gives 0.
double ParseIniNumber(const std::string& text);

// The file type's defaults, then every key the file has ("file type"; video and audio
// "enabled", "codec", "bitrate"; "width", "height", "fps"; "samplerate", "channel", "bps"),
// then ClampCnvParams. A missing or blank codec keeps the type's default codec.
void ReadProfileValues(const ProfileLookup& lookup, CnvParams& params);
