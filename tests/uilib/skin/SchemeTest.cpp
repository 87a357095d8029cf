// Theme files into g_Colors and the library's private scheme records: the defaults without a
// file, a scheme's values, the fall-backs between keys, flags that follow each theme, and a
// garbage file that keeps the defaults and says so once.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/TestScratch.h"
#include "tests/uilib/skin/DebugOutput.h"
#include "uilib/include/Lacquera.h"
#include "uilib/skin/ColorScheme.h"

namespace {

using lqa::g_CommandBarScheme;
using lqa::g_CommandBarViewScheme;
using lqa::g_FrameWindowScheme;
using lqa::g_ViewWindowScheme;

// Theme text is written to a scratch folder, loaded with LoadColorScheme and checked through the
// globals it fills: g_Colors, the scheme records, g_SchemeFiles and ThemePath. Those globals
// outlive a single load and a single test, so a load has to begin again from the defaults, and
// several tests load two themes in a row to prove that nothing carries over. ExpectDefaults holds
// the shared list of default values. Theme text gives colours as #RRGGBB while the stored words
// keep red in the low byte, so #010203 is expected as 0x030201.
std::wstring Wide(const std::string &s)
{
    // Each byte is widened by itself with no code page conversion, so only ASCII paths come
    // through unchanged.
    return std::wstring(s.begin(), s.end());
}

class SchemeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.Ok()) << m_dir.Error(); }

    // Writes a theme file and loads it through the wide form.
    void LoadTheme(const std::string &name, const std::string &text)
    {
        const std::string path = m_dir.File(name);
        // Binary mode writes the bytes exactly as given; text mode would turn each "\n" into two
        // bytes. The file is closed before the load so that the buffered text is on disk.
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        ASSERT_TRUE(LoadColorScheme(Wide(path).c_str(), 0));
    }
    // Nothing writes absent.thm, and the load must still return true: a missing theme counts as a
    // request for the defaults.
    void LoadNoTheme() { ASSERT_TRUE(LoadColorScheme(Wide(m_dir.File("absent.thm")).c_str(), 0)); }

    kvtest::CScratchDir m_dir = kvtest::ScratchForCurrentTest();
};

