// How a source text names its task kind, and the numbered output file names.
#include <gtest/gtest.h>

#include "app/engine/model/CnvTaskKind.h"

namespace {

struct KindCase {
    const char* source;
    CnvTaskKind kind;
};

const KindCase kKindCases[] = {
    {"D:\\VIDEO_TS", TaskKindDvd},
    {"d:\\video_ts", TaskKindDvd},
    {"E:\\Video_Ts\\VTS_01_1.VOB", TaskKindDvd},  // anywhere in the path
    {"My disc E:\\VIDEO_TS", TaskKindDvd},
    // Only a drive's own VIDEO_TS names a disc: a copy below other folders is a file.
    {"C:\\Discs\\Holiday\\VIDEO_TS", TaskKindFile},
    {"\\\\server\\VIDEO_TS", TaskKindFile},  // no drive colon before it
    {"C:VIDEO_TS", TaskKindFile},
    {"Capture Source", TaskKindCapture},
    {"capture source", TaskKindCapture},
    {"CAPTURE SOURCE", TaskKindCapture},
    {"Capture Source.avi", TaskKindFile},
    {" Capture Source", TaskKindFile},
    {"C:\\clips\\Capture Source", TaskKindFile},
    {"C:\\clips\\clip.avi", TaskKindFile},
    {"", TaskKindFile},
};

TEST(TaskKind, SourceTextNamesTheKind)
{
    for (const KindCase& c : kKindCases)
        EXPECT_EQ(c.kind, DetectTaskKind(c.source)) << c.source;
    EXPECT_EQ(TaskKindFile, DetectTaskKind(nullptr));
}

TEST(TaskKind, StatesAndKindsKeepTheirNumbers)
{
    EXPECT_EQ(0, TaskParsing);
    EXPECT_EQ(1, TaskReady);
    EXPECT_EQ(2, TaskConverting);
    EXPECT_EQ(3, TaskDone);
    EXPECT_EQ(4, TaskFailed);
    EXPECT_EQ(5, TaskParseFailed);
    EXPECT_EQ(0, TaskKindFile);
    EXPECT_EQ(1, TaskKindDvd);
    EXPECT_EQ(2, TaskKindCapture);
}

TEST(TaskKind, NumberedNamesFollowTheBaseName)
{
    EXPECT_EQ("clip.AVI", NumberedFileName("clip", 0, "AVI"));
    EXPECT_EQ("clip(1).AVI", NumberedFileName("clip", 1, "AVI"));
    EXPECT_EQ("clip(12).MP4", NumberedFileName("clip", 12, "MP4"));
    EXPECT_EQ("DVD_Title2_Chapter3(4294967295).WMV", NumberedFileName("DVD_Title2_Chapter3", 4294967295u, "WMV"));
}

}  // namespace
