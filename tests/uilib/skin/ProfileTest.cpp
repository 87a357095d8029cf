// The description-file reader over files written by the test: sections, groups, comments,
// quotes, typed getters and broken files that must leave every getter at its default.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/support/TestScratch.h"
#include "uilib/skin/ProfileFiles.h"
#include "uilib/skin/SkinPath.h"
#include "uilib/skin/SkinProfile.h"

namespace {

// Binary mode keeps the line ends just as the caller gave them. The ASSERT macros need a function
// returning void, so a failed open is recorded with EXPECT and the path is returned all the same.
std::string WriteFile(const kvtest::CScratchDir &dir, const std::string &name, const std::string &bytes)
{
    const std::string path = dir.File(name);
    FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// The lines mix CRLF and LF ends, and many exist for one edge case: a key before any section, a
// comment inside a value, a lone or mismatched quote, a repeated key, an empty value.
const char kSample[] =
    "orphan = before any section\r\n"
    "[  Colors  ]\r\n"
    "\r\n\r\n"
    "   ; a comment line\n"
    "Comment = a//b\n"
    "Single = 'quoted text'\n"
    "Lone = '\n"
    "Mixed = \"text'\n"
    "Double = \"two words\"   \n"
    "NoEquals line\n"
    "Dup = first\n"
    "Dup = second\n"
    "Empty =\n"
    "Number = 42abc\n"
    "Back = #FF0000 ; #0000FF\n"
    "Rect = 1, 2 3\n"
    "Style = Bold + Antialias\n"
    "Word = Stretch\n"
    "[Files]\n"
    "Image = img\\a.png\n"
    "Up = ..\\a.png\n"
    "Abs = /elsewhere/b.png\n";

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.Ok()) << m_dir.Error();
        m_path = WriteFile(m_dir, "sample.ini", kSample);
        ASSERT_TRUE(m_profile.Open(m_path.c_str(), false));
    }
    // Declared before the profile, so the folder is made first and destroyed last.
    kvtest::CScratchDir m_dir = kvtest::ScratchForCurrentTest();
    std::string m_path;
    CSkinProfile m_profile;
};

TEST_F(ProfileTest, ValuesAsWrittenWithCommentsAndQuotes)
{
    // Section names match without regard to case or surrounding spaces, so " colors " finds "[
    // Colors  ]".
    m_profile.SelectSection(" colors ");
    ASSERT_TRUE(m_profile.IsSectionSelected());
    // "a//b" is cut at the slashes to "a". Quotes are removed only as a matching pair, so the lone
    // and the mixed ones stay. The first of two equal keys wins. "Empty =" gives an empty string,
    // while a line without an equals sign makes no key and gives null.
    const struct {
        const char *key;
        const char *value;  // null: absent
    } cases[] = {
        {"Comment", "a"},           {"Single", "quoted text"}, {"Lone", "'"},
        {"Mixed", "\"text'"},       {"Double", "two words"},   {"Dup", "first"},
        {"  dup  ", "first"},       {"Empty", ""},             {"NoEquals line", nullptr},
        {"orphan", nullptr},        {"Missing", nullptr},
    };
    for (const auto &c : cases) {
        const char *got = m_profile.GetValue(c.key);
        if (c.value)
            EXPECT_STREQ(got, c.value) << c.key;
        else
            EXPECT_EQ(got, nullptr) << c.key;
    }
}

TEST_F(ProfileTest, TypedGetters)
{
    m_profile.SelectSection("Colors");
    // An empty value is not an absent one: GetInt reads it as 0 and uses the default 5 only when
    // the key is missing. GetColor falls back to its default for the empty value too.
    EXPECT_EQ(m_profile.GetInt("Empty", 5), 0);
    EXPECT_EQ(m_profile.GetInt("Missing", 5), 5);
    // Reading stops at the first character that is not a digit, so "42abc" gives 42.
    EXPECT_EQ(m_profile.GetInt("Number", 5), 42);
    EXPECT_EQ(m_profile.GetColor("Empty", 0x123456), 0x123456u);
    EXPECT_EQ(m_profile.GetColor("Back", 0x123456), 0x0000FFu);
    LQACOLOR pair[2] = {1, 2};
    // A failed colour pair leaves the caller's array as it was, and the gradient below behaves
    // alike.
    EXPECT_FALSE(m_profile.GetColorPair("Empty", pair));
    EXPECT_EQ(pair[0], 1u);
    EXPECT_TRUE(m_profile.GetColorPair("Back", pair));
    EXPECT_EQ(pair[1], 0xFF0000u);
    GRADIENT g = {1, 2, 0, kLqaNoColor, 0, kLqaNoColor, 0};
    EXPECT_FALSE(m_profile.GetGradient("Missing", &g));
    EXPECT_EQ(g.start, 1u);
    LQARECT rc = {9, 9, 9, 9};
    // Commas and spaces both separate numbers, and a missing one becomes 0: "1, 2 3" gives 1, 2,
    // 3, 0 in place of the four nines.
    EXPECT_TRUE(m_profile.GetRect("Rect", &rc));
    EXPECT_EQ(rc.left, 1);
    EXPECT_EQ(rc.top, 2);
    EXPECT_EQ(rc.right, 3);
    EXPECT_EQ(rc.bottom, 0);
    // Unlike the colour getters, a failed GetRect clears its output: left goes from 1 to 0.
    // GetIntPair does the same with its 7.
    EXPECT_FALSE(m_profile.GetRect("Empty", &rc));
    EXPECT_EQ(rc.left, 0);
    int32_t ints[2] = {7, 7};
    EXPECT_FALSE(m_profile.GetIntPair("Missing", ints));
    EXPECT_EQ(ints[0], 0);
    EXPECT_EQ(m_profile.GetFontStyle("Style"), 9u);
    EXPECT_EQ(m_profile.GetFontStyle("Missing"), 0u);
    // Values compare without regard to case, and a missing key does not count as equal to an empty
    // string.
    EXPECT_TRUE(m_profile.IsValue("Word", "stretch"));
    EXPECT_FALSE(m_profile.IsValue("Missing", ""));
}