void ExpectDefaults()
{
    EXPECT_EQ(g_Colors.rgb[0], 0x800000u);
    EXPECT_EQ(g_Colors.rgb[2], 0xD68759u);
    EXPECT_EQ(g_Colors.rgb[3], 0x933803u);
    EXPECT_EQ(g_Colors.rgb[5], 0xF5BE9Eu);
    EXPECT_EQ(g_Colors.rgb[6], 0xFADAC4u);
    EXPECT_EQ(g_CommandBarScheme.background.horizontal, 1u);
    EXPECT_EQ(g_CommandBarScheme.barEnd, 0xE2A981u);
    // Compared with its neighbour instead of a number: word 40 takes its default from word 39.
    EXPECT_EQ(g_Colors.rgb[40], g_Colors.rgb[39]);
    EXPECT_EQ(g_Colors.rgb[63], 0xE2A981u);  // the command bar's bar end
    // Read from the system at run time, because the user's Windows settings decide this colour.
    EXPECT_EQ(g_Colors.rgb[66], GetSysColor(COLOR_WINDOW));
    // 0xFFFFFFFF lies outside the 0x00BBGGRR range, so this marker can't be mistaken for a real
    // colour.
    EXPECT_EQ(g_Colors.rgb[77], COLORREF(-1));
    EXPECT_EQ(g_Colors.rgb[83], COLORREF(-1));
    EXPECT_EQ(g_FrameWindowScheme.background.start, GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(g_ViewWindowScheme.flags, 0u);
    EXPECT_EQ(lqa::g_SchemeFiles.tabControl, nullptr);
    for (int i = 7; i <= 11; ++i)
        EXPECT_EQ(g_Colors.rgb[i], 0u) << "word " << i;
}

TEST_F(SchemeTest, NoFileGivesTheDefaults)
{
    LoadNoTheme();
    ExpectDefaults();
    EXPECT_EQ(std::wstring(lqa::ThemePath()), Wide(m_dir.File("absent.thm")));
    // The null path names the theme beside the executable (there is none beside the tests).
    ASSERT_TRUE(LoadColorScheme(static_cast<const wchar_t *>(nullptr), 0));
    const std::wstring theme = lqa::ThemePath();
    // 13 is the length of "\Lacquera.thm": one backslash, eight letters and four for ".thm".
    EXPECT_EQ(theme.substr(theme.size() - 13), L"\\Lacquera.thm");
    ExpectDefaults();
}

TEST_F(SchemeTest, ASchemeSetsItsWordsAndFallsBackKeyByKey)
{
    LoadTheme("scheme.thm",
              "[Window]\n"
              "CaptionBackground = #FFFFFFFF\n"
              "CaptionStart = #010203\n"
              "[CommandBar]\n"
              "Background = #FF0000; #0000FF\n"
              "Toolbar.Background = #102030; #405060\n"
              "[ToolBar]\n"
              "Text = #FF0000\n"
              "[Menu]\n"
              "SideBar = #111111; #222222\n"
              "[Editor]\n"
              "[StudioBar]\n"
              "Custom = bars\\studio.xml\n"
              "[Dialog]\n"
              "Background = #00FF00\n");
    EXPECT_EQ(g_Colors.rgb[2], 0x030201u);  // the pair read -1: single keys instead
    EXPECT_EQ(g_Colors.rgb[3], 0x933803u);
    // The pair "#FF0000; #0000FF" is red then blue; with red in the low byte they read 0x0000FF
    // and 0xFF0000.
    EXPECT_EQ(g_Colors.rgb[5], 0x0000FFu);
    EXPECT_EQ(g_Colors.rgb[6], 0xFF0000u);
    // The default is 1, so a 0 here shows that the pair from the file replaced the direction along
    // with the colours.
    EXPECT_EQ(g_CommandBarScheme.background.horizontal, 0u);
    EXPECT_EQ(g_CommandBarScheme.barStart, 0x302010u);
    EXPECT_EQ(g_CommandBarScheme.barEnd, 0x605040u);
    EXPECT_EQ(g_CommandBarScheme.barLine, 0x9C613Bu);
    // The one Text key under [ToolBar] feeds all three words.
    for (int i = 39; i <= 41; ++i)
        EXPECT_EQ(g_Colors.rgb[i], 0x0000FFu) << "word " << i;
    EXPECT_EQ(g_Colors.rgb[60], 0x111111u);  // Editor BackGround defaults to word 26
    EXPECT_EQ(g_Colors.rgb[63], 0x605040u);  // Editor Separator defaults to the bar end
    // A single colour where a pair could stand fills both words, 77 and 78.
    EXPECT_EQ(g_Colors.rgb[77], 0x00FF00u);
    EXPECT_EQ(g_Colors.rgb[78], 0x00FF00u);
    // The view-window command bar starts from the command bar's values.
    EXPECT_EQ(g_CommandBarViewScheme.background.start, 0x0000FFu);
    EXPECT_EQ(g_CommandBarViewScheme.barEnd, 0x605040u);
    // Must stop the test on null, since the next line builds a std::string from the pointer. The
    // relative name is expected under the theme file's own folder.
    ASSERT_NE(lqa::g_SchemeFiles.shortcutBar, nullptr);
    EXPECT_EQ(std::string(lqa::g_SchemeFiles.shortcutBar), m_dir.Path() + "\\bars\\studio.xml");
    for (int i = 7; i <= 11; ++i)
        EXPECT_EQ(g_Colors.rgb[i], 0u) << "word " << i;
}

TEST_F(SchemeTest, TransparencyFollowsEachTheme)
{
    LoadTheme("transparent.thm",
              "[CommandBar]\nStyle = Flat, TRANSPARENT\n"
              "[FrameWindow]\nStyle = Transparent\nBackground = #FF0000\n"
              "[ViewWindow]\nStyle = transparent\n");
    EXPECT_NE(g_CommandBarScheme.flags & lqa::kSchemeTransparent, 0u);
    EXPECT_NE(g_FrameWindowScheme.flags & lqa::kSchemeTransparent, 0u);
    EXPECT_NE(g_ViewWindowScheme.flags & lqa::kSchemeTransparent, 0u);
    EXPECT_EQ(g_FrameWindowScheme.background.start, 0x0000FFu);
    // This theme has no [FrameWindow] section, so its flag can drop to 0 only if the load resets
    // it. Flat sets no bit of its own, which is why the whole flags word is compared here.
    LoadTheme("plain.thm", "[CommandBar]\nStyle = Flat\n[ViewWindow]\nStyle = Flat\n");
    EXPECT_EQ(g_CommandBarScheme.flags, 0u);
    EXPECT_EQ(g_FrameWindowScheme.flags, 0u);
    EXPECT_EQ(g_ViewWindowScheme.flags, 0u);
}

TEST_F(SchemeTest, GarbageKeepsTheDefaultsAndSaysSoOnce)
{
    // A real scheme goes in first, so the garbage file has to bring the defaults back, not merely
    // leave them alone.
    LoadTheme("scheme.thm", "[CommandBar]\nBackground = #FF0000; #0000FF\n");
    std::string garbage;
    // The bytes run from 1 to 251 and are never 0, so a zero byte can't end the text early; i = 1
    // gives 7919 % 251 + 1 = 139.
    for (int i = 0; i < 5000; ++i)
        garbage += char((i * 7919) % 251 + 1);
    kvtest::CDebugOutputCapture capture;
    LoadTheme("garbage.thm", garbage);
    ExpectDefaults();
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_NE(capture.Lines()[0].find(Wide(m_dir.File("garbage.thm"))), std::wstring::npos) << capture.Lines()[0].c_str();
}

TEST_F(SchemeTest, NarrowFormsLoadTheSameFile)
{
    const std::string path = m_dir.File("narrow.thm");
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("[Menu]\nBackGround = 1, 2, 3\n", f);
    std::fclose(f);
    ASSERT_TRUE(LoadColorScheme(path.c_str(), 0));
    EXPECT_EQ(g_Colors.rgb[19], 0x030201u);
    // Resets word 19 between the two forms, otherwise the second check could pass on the first
    // load's value.
    LoadNoTheme();
    // wchar_t is 16 bits wide on Windows, so the same text serves the unsigned short form. The
    // temporary string lives until the call returns.
    ASSERT_TRUE(LoadColorScheme(reinterpret_cast<const unsigned short *>(Wide(path).c_str()), 0));
    EXPECT_EQ(g_Colors.rgb[19], 0x030201u);
}

} // namespace
