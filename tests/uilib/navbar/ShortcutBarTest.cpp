// The shortcut bar through IShortcutBar as the factory makes it: its reference count, the
// width it asks for, the first skin staying in force, and selections reported to the parent
// once until the posted report is handled.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestScratch.h"
#include "tests/uilib/navbar/NavBarSkins.h"
#include "tests/uilib/navbar/RecordingParent.h"
#include "uilib/include/Lacquera.h"

namespace {

// The pixels are never set, as the tests depend on the size alone. The caller must delete the
// bitmap.
HBITMAP Picture(int width, int height)
{
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

// TearDown runs before the members are destroyed, so the bar is released while its parent window
// still exists.
class ShortcutBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.Ok());
        // The built-in scheme names no skin file, so a new bar starts without one.
        ASSERT_TRUE(LoadColorScheme(m_dir.File("absent.thm").c_str(), 0));
    }
    void TearDown() override
    {
        if (m_bar)
            m_bar->Release();
    }

    // Replaces the fixture's bar with a new child of m_parent whose control id is 9. If Create
    // fails, the reference is given back and the pointer cleared, so the next Make or TearDown
    // does not release it again; the caller then gets null.
    IShortcutBar *Make(HBITMAP header = nullptr, HBITMAP footer = nullptr)
    {
        if (m_bar)
            m_bar->Release();
        m_bar = static_cast<IShortcutBar *>(lqaCreateInstance(IID_IShortcutBar));
        if (m_bar && !m_bar->Create(m_parent.Hwnd(), 9, false, header, nullptr, footer, nullptr)) {
            m_bar->Release();
            m_bar = nullptr;
        }
        return m_bar;
    }

    kvtest::CScratchDir m_dir = kvtest::ScratchForCurrentTest();
    kvtest::CRecordingParent m_parent;
    IShortcutBar *m_bar = nullptr;
};

