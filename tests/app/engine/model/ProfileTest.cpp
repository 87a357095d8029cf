// Profiles and profile files in the private prefix's data folder, with the machine keys
// redirected to a scratch key.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/engine/model/CnvProfile.h"
#include "app/services/AppPaths.h"
#include "app/services/RegistryStore.h"
#include "tests/app/services/ScratchRegistry.h"

namespace {

// Exercises profile files on disk: the list creates its default files on a first run and loads
// them, and single profiles are loaded, saved and reloaded with good, broken and missing content.
// The fixture removes the data folder before a test starts, so a test first has to create the
// folders it writes into. File helpers write exact bytes and read lines back, which lets the tests
// check the stored text apart from the loaded parameters. The isPAL option also steers loading, so
// the fixture sets it to 0 before and after a test.
void DeleteTree(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    // A missing folder yields no search handle; the removal below then fails without effect, so
    // the function can be called whether or not the tree exists.
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // The listing includes the folder itself and its parent. Following them would recurse
            // without end or delete outside the tree.
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &found));
        // An open search handle can keep the folder in use, so it is closed before
        // RemoveDirectoryA, which also needs the folder to be empty by then.
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

// A folder of that name counts as not existing, since callers ask about profile files.
bool FileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void WriteText(const std::string& path, const std::string& text)
{
    // Binary mode writes the "\r\n" in the test texts as it stands; text mode would turn it into
    // "\r\r\n". The stream creates no folders, so the parent must already exist.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The non-empty lines of a file, line ends stripped.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // Binary reading leaves the carriage return on the line. Trailing spaces go too, so a line
        // of spaces counts as empty, and the indices used by the tests count only lines with
        // content.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

class Profiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so nothing is written to the
        // option store or deleted when the scratch key could not be set up.
        ASSERT_TRUE(m_hklm.Ok());
        GetOptionStore()->SetDWORD("isPAL", 0);
        // A first run: not even the data folder exists.
        DeleteTree(MakeDataPath(nullptr));
        // These two checks confirm that the deletion worked; leftover profiles would keep LoadAll
        // from writing the defaults.
        ASSERT_FALSE(FileExists(MakeDataPath("\\profiles\\AVI_General.cpf")));
        ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(MakeDataPath(nullptr).c_str()));
    }
    void TearDown() override { GetOptionStore()->SetDWORD("isPAL", 0); }

    // Writes a profile file outside the profiles folder and returns its full path for Load. The
    // folder is created on each call because SetUp has removed the whole data folder.
    std::string MakeScratchProfile(const std::string& file, const std::string& text)
    {
        const std::string folder = MakeDataPath("\\scratch");
        CreateFolderTree(folder);
        const std::string path = folder + "\\" + file;
        WriteText(path, text);
        return path;
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so both writes of
    // isPAL happen during its lifetime.
    CScratchHklm m_hklm{"engine_profiles"};
};

struct DefaultRow {
    const char* file;
    const char* name;
    int32_t type;
    int32_t videoCodec, videoBitrate, audioCodec, audioBitrate;
    bool video;
};

// The expected state after a default has been written and read back, which can differ from the
// type's raw defaults. The rows with video false still carry video codec 4 and its bitrate:
// switching video off does not clear its settings.
const DefaultRow kDefaults[] = {
    {"AVI_General.cpf", "General AVI", 1, 4, 512000, 3, 128000, true},
    {"MPG_General.cpf", "General MPEG-1", 2, 2, 1150000, 4, 224000, true},
    {"VCD.cpf", "VCD File", 3, 2, 1150000, 4, 224000, true},
    {"MP2_General.cpf", "General MPEG-2", 4, 3, 6000000, 6, 448000, true},
    {"DVD.cpf", "DVD File", 5, 3, 6000000, 6, 448000, true},
    {"MP4_General.cpf", "General MP4", 6, 4, 1200000, 5, 128000, true},
    {"3GP_General.cpf", "General 3GP", 7, 5, 120000, 7, 48000, true},
    {"3G2_General.cpf", "General 3G2", 8, 4, 120000, 5, 48000, true},
    {"ASF_General.cpf", "General ASF", 10, 8, 5120000, 9, 96000, true},
    {"WMV_General.cpf", "General WMV", 9, 8, 5120000, 9, 96000, true},
    {"FLV.cpf", "Flash Video", 11, 6, 2000000, 3, 32000, true},
    {"SWF.cpf", "Flash File", 12, 6, 2000000, 3, 32000, true},
    {"MKV.cpf", "MKV File", 13, 4, 512000, 3, 128000, true},
    // The WAV default audio codec 0 has no text: it is written "aac" and reads back as 5.
    {"WMA_General.cpf", "General WMA", 17, 4, 512000, 9, 96000, false},
    {"WAV_General.cpf", "General WAV", 16, 4, 512000, 5, 96000, false},
    {"MP3_General.cpf", "General MP3", 18, 4, 512000, 3, 128000, false},
    {"M4A_General.cpf", "General M4A", 19, 4, 1200000, 5, 128000, false},
};