TEST_F(ProfileTest, UnknownSectionClearsTheSelection)
{
    // Selecting an unknown section must drop the earlier choice. If Colors stayed selected,
    // "Number" would give 42 and not the default 5.
    m_profile.SelectSection("Colors");
    m_profile.SelectSection("Nowhere");
    EXPECT_FALSE(m_profile.IsSectionSelected());
    EXPECT_EQ(m_profile.GetValue("Comment"), nullptr);
    EXPECT_EQ(m_profile.GetInt("Number", 5), 5);
    EXPECT_STREQ(m_profile.SelectAndGetValue("COLORS", "Word"), "Stretch");
}

TEST_F(ProfileTest, GetStringCopiesWithinTheBuffer)
{
    m_profile.SelectSection("Colors");
    // The size includes the terminator. Size 0 writes nothing, size 1 leaves just the terminator,
    // and size 8 cuts the nine characters of "two words" to "two wor" and returns 7, the count
    // copied.
    char buf[8] = "xxxxxxx";
    EXPECT_EQ(m_profile.GetString("Double", nullptr, buf, 0), 0u);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(m_profile.GetString("Double", nullptr, buf, 1), 0u);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(m_profile.GetString("Double", nullptr, buf, sizeof buf), 7u);
    EXPECT_STREQ(buf, "two wor");
    EXPECT_EQ(m_profile.GetString("Missing", "dflt", buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "dflt");
    EXPECT_EQ(m_profile.GetString("Missing", nullptr, buf, sizeof buf), 0u);
    // A null key returns 0 even though a default is given, and so does a null buffer.
    EXPECT_EQ(m_profile.GetString(nullptr, "dflt", buf, sizeof buf), 0u);
    EXPECT_EQ(m_profile.GetString("Double", nullptr, nullptr, 8), 0u);
}

TEST_F(ProfileTest, PathsResolveAgainstTheFileFolder)
{
    m_profile.SelectSection("Files");
    const std::string folder = m_dir.Path();
    // Parts are joined with the separator the folder's name uses.
    const std::string sep = folder.find('\\') != std::string::npos ? "\\" : "/";
    // The first argument is the text from an earlier call, or null when there is none. GetPath
    // takes it over, so from the next call on only the newest pointer may be used.
    char *image = m_profile.GetPath(nullptr, "Image");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::string(image), folder + sep + "img" + sep + "a.png");
    char *up = m_profile.GetPath(image, "Up");  // frees the previous text
    ASSERT_NE(up, nullptr);
    // FolderOf keeps the trailing separator, so the file name can follow directly. The ".." climbs
    // out of the scratch folder to its parent.
    EXPECT_EQ(std::string(up), lqa::FolderOf(folder) + "a.png");
    char *abs = m_profile.GetPath(up, "Abs");
    ASSERT_NE(abs, nullptr);
    EXPECT_STREQ(abs, "/elsewhere/b.png");
    EXPECT_EQ(m_profile.GetPath(abs, "Missing"), nullptr);
}

