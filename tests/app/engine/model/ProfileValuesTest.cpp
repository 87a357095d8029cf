// A profile file's values as the profile reader takes them, from key texts to the clamped
// parameter block, and on to the resizer's settings.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "app/engine/model/CnvRules.h"
#include "app/engine/model/ProfileValues.h"

namespace {

using Keys = std::map<std::pair<std::string, std::string>, std::string>;

CnvParams Read(const Keys& keys)
{
    CnvParams p;
    InitCnvParams(p);
    ReadProfileValues(
        [&keys](const char* section, const char* key, std::string* text) {
            const auto found = keys.find({section, key});
            if (found == keys.end())
                return false;
            *text = found->second;
            return true;
        },
        p);
    return p;
}

TEST(ProfileValues, KeysOverTheFileTypesDefaults)
{
    const CnvParams p = Read({{{"Gernal", "file type"}, "AVI"},
                              {{"Video", "width"}, "  352 pixels"},
                              {{"Video", "fps"}, "12.5"},
                              {{"Audio", "codec"}, "   "},
                              {{"Audio", "channel"}, "-2"}});
    CnvParams defaults;
    ApplyFileTypeDefaults(defaults, CNV_FILE_AVI);
    EXPECT_EQ(CNV_FILE_AVI, p.fileType);
    EXPECT_EQ(352, p.width);
    EXPECT_EQ(defaults.height, p.height);
    EXPECT_EQ(12.5, p.frameRate);
    EXPECT_EQ(defaults.audioCodec, p.audioCodec) << "a blank codec keeps the type's";
    EXPECT_EQ(0u, p.channels) << "a negative count does not wrap";
}

TEST(ProfileValues, IntegersSaturateAndStopAtTheFirstOtherCharacter)
{
    EXPECT_EQ(2147483647L, ParseIniInt("99999999999999999999"));
    EXPECT_EQ(-2147483647L - 1, ParseIniInt("-99999999999"));
    EXPECT_EQ(-12, ParseIniInt(" -12abc"));
    EXPECT_EQ(0, ParseIniInt("abc"));
    EXPECT_EQ(0.0, ParseIniNumber("fast"));
}

TEST(ProfileValues, FrameRateTooSlowForItsFrameTimeIsRaisedToTheSlowestKept)
{
    // One frame in 1000 s is 10^10 units of 100 ns, past the resizer's 32-bit frame time.
    const CnvParams p = Read({{{"Gernal", "file type"}, "AVI"}, {{"Video", "fps"}, "0.001"}});
    EXPECT_EQ(CnvLimits::kMinFrameRate, p.frameRate);
    ResizeSettings s = {};
    FillResizeSettings(s, p, false);
    EXPECT_EQ(1000000000u, s.avgTimePerFrame);  // 100 s, hand-worked from 0.01 frames a second
}

}  // namespace