TEST_F(Profiles, FirstRunWithoutDataFolderWritesAndLoadsTheSeventeenDefaults)
{
    CCnvProfileList list;
    // With no profile present, LoadAll writes the default files and then loads them, creating the
    // missing folders on the way.
    list.LoadAll();

    ASSERT_EQ(17u, list.GetCount());
    // A set drops duplicates, so 17 entries prove the names distinct, which the lookups by name
    // below rely on.
    std::set<std::string> names;
    for (const auto& profile : list)
        names.insert(profile->GetName());
    EXPECT_EQ(17u, names.size());

    for (const DefaultRow& row : kDefaults) {
        SCOPED_TRACE(row.name);
        const std::string path = MakeDataPath("\\profiles\\") + row.file;
        EXPECT_TRUE(FileExists(path));
        const CCnvProfile* profile = list.FindByName(row.name);
        // Must be fatal, because the pointer is dereferenced right after.
        ASSERT_NE(nullptr, profile);
        EXPECT_EQ(path, profile->GetPath());
        const CnvParams& p = profile->Params();
        EXPECT_EQ(row.type, p.fileType);
        EXPECT_EQ(row.videoCodec, p.videoCodec);
        EXPECT_EQ(row.videoBitrate, p.videoBitrate);
        EXPECT_EQ(row.audioCodec, p.audioCodec);
        EXPECT_EQ(row.audioBitrate, p.audioBitrate);
        EXPECT_EQ(row.video ? 1 : 0, p.videoEnabled);
        EXPECT_EQ(1, p.audioEnabled);
        EXPECT_EQ(360000u, p.duration);
    }

    // The name rule sets VCD and DVD size and rate at load (isPAL 0); 3GP keeps its row.
    EXPECT_EQ(240, list.FindByName("VCD File")->Params().height);
    EXPECT_DOUBLE_EQ(29.97, list.FindByName("VCD File")->Params().frameRate);
    EXPECT_EQ(480, list.FindByName("DVD File")->Params().height);
    const CnvParams& g3 = list.FindByName("General 3GP")->Params();
    EXPECT_EQ(176, g3.width);
    EXPECT_EQ(144, g3.height);
    EXPECT_DOUBLE_EQ(15.0, g3.frameRate);
    EXPECT_EQ(8000u, g3.sampleRate);
    EXPECT_EQ(1u, g3.channels);
    EXPECT_EQ(16u, g3.bitsPerSample);
}

TEST_F(Profiles, DefaultFileHoldsItsKeysInTheFixedOrder)
{
    CCnvProfileList().CreateDefaultProfiles();
    // The section header is spelled "[Gernal]" in the files, and the hand-written profiles in
    // these tests use the same text. Correcting it on one side would leave existing files unread.
    const std::vector<std::string> expected = {
        "[Gernal]",        "file type=AVI", "name=General AVI", "[Video]",      "enabled=1",
        "codec=mpeg4",     "bitrate=512000", "width=0",         "height=0",     "fps=0.00",
        "[Audio]",         "enabled=1",     "codec=mp3",        "bitrate=128000", "samplerate=0",
        "channel=0",       "bps=0"};
    EXPECT_EQ(expected, ReadLines(MakeDataPath("\\profiles\\AVI_General.cpf")));

    const std::vector<std::string> wav = ReadLines(MakeDataPath("\\profiles\\WAV_General.cpf"));
    ASSERT_EQ(17u, wav.size());
    // The positions follow the list above: 4 is the video enabled line, 9 the fps line and 12 the
    // audio codec line. The fps value is written with two decimals.
    EXPECT_EQ("enabled=0", wav[4]);
    EXPECT_EQ("codec=aac", wav[12]);
    const std::vector<std::string> flv = ReadLines(MakeDataPath("\\profiles\\FLV.cpf"));
    ASSERT_EQ(17u, flv.size());
    EXPECT_EQ("fps=15.00", flv[9]);
}