TEST(SkinPath, WindowsNamesCombineAndCanonicalise)
{
    // Surplus ".." parts stop at the drive root, and forward slashes become backslashes. A name
    // with its own drive is returned as written, with even its ".." kept. On a network path ".."
    // may remove the share but leaves the server.
    const struct {
        const char *folder, *name, *expect;
    } cases[] = {
        {"C:\\skin", "img\\a.png", "C:\\skin\\img\\a.png"},
        {"C:\\skin\\", "..\\a.png", "C:\\a.png"},
        {"C:\\skin", "..\\..\\..\\a.png", "C:\\a.png"},
        {"C:\\skin", ".\\x\\.\\y.png", "C:\\skin\\x\\y.png"},
        {"C:\\skin", "img/a.png", "C:\\skin\\img\\a.png"},
        {"C:\\skin", "D:\\other\\..\\a.png", "D:\\other\\..\\a.png"},
        {"\\\\server\\share", "..\\a.png", "\\\\server\\a.png"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lqa::ResolvePath(c.folder, c.name), c.expect) << c.folder << " + " << c.name;
}

TEST(ProfileGroups, SectionsAreFoundWithinTheirGroup)
{
    kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok());
    // [A] stands in both groups with different values, 1 and 3, so a search that ignored the group
    // would return the wrong one.
    const std::string path = WriteFile(dir, "groups.ini",
                                       "{ One }\n[A]\nk=1\n[B]\nk=2\n{Two}\n[A]\nk=3\n{ unclosed\n[C]\nk=4\n");
    CProfile grouped(path.c_str(), true);
    ASSERT_TRUE(grouped.IsLoaded());
    CProfile::Group *one = grouped.FindGroup("one");
    CProfile::Group *two = grouped.FindGroup("TWO");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(grouped.FindSectionInGroup(one, "b"), nullptr);
    EXPECT_EQ(grouped.FindSectionInGroup(two, "B"), nullptr);
    EXPECT_STREQ(grouped.FindSectionInGroup(two, "A")->firstKey->value, "3");
    EXPECT_STREQ(grouped.FindSectionInGroup(one, "A")->firstKey->value, "1");
    // The unclosed "{" line is an ordinary line; [C] belongs to the last group.
    EXPECT_NE(grouped.FindSectionInGroup(two, "C"), nullptr);

    // With groups off, the brace lines open no group and the sections form one list, where the
    // first [A] wins with the value 1.
    CProfile plain(path.c_str(), false);
    EXPECT_EQ(plain.FindGroup("One"), nullptr);
    EXPECT_STREQ(plain.FindSection("A")->firstKey->value, "1");
}

TEST(ProfileLines, LongLinesAreCutAndReadOn)
{
    kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok());
    // "a=" and 4093 letters make 4095 characters, which is where the reader cuts a line. The rest,
    // "b=2", is then read as a line of its own and becomes a key.
    const std::string path = WriteFile(dir, "long.ini", "[S]\na=" + std::string(4093, 'x') + "b=2\nc=3\n");
    CSkinProfile p;
    ASSERT_TRUE(p.Open(path.c_str(), false));
    p.SelectSection("S");
    EXPECT_EQ(std::string(p.GetValue("a")), std::string(4093, 'x'));
    EXPECT_EQ(p.GetInt("b", 0), 2);
    EXPECT_EQ(p.GetInt("c", 0), 3);
}

TEST(ProfileLoad, RelativeNamesComeFromTheExecutableFolder)
{
    // The file has to be written beside the executable, so the test needs write access there. A
    // search of the current folder would not find it when the two differ.
    const std::string name = "lqa_profile_relative_probe.ini";
    const std::string full = lqa::ExecutableFolder() + name;
    FILE *f = std::fopen(full.c_str(), "wb");
    ASSERT_NE(f, nullptr) << full;
    std::fputs("[S]\nk = beside the program\n", f);
    std::fclose(f);
    CSkinProfile p;
    const bool opened = p.Open(name.c_str(), false);
    // Removed before the assertion, so that a failed open leaves no file behind. The value is
    // still readable afterwards because the profile holds the contents in memory.
    std::remove(full.c_str());
    ASSERT_TRUE(opened);
    EXPECT_EQ(p.BaseFolder(), lqa::ExecutableFolder());
    EXPECT_STREQ(p.SelectAndGetValue("S", "k"), "beside the program");
}

std::string Garbage()
{
    // The fixed seed makes the same 20000 bytes on each run, so a failure can be repeated. The
    // cast keeps the low byte of each number.
    std::mt19937 rng(16);
    std::string bytes(20000, '\0');
    for (char &c : bytes)
        c = char(rng());
    return bytes;
}

TEST(ProfileLoad, BrokenFilesLeaveTheDefaults)
{
    kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok());
    // The last field is what Open returns, not whether it found anything useful: a file of
    // comments loads, an empty one does not. In unclosed.ini the header lacks its bracket, so
    // "Back" belongs to no section and must not be found.
    const struct {
        const char *name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"garbage.ini", Garbage(), true},
        {"longline.ini", std::string(10000, 'q'), true},
        {"unclosed.ini", "[Colors\nBack = #FF0000\n{Group\nWord=x\n", true},
        {"comments.ini", "; one\n   ; two\n// three\n\t//four\n", true},
        {"empty.ini", "", false},
    };
    for (const auto &c : cases) {
        // A new profile for each case keeps an earlier file's sections from answering for this
        // one.
        CSkinProfile p;
        EXPECT_EQ(p.Open(WriteFile(dir, c.name, c.bytes).c_str(), true), c.loads) << c.name;
        p.SelectSection("Colors");
        EXPECT_FALSE(p.IsSectionSelected()) << c.name;
        EXPECT_EQ(p.GetColor("Back", 0x123456), 0x123456u) << c.name;
        EXPECT_EQ(p.GetInt("Word", 5), 5) << c.name;
        char buf[16];
        EXPECT_EQ(p.GetString("Back", "d", buf, sizeof buf), 1u) << c.name;
    }
    // A profile whose Open failed can still be queried, and its section lookup gives null.
    CSkinProfile missing;
    EXPECT_FALSE(missing.Open(dir.File("absent.ini").c_str(), false));
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.FindSection("Colors"), nullptr);
}

} // namespace