TEST_F(ShortcutBar, FactoryHandsOutOneReference)
{
    IShortcutBar *bar = static_cast<IShortcutBar *>(lqaCreateInstance(IID_IShortcutBar));
    ASSERT_NE(bar, nullptr);
    // The count starts at 1 from the factory, so AddRef gives 2 and Release 1. QueryInterface adds
    // a reference of its own, which is why releasing that pointer gives 1 again, and the last
    // Release gives 0.
    EXPECT_EQ(bar->AddRef(), 2u);
    EXPECT_EQ(bar->Release(), 1u);
    IUnknown *unknown = nullptr;
    ASSERT_EQ(bar->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_FALSE(bar->IsSkinned());
    EXPECT_EQ(bar->Release(), 0u);
}

TEST_F(ShortcutBar, IdealWidthTakesTheWiderPicture)
{
    // Widths of 100 and 150 give 152, which is below 230, so 230 stands in for a missing picture
    // and is not a minimum. With 300 and no footer, the larger of 300 and 230 plus 2 gives 302.
    const struct {
        int header, footer;  // picture widths, 0 for none
        int expect;
    } cases[] = {
        {0, 0, 232},      // 230 for each missing picture, + 2
        {100, 150, 152},  // the wider of the two, so neither is clipped
        {150, 100, 152},
        {300, 0, 302},
    };
    for (const auto &c : cases) {
        HBITMAP header = c.header ? Picture(c.header, 20) : nullptr;
        HBITMAP footer = c.footer ? Picture(c.footer, 10) : nullptr;
        ASSERT_NE(Make(header, footer), nullptr);
        EXPECT_EQ(m_bar->GetIdealWidth(), c.expect) << "header " << c.header << ", footer " << c.footer;
        if (header)
            DeleteObject(header);
        if (footer)
            DeleteObject(footer);
    }
}

TEST_F(ShortcutBar, IdealHeightIsTheButtonsBelowTheHeader)
{
    HBITMAP header = Picture(232, 30);
    ASSERT_NE(Make(header), nullptr);
    DeleteObject(header);  // the bar keeps its own copy
    SetWindowPos(m_bar->GetHwnd(), nullptr, 0, 0, 232, 400, SWP_NOZORDER);
    // Position -1 appends, so the returned indexes count up from 0.
    EXPECT_EQ(m_bar->AddItem(-1, L"Inbox"), 0);
    EXPECT_EQ(m_bar->AddItem(-1, L"Calendar"), 1);
    // Two buttons of 44 and a header of 30 make 118; the window's height of 400 does not enter
    // into it.
    EXPECT_EQ(m_bar->GetIdealHeight(), 2 * 44 + 30);
    wchar_t text[32] = {};
    m_bar->GetItemText(1, text, 32);
    EXPECT_STREQ(text, L"Calendar");
}

TEST_F(ShortcutBar, SecondSkinKeepsTheFirst)
{
    const std::string tall = kvtest::WriteShortcutSkin(m_dir.Path(), "tall", 60, RGB(200, 0, 0), RGB(0, 200, 0));
    const std::string small = kvtest::WriteShortcutSkin(m_dir.Path(), "small", 40, RGB(0, 0, 200), RGB(0, 200, 0));
    ASSERT_FALSE(tall.empty());
    ASSERT_FALSE(small.empty());
    // Gives the ideal height of two buttons under the loaded skin. The negative results mark a bar
    // that was not made (-1) or a skin that was refused (-2), so neither can pass for a height. A
    // second skin must also load with success, although it changes nothing.
    const auto buttonsHigh = [this](const std::string &first, const std::string *second) {
        if (!Make())
            return -1;
        SetWindowPos(m_bar->GetHwnd(), nullptr, 0, 0, 232, 400, SWP_NOZORDER);
        if (!m_bar->LoadSkin(first.c_str()) || (second && !m_bar->LoadSkin(second->c_str())))
            return -2;
        m_bar->AddItem(0, L"one");
        m_bar->AddItem(0, L"two");
        return m_bar->GetIdealHeight();
    };
    // Two buttons of 60 make 120 and two of 40 make 80. Loading the tall skin after the small one
    // still gives 80, which shows that the first stays in force; there is no header to add.
    EXPECT_EQ(buttonsHigh(tall, nullptr), 120);
    EXPECT_EQ(buttonsHigh(small, nullptr), 80);
    EXPECT_EQ(buttonsHigh(small, &tall), 80);
    EXPECT_TRUE(m_bar->IsSkinned());
    // A skin whose image is missing is refused and leaves the bar unskinned.
    ASSERT_NE(Make(), nullptr);
    const std::string broken = m_dir.File("broken.inf");
    FILE *f = std::fopen(broken.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("[General]\nImage = nowhere.png\n", f);
    std::fclose(f);
    EXPECT_FALSE(m_bar->LoadSkin(broken.c_str()));
    EXPECT_FALSE(m_bar->IsSkinned());
    EXPECT_FALSE(m_bar->LoadSkin(nullptr));
}

TEST_F(ShortcutBar, SelectionsReportOnceUntilHandled)
{
    ASSERT_NE(Make(), nullptr);
    SetWindowPos(m_bar->GetHwnd(), nullptr, 0, 0, 232, 400, SWP_NOZORDER);
    for (const wchar_t *text : {L"Inbox", L"Calendar", L"Contacts"})
        m_bar->AddItem(-1, text);
    // Drains whatever creating the bar and adding its items has posted, so that the counts below
    // start from zero.
    m_parent.Pump();
    m_parent.m_notifies.clear();
    EXPECT_TRUE(m_bar->SelectItem(2, true));
    EXPECT_TRUE(m_bar->SelectItem(0, true));
    EXPECT_TRUE(m_bar->SelectItem(1, true));
    EXPECT_TRUE(m_parent.m_notifies.empty());  // reported through a posted message
    m_parent.Pump();
    ASSERT_EQ(m_parent.m_notifies.size(), 1u);
    // This refers into a vector that can reallocate when the next Pump records more, so it must
    // not be used after that.
    const kvtest::RecordedNotify &n = m_parent.m_notifies[0];
    EXPECT_EQ(n.code, UINT(LVN_ITEMCHANGED));
    EXPECT_EQ(n.from, m_bar->GetHwnd());
    EXPECT_EQ(n.id, 9u);
    // The selections were 2, 0 and 1, and the single report carries the first of them, not the
    // last.
    EXPECT_EQ(n.index, 2);
    EXPECT_EQ(n.newState, UINT(LVIS_SELECTED));
    // Once handled, the next selection is reported again.
    m_bar->SelectItem(0, true);
    // The first report was handled in the earlier Pump, so this selection posts a new one and the
    // list grows to two.
    m_parent.Pump();
    ASSERT_EQ(m_parent.m_notifies.size(), 2u);
    EXPECT_EQ(m_parent.m_notifies[1].index, 0);
}

} // namespace