// One .cpf file is enough to keep the defaults from being written, and files with another
// extension are ignored. An index past the end gives nullptr.
TEST_F(Profiles, ExistingProfilesAreLoadedWithoutWritingDefaults)
{
    CreateFolderTree(MakeDataPath("\\profiles"));
    WriteText(MakeDataPath("\\profiles\\mine.cpf"), "[Gernal]\r\nfile type=AVI\r\nname=Mine\r\n");
    WriteText(MakeDataPath("\\profiles\\other.txt"), "[Gernal]\r\nname=Not a profile\r\n");
    CCnvProfileList list;
    list.LoadAll();
    ASSERT_EQ(1u, list.GetCount());
    EXPECT_EQ("Mine", list.GetAt(0)->GetName());
    EXPECT_EQ(nullptr, list.GetAt(1));
    EXPECT_FALSE(FileExists(MakeDataPath("\\profiles\\AVI_General.cpf")));

    // A second load starts from an empty list.
    list.LoadAll();
    EXPECT_EQ(1u, list.GetCount());
}

struct TypeOnlyCase {
    const char* typeText;
    int32_t type, videoCodec, videoBitrate, audioCodec, audioBitrate;
};

// Profiles supplies the folder and option setup, and WithParamInterface adds GetParam without
// bringing in a second Test base.
class TypeOnlyProfile : public Profiles, public ::testing::WithParamInterface<TypeOnlyCase> {};

// A file that gives only its type takes the other values from that type's defaults, and without a
// name key the profile is named after the file: Only.cpf becomes "Only".
TEST_P(TypeOnlyProfile, LoadsAsTheTypesDefaults)
{
    const TypeOnlyCase& c = GetParam();
    const std::string path = MakeScratchProfile("Only.cpf", std::string("[Gernal]\r\nfile type=") + c.typeText + "\r\n");
    CCnvProfile profile;
    ASSERT_TRUE(profile.Load(path.c_str()));
    EXPECT_EQ("Only", profile.GetName());
    EXPECT_EQ(c.type, profile.Params().fileType);
    EXPECT_EQ(c.videoCodec, profile.Params().videoCodec);
    EXPECT_EQ(c.videoBitrate, profile.Params().videoBitrate);
    EXPECT_EQ(c.audioCodec, profile.Params().audioCodec);
    EXPECT_EQ(c.audioBitrate, profile.Params().audioBitrate);
}

// WAV keeps audio codec 0 here because no codec line is read, while the written default file comes
// back as 5. "mov" is no known name, so it becomes type 6 and takes that type's bitrates 1200000
// and 128000, not the general 512000 and 96000.
INSTANTIATE_TEST_SUITE_P(Table, TypeOnlyProfile,
                         ::testing::Values(TypeOnlyCase{"WMV", 9, 8, 5120000, 9, 96000},
                                           TypeOnlyCase{"MP3", 18, 4, 512000, 3, 128000},
                                           TypeOnlyCase{"WAV", 16, 4, 512000, 0, 96000},
                                           TypeOnlyCase{"MPEG-2", 4, 3, 6000000, 6, 448000},
                                           TypeOnlyCase{"3gp", 7, 5, 120000, 7, 48000},
                                           TypeOnlyCase{"mov", 6, 4, 1200000, 5, 128000}));

// The profile's name decides, with case, and not its type: "vcd lower" is of type VCD yet keeps
// its own height 999 and rate 10. For "VCD File" the values 999 and 10 in the file are overridden,
// while the width 352 stays.
TEST_F(Profiles, VcdAndDvdNamesFollowIsPal)
{
    const std::string vcd = MakeScratchProfile(
        "v.cpf", "[Gernal]\r\nfile type=VCD\r\nname=VCD File\r\n[Video]\r\nwidth=352\r\nheight=999\r\nfps=10\r\n");
    const std::string dvd = MakeScratchProfile("d.cpf", "[Gernal]\r\nfile type=DVD\r\nname=DVD mine\r\n");
    const std::string lower = MakeScratchProfile(
        "l.cpf", "[Gernal]\r\nfile type=VCD\r\nname=vcd lower\r\n[Video]\r\nheight=999\r\nfps=10\r\n");

    struct Expect {
        DWORD pal;
        int vcdHeight, dvdHeight;
        double rate;
    };
    // Going back to 0 in the third round shows that isPAL is read at each load and not remembered
    // from an earlier one.
    for (const Expect& e : {Expect{0, 240, 480, 29.97}, Expect{1, 288, 576, 25.0}, Expect{0, 240, 480, 29.97}}) {
        SCOPED_TRACE(e.pal);
        GetOptionStore()->SetDWORD("isPAL", e.pal);
        CCnvProfile p, d, l;
        ASSERT_TRUE(p.Load(vcd.c_str()));
        ASSERT_TRUE(d.Load(dvd.c_str()));
        ASSERT_TRUE(l.Load(lower.c_str()));
        EXPECT_EQ(352, p.Params().width);
        EXPECT_EQ(e.vcdHeight, p.Params().height);
        EXPECT_DOUBLE_EQ(e.rate, p.Params().frameRate);
        EXPECT_EQ(e.dvdHeight, d.Params().height);
        EXPECT_DOUBLE_EQ(e.rate, d.Params().frameRate);
        EXPECT_EQ(999, l.Params().height);
        EXPECT_DOUBLE_EQ(10.0, l.Params().frameRate);
    }
}

// Bad values do not fail the load. A number too large goes to the upper bound, text that is no
// number reads as 0, and "12x" reads as its leading 12. The channel value -2 ends at 0, so it is
// taken as negative; wrapped to unsigned it would have ended at the upper bound 8. The name is cut
// to 1023 characters, and the blank codec gives the fallback 5.
TEST_F(Profiles, BrokenValuesLoadClampedWithoutCrashing)
{
    const std::string longName(3000, 'N');
    const std::string path = MakeScratchProfile(
        "broken.cpf",
        "garbage line without section\r\n"
        "[Video]\r\nwidth=99999999999999999999\r\nheight=-480\r\nfps=abc\r\nbitrate=-1\r\nenabled=banana\r\n"
        "[Audio]\r\nsamplerate=4294967295\r\nchannel=-2\r\nbps=1000\r\ncodec=   \r\nbitrate=12x\r\n"
        "[Gernal]\r\nname=" + longName + "\r\n");
    CCnvProfile profile;
    ASSERT_TRUE(profile.Load(path.c_str()));
    const CnvParams& p = profile.Params();
    EXPECT_EQ(1023u, profile.GetName().size());
    EXPECT_EQ(6, p.fileType);
    EXPECT_EQ(4096, p.width);
    EXPECT_EQ(0, p.height);
    EXPECT_EQ(0.0, p.frameRate);
    EXPECT_EQ(0, p.videoBitrate);
    EXPECT_EQ(0, p.videoEnabled);
    EXPECT_EQ(192000u, p.sampleRate);
    EXPECT_EQ(0u, p.channels);
    EXPECT_EQ(32u, p.bitsPerSample);
    EXPECT_EQ(5, p.audioCodec);
    EXPECT_EQ(12, p.audioBitrate);
    EXPECT_EQ(4, p.videoCodec);

    // Bytes that are no text at all.
    std::string junk;
    // 97 is odd, so the sequence runs through all 256 byte values before it repeats, 16 times in
    // 4096 bytes; zero bytes and line ends are among them.
    for (int i = 0; i < 4096; ++i)
        junk.push_back(static_cast<char>((i * 97 + 13) & 0xFF));
    const std::string junkPath = MakeScratchProfile("junk.cpf", junk);
    CCnvProfile other;
    ASSERT_TRUE(other.Load(junkPath.c_str()));
    // Clamping a copy must change nothing, which proves that Load already left the parameters
    // within their ranges, whatever it made of the bytes.
    CnvParams clamped = other.Params();
    ClampCnvParams(clamped);
    EXPECT_EQ(0, memcmp(&clamped, &other.Params(), sizeof clamped));
}

// A key that is present but unreadable counts as 0, while an absent key leaves the default of the
// type, here 15 for FLV.
TEST_F(Profiles, MalformedFpsReadsZeroAndMissingFpsKeepsTheTypesRate)
{
    const std::string bad = MakeScratchProfile("bad.cpf", "[Gernal]\r\nfile type=FLV\r\n[Video]\r\nfps=fast\r\n");
    const std::string none = MakeScratchProfile("none.cpf", "[Gernal]\r\nfile type=FLV\r\n");
    CCnvProfile a, b;
    ASSERT_TRUE(a.Load(bad.c_str()));
    ASSERT_TRUE(b.Load(none.c_str()));
    EXPECT_EQ(0.0, a.Params().frameRate);
    EXPECT_DOUBLE_EQ(15.0, b.Params().frameRate);
}

TEST_F(Profiles, SaveRoundTripsAndKeepsPathAndName)
{
    CCnvProfile profile;
    // The defaults come first because they set the parameter block, and the assignments below must
    // survive into the saved file.
    profile.SetDefaults(CNV_FILE_MKV);
    profile.SetPath("C:\\elsewhere.cpf");
    profile.SetName("Old");
    profile.Params().width = 640;
    profile.Params().height = 360;
    profile.Params().frameRate = 23.976;
    profile.Params().channels = 2;
    profile.Params().videoCodec = CNV_VCODEC_H264;
    CreateFolderTree(MakeDataPath("\\scratch"));
    const std::string path = MakeDataPath("\\scratch\\saved.cpf");
    // Save writes to the given path under the given name but leaves the profile's own path and
    // name alone; Load, in contrast, takes both over.
    profile.Save(path.c_str(), "New Name");
    EXPECT_EQ("C:\\elsewhere.cpf", profile.GetPath());
    EXPECT_EQ("Old", profile.GetName());

    CCnvProfile back;
    ASSERT_TRUE(back.Load(path.c_str()));
    EXPECT_EQ("New Name", back.GetName());
    EXPECT_EQ(path, back.GetPath());
    EXPECT_EQ(13, back.Params().fileType);
    EXPECT_EQ(640, back.Params().width);
    EXPECT_EQ(360, back.Params().height);
    // Two decimals are stored, so 23.976 is written as 23.98 and the exact rate is not recovered.
    EXPECT_DOUBLE_EQ(23.98, back.Params().frameRate);
    EXPECT_EQ(2u, back.Params().channels);
    EXPECT_EQ(6, back.Params().videoCodec);

    // Type 14 has no text of its own and comes back as 6.
    profile.SetDefaults(CNV_FILE_MOV);
    profile.Save(path.c_str(), "Movie");
    ASSERT_TRUE(back.Load(path.c_str()));
    EXPECT_EQ(6, back.Params().fileType);
}

// A failed Load must return false without touching the name or path, so a caller can go on using
// the profile it had.
TEST_F(Profiles, MissingFileAndOverlongPathLeaveTheProfileAlone)
{
    CCnvProfile profile;
    profile.SetName("Keep");
    EXPECT_FALSE(profile.Load(MakeDataPath("\\nowhere\\x.cpf").c_str()));
    EXPECT_FALSE(profile.Load(nullptr));
    EXPECT_EQ("Keep", profile.GetName());
    EXPECT_TRUE(profile.GetPath().empty());

    CreateFolderTree(MakeDataPath("\\scratch"));
    // 300 letters exceed the 260 characters that the ANSI file functions accept for a path. Save
    // must survive this, and the failing Load shows that no file can be read back from there.
    const std::string tooLong = MakeDataPath("\\scratch\\") + std::string(300, 'x') + ".cpf";
    profile.Save(tooLong.c_str(), "Long");
    EXPECT_FALSE(profile.Load(tooLong.c_str()));
    EXPECT_EQ("Keep", profile.GetName());
}

// The name must match in full and in case: neither "general avi" nor the beginning "General" finds
// "General AVI". Null is accepted and finds nothing.
TEST_F(Profiles, FindByNameIsExactWithCase)
{
    CCnvProfileList list;
    list.LoadAll();
    ASSERT_NE(nullptr, list.FindByName("General AVI"));
    EXPECT_EQ(nullptr, list.FindByName("general avi"));
    EXPECT_EQ(nullptr, list.FindByName("General"));
    EXPECT_EQ(nullptr, list.FindByName(nullptr));
}

}  // namespace
