// The explorer bar driven by its messages, as a program drives it: groups and items, keyboard
// navigation, the width it asks for, group toggles with their notifications (cancelled and
// animated), the scroll bar, and the records it hands back.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tests/support/TestScratch.h"
#include "tests/uilib/navbar/NavBarSkins.h"
#include "tests/uilib/navbar/RecordingParent.h"
#include "uilib/include/Lacquera.h"

namespace {

// Measures text in DEFAULT_GUI_FONT on a screen DC. The width test adds fixed margins to this
// result, so it holds only while the bar draws its items in the same font.
int TextWidth(const wchar_t *text)
{
    HDC hdc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE size = {};
    GetTextExtentPoint32W(hdc, text, lstrlenW(text), &size);
    // The old font goes back before the release, since the DC belongs to the system and not to
    // this function.
    SelectObject(hdc, old);
    ReleaseDC(nullptr, hdc);
    return size.cx;
}

// Gives each test a fresh recording parent with a bar of control id 7, 200 by 600 pixels. The
// tests speak to the bar through Send and read what it reported from m_parent.
class ExplorerBar : public ::testing::Test {
protected:
    void SetUp() override { MakeBar(true); }

    // `unicode` goes to the parent and decides whether the bar's notifications arrive as wide or
    // narrow records. A failed ASSERT only leaves this function, but as SetUp calls it, gtest then
    // skips the test body.
    void MakeBar(bool unicode)
    {
        m_parent = std::make_unique<kvtest::CRecordingParent>(unicode);
        ASSERT_NE(m_parent->Hwnd(), nullptr);
        m_bar = CreateExplorerBarWindow(m_parent->Hwnd(), 7, 0, 0, 200, 600);
        ASSERT_NE(m_bar, nullptr);
        // The colour scheme's metrics: items 44 pixels high, headers a caption high + 1.
        SendMessageW(m_bar, EBM_SETSTYLE, 0, EBS_STYLE_SCHEME);
    }

    LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageW(m_bar, msg, wp, lp); }

    // WPARAM(-1) appends. The answer is the new group's index, so the first call on an empty bar
    // gives 0.
    LRESULT AddGroup(const wchar_t *text, int id = 0)
    {
        EBGROUPADDW add = {text, id};
        return Send(EBM_ADDGROUPW, WPARAM(-1), reinterpret_cast<LPARAM>(&add));
    }

    // The leading -1 appends the item to the group. Unlike AddGroup this answers 1 for success and
    // 0 for failure, not an index. Items are addressed by `id` across all groups afterwards.
    LRESULT AddItem(int group, const wchar_t *text, UINT id)
    {
        EBITEMADDW add = {-1, text, id, -1};
        return Send(EBM_ADDITEMW, WPARAM(group), reinterpret_cast<LPARAM>(&add));
    }

    // Moves the pointer to (x, y) of the bar and clicks there.
    void Click(int x, int y)
    {
        // Coordinates are the bar's client coordinates, x in the low word and y in the high word.
        // Callers read the parent's recorded notifications and commands straight after a click, so
        // the parent is pumped last.
        const LPARAM at = MAKELPARAM(x, y);
        Send(WM_MOUSEMOVE, 0, at);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, at);
        Send(WM_LBUTTONUP, 0, at);
        m_parent->Pump();
    }

    void SetClientHeight(int height)
    {
        // SWP_NOMOVE makes the two zeros meaningless. The width stays at the 200 of creation, so
        // only the height can change the scroll bar's state.
        SetWindowPos(m_bar, nullptr, 0, 0, 200, height, SWP_NOZORDER | SWP_NOMOVE);
    }

    // Windows keeps WS_VSCROLL in the style in step with showing and hiding a standard scroll bar,
    // so the bit tells its present state.
    bool HasScrollBar() const { return (GetWindowLongW(m_bar, GWL_STYLE) & WS_VSCROLL) != 0; }

    // The first header starts 10 pixels down. With a caption of 23 pixels a header is 24 high, and
    // a click at 10 + 24 / 2 = 22 hits its middle.
    const int m_header = GetSystemMetrics(SM_CYCAPTION) + 1;
    std::unique_ptr<kvtest::CRecordingParent> m_parent;
    HWND m_bar = nullptr;
};

TEST_F(ExplorerBar, CountsGroupsAndAnswersBadIndexes)
{
    EXPECT_EQ(Send(EBM_GETGROUPCOUNT), 0);
    EXPECT_EQ(AddGroup(L"One", 11), 0);
    EXPECT_EQ(AddGroup(L"Three", 33), 1);
    // Inserted at index 1, between the other two: "Three" moves from 1 to 2, which the search for
    // id 33 confirms. The text goes in narrow and is read back wide.
    EBGROUPADDA narrow = {"Two", 22};
    EXPECT_EQ(Send(EBM_ADDGROUPA, 1, reinterpret_cast<LPARAM>(&narrow)), 1);
    EXPECT_EQ(Send(EBM_GETGROUPCOUNT), 3);
    EXPECT_STREQ(reinterpret_cast<const wchar_t *>(Send(EBM_GETGROUPTEXTW, 1)), L"Two");
    EXPECT_EQ(Send(EBM_FINDGROUP, 33), 2);
    EXPECT_EQ(AddItem(2, L"item", 301), 1);

    // Group index 9 and item id 999 do not exist. Messages that fetch a number or look up an index
    // answer -1, because 0 is a valid result for them; actions, yes/no questions and the next-item
    // search answer 0.
    const struct {
        UINT msg;
        WPARAM wp;
        LRESULT expect;
    } bad[] = {
        {EBM_GETGROUPID, 9, -1},     {EBM_GETGROUPDATA, 9, -1},  {EBM_ISGROUPEXPANDED, 9, 0},
        {EBM_SETGROUPTEXTW, 9, 0},   {EBM_DELETEGROUP, 9, 0},    {EBM_FINDGROUP, 99, -1},
        {EBM_GETITEMDATA, 999, -1},  {EBM_GETITEMGROUP, 999, -1}, {EBM_SETITEMIMAGE, 999, 0},
        {EBM_GETNEXTITEM, 999, 0},   {EBM_ISITEMENABLED, 999, 0}, {EBM_DELETEITEM, 999, 0},
    };
    // Messages are printed as their distance from WM_USER, the form in which such control messages
    // are numbered.
    for (const auto &c : bad)
        EXPECT_EQ(Send(c.msg, c.wp, 0), c.expect) << "message WM_USER+" << c.msg - WM_USER;
    EXPECT_EQ(AddItem(9, L"lost", 901), 0);
    EXPECT_EQ(Send(EBM_GETGROUPCOUNT), 3);

    // Deleting the first group moves the later ones down by one, so item 301 now answers group 1
    // instead of 2. Deleting all groups takes their items along, and the id is then unknown.
    EXPECT_EQ(Send(EBM_DELETEGROUP, 0), 1);
    EXPECT_EQ(Send(EBM_GETGROUPCOUNT), 2);
    EXPECT_EQ(Send(EBM_GETITEMGROUP, 301), 1);
    Send(EBM_DELETEALLGROUPS);
    EXPECT_EQ(Send(EBM_GETGROUPCOUNT), 0);
    EXPECT_EQ(Send(EBM_GETITEMGROUP, 301), -1);
}

TEST_F(ExplorerBar, NavigatesWithAndWithoutWrap)
{
    AddGroup(L"A");
    AddGroup(L"empty");
    AddGroup(L"B");
    AddItem(0, L"a1", 1);
    AddItem(0, L"a2", 2);
    AddItem(2, L"b1", 3);
    // Group 1 stays empty on purpose: going on from item 2 must pass over it and reach item 3 in
    // group 2. An answer of 0 means there is no next item, so the ids used here start at 1.
    const struct {
        UINT from;
        bool forward, wrap;
        LRESULT expect;
    } cases[] = {
        {1, true, false, 2},   // the next item of the group
        {1, false, false, 2},  // inside a group the direction flag does not matter
        {2, true, false, 3},   // last of its group: the next group with items
        {3, true, false, 0},   // last of the last group
        {3, true, true, 1},    // ... with wrap: the first group's first item
        {2, false, true, 1},   // without forward, wrap: back to its own group's first item
        {2, false, false, 0},
        {99, true, true, 0},   // unknown id
    };
    // The low word of the LPARAM carries the forward flag and the high word the wrap flag.
    for (const auto &c : cases)
        EXPECT_EQ(Send(EBM_GETNEXTITEM, c.from, MAKELPARAM(c.forward, c.wrap)), c.expect)
            << "from " << c.from << (c.forward ? " forward" : "") << (c.wrap ? " wrap" : "");
}

TEST_F(ExplorerBar, MovesItemsAndGroups)
{
    AddGroup(L"A", 1);
    AddGroup(L"B", 2);
    for (UINT id = 1; id <= 3; ++id)
        AddItem(0, L"item", id);
    AddItem(1, L"b", 9);
    // Reads a group's items by position until the bar answers 0 for the first position past the
    // end, and joins their ids into a string. Each id becomes one digit, so this works only for
    // ids 0 to 9.
    const auto order = [this](int group) {
        std::wstring ids;
        EBITEMINFOW info = {};
        info.size = sizeof info;
        for (info.position = 0; Send(EBM_GETITEMBYPOSW, WPARAM(group), reinterpret_cast<LPARAM>(&info)); ++info.position)
            ids += wchar_t(L'0' + info.id);
        return ids;
    };
    // Both arguments are item ids. Starting from 1, 2, 3, putting 3 before 1 gives 3, 1, 2.
    EXPECT_EQ(Send(EBM_MOVEITEMBEFORE, 3, 1), 1);
    EXPECT_EQ(order(0), L"312");
    // Taking 3 out of 3, 1, 2 leaves 1, 2, and putting it before 2 gives 1, 3, 2. The target place
    // must be worked out with the moved item already gone.
    EXPECT_EQ(Send(EBM_MOVEITEMBEFORE, 3, 2), 1);  // later in its own group
    EXPECT_EQ(order(0), L"132");
    EXPECT_EQ(Send(EBM_MOVEITEMBEFORE, 2, 9), 1);  // into the other group
    EXPECT_EQ(order(0), L"13");
    EXPECT_EQ(order(1), L"29");
    // The LPARAM holds the target group in its low word and the position in its high word: item 9
    // leaves group 1 and lands between 1 and 3.
    EXPECT_EQ(Send(EBM_MOVEITEMTO, 9, MAKELPARAM(0, 1)), 1);
    EXPECT_EQ(order(0), L"193");
    EXPECT_EQ(Send(EBM_MOVEITEMTO, 9, MAKELPARAM(5, 0)), 0);  // no such group
    // The group with id 1 goes from index 0 to 1, so id 2 comes first. Its items travel with it,
    // and item 1 now answers group 1.
    EXPECT_EQ(Send(EBM_MOVEGROUP, 0, 1), 1);
    EXPECT_EQ(Send(EBM_GETGROUPID, 0), 2);
    EXPECT_EQ(Send(EBM_GETITEMGROUP, 1), 1);
}

TEST_F(ExplorerBar, IdealWidthIsTheWidestPlus22)
{
    // The group captions are single letters so that the item texts decide the width. A text
    // measuring 180 pixels would give 180 + 62 + 22 = 264.
    const wchar_t *longText = L"A considerably longer item text";
    const wchar_t *mediumText = L"Medium item";
    AddGroup(L"G");
    AddGroup(L"H");
    AddItem(0, L"x", 1);
    AddItem(0, longText, 2);
    AddItem(1, mediumText, 3);
    // Items of the colour-scheme style are their text + 62 wide.
    EXPECT_EQ(Send(EBM_GETIDEALWIDTH, 0), TextWidth(longText) + 62 + 22);
    // With group 0 collapsed the WPARAM makes a difference: 1 leaves out the items of collapsed
    // groups, so the medium text wins, while 0 still counts the long one.
    Send(EBM_EXPANDGROUP, 0, 0);
    EXPECT_EQ(Send(EBM_GETIDEALWIDTH, 1), TextWidth(mediumText) + 62 + 22);
    EXPECT_EQ(Send(EBM_GETIDEALWIDTH, 0), TextWidth(longText) + 62 + 22);
}

TEST_F(ExplorerBar, ScrollBarOnceTheClientIsBelowTheContentPlus10)
{
    AddGroup(L"Tasks");
    for (UINT id = 1; id <= 3; ++id)
        AddItem(0, L"item", id);
    // Top margin, one header and three items. With a header of 24 this is 10 + 24 + 132 = 166, so
    // a client of 176 has no scroll bar and one of 175 has.
    const int content = 10 + m_header + 3 * 44;
    SetClientHeight(content + 10);
    EXPECT_FALSE(HasScrollBar());
    SetClientHeight(content + 9);
    EXPECT_TRUE(HasScrollBar());
    SetClientHeight(content + 10);
    EXPECT_FALSE(HasScrollBar());
    // Content growing past the client shows it too; collapsing the group hides it again.
    AddItem(0, L"one more", 4);
    // The fourth item adds 44 pixels while the client stays at content + 10. Neither this step nor
    // the collapse resizes the window, so the bar has to recompute its layout when items or groups
    // change.
    EXPECT_TRUE(HasScrollBar());
    Send(EBM_EXPANDGROUP, 0, 0);
    EXPECT_FALSE(HasScrollBar());
}

// Runs the toggle test once with a parent taking wide notifications and once with one taking
// narrow ones. SetUp replaces the base version, so only one parent and bar are made.
class ExplorerBarToggle : public ExplorerBar, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override { MakeBar(GetParam()); }
};

TEST_P(ExplorerBarToggle, CancelledToggleLeavesTheGroupAndSendsNoCode2)
{
    AddGroup(L"Tasks", 5);
    AddItem(0, L"Open", 101);
    // A recognisable value, looked for later in the notification records.
    Send(EBM_SETGROUPDATA, 0, 0x5EED);
    // Collapsing by message leaves nothing in the parent's list: after the click below it holds
    // the click's single notification.
    Send(EBM_EXPANDGROUP, 0, 0);
    m_parent->m_cancelToggle = true;
    // The bar asks first with EBN_GROUPTOGGLING. As the parent cancels, the group stays collapsed
    // and EBN_GROUPTOGGLED is not sent.
    Click(50, 10 + m_header / 2);
    ASSERT_EQ(m_parent->m_notifies.size(), 1u);
    EXPECT_EQ(m_parent->m_notifies[0].code, EBN_GROUPTOGGLING);
    EXPECT_EQ(Send(EBM_ISGROUPEXPANDED, 0), 0);

    m_parent->m_notifies.clear();
    m_parent->m_cancelToggle = false;
    Click(50, 10 + m_header / 2);
    ASSERT_EQ(m_parent->m_notifies.size(), 2u);
    EXPECT_EQ(Send(EBM_ISGROUPEXPANDED, 0), 1);
    const bool unicode = GetParam();
    // The bar states the size of the record it sent, which must match the format the parent takes.
    const UINT recordSize = unicode ? sizeof(EBGROUPINFOW) : sizeof(EBGROUPINFOA);
    for (int k = 0; k < 2; ++k) {
        const kvtest::RecordedNotify &n = m_parent->m_notifies[k];
        EXPECT_EQ(n.code, k == 0 ? EBN_GROUPTOGGLING : EBN_GROUPTOGGLED);
        EXPECT_EQ(n.from, m_bar);
        EXPECT_EQ(n.id, 7u);
        EXPECT_EQ(n.size, recordSize);
        EXPECT_EQ(n.index, 0);
        EXPECT_EQ(n.text, unicode ? L"Tasks" : L"");  // the narrow form carries an empty text
        EXPECT_EQ(n.groupId, 5);
        EXPECT_EQ(n.data, 0x5EED);
        EXPECT_EQ(n.expanded, k == 0 ? FALSE : TRUE);  // before the toggle, then after it
    }
}

INSTANTIATE_TEST_SUITE_P(NotifyFormats, ExplorerBarToggle, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Wide" : "Narrow"; });

TEST_F(ExplorerBar, ExpansionAnimationEndsInTheFinalLayout)
{
    // The parent is made visible without being activated, so the test does not take the focus from
    // another window.
    ShowWindow(m_parent->Hwnd(), SW_SHOWNOACTIVATE);
    AddGroup(L"Tasks");
    AddGroup(L"Places");
    for (UINT id = 101; id <= 103; ++id)
        AddItem(0, L"task", id);
    AddItem(1, L"Home", 201);
    Send(EBM_EXPANDGROUP, 0, 0);
    // By the time Click returns, both notifications must be recorded and the group expanded, so no
    // step of the animation may be left to run later.
    Click(50, 10 + m_header / 2);
    ASSERT_EQ(m_parent->m_notifies.size(), 2u);
    EXPECT_EQ(m_parent->m_notifies[1].code, EBN_GROUPTOGGLED);
    EXPECT_EQ(Send(EBM_ISGROUPEXPANDED, 0), 1);

    // Every item answers at its final place: the last task, then the next group's item.
    Click(100, 10 + m_header + 2 * 44 + 22);
    // Where the second group's header starts: the first group's content plus a gap of 10. With a
    // header of 24 this is 10 + 24 + 132 + 10 = 176, and "Home" has its middle at 176 + 24 + 22 =
    // 222.
    const int places = 10 + m_header + 3 * 44 + 10;
    Click(100, places + m_header + 22);
    // A click on an item reaches the parent as a command with the item's id, and the last item
    // clicked becomes the selection.
    ASSERT_EQ(m_parent->m_commands.size(), 2u);
    EXPECT_EQ(m_parent->m_commands[0], 103u);
    EXPECT_EQ(m_parent->m_commands[1], 201u);
    EXPECT_EQ(Send(EBM_GETSELECTION), 201);
    // The next group's header sits right below: clicking it collapses that group at once.
    m_parent->m_notifies.clear();
    Click(100, places + m_header / 2);
    ASSERT_EQ(m_parent->m_notifies.size(), 2u);
    EXPECT_EQ(m_parent->m_notifies[0].index, 1);
    EXPECT_EQ(Send(EBM_ISGROUPEXPANDED, 1), 0);
}

TEST_F(ExplorerBar, ImageListRefusesAnImageWidthOfZero)
{
    // The system's check-box bitmap is a strip of 13-pixel images.
    const struct {
        int width;
        LRESULT expect;
    } cases[] = {{0, 0}, {-13, 0}, {13, 1}};
    for (const auto &c : cases) {
        // Only the width differs between the cases, and 13 is accepted, so the refusals come from
        // the width and not from the bitmap.
        EBIMAGELIST list = {nullptr, 32759 /* OBM_CHECKBOXES */, RGB(255, 0, 255), c.width};
        EXPECT_EQ(Send(EBM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&list)), c.expect) << "width " << c.width;
    }
}

TEST_F(ExplorerBar, GroupsFromTheCallersMenuLeaveTheMenuToTheCaller)
{
    // Once appended with MF_POPUP, both popups belong to `menu`, and the single DestroyMenu(menu)
    // at the end frees them too.
    HMENU file = CreatePopupMenu(), empty = CreatePopupMenu(), menu = CreateMenu();
    AppendMenuW(file, MF_STRING, 11, L"New");
    AppendMenuW(file, MF_STRING, 12, L"Open");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"File");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(empty), L"Empty");
    AppendMenuW(menu, MF_STRING, 30, L"Top");

    // A null instance marks the second field as a real menu handle. With FALSE, only popups that
    // hold items become groups, so "Empty" and the plain entry "Top" are left out.
    EBMENU withoutEmpty = {nullptr, menu, FALSE};
    EXPECT_EQ(Send(EBM_LOADMENU, 0, reinterpret_cast<LPARAM>(&withoutEmpty)), 1);
    EXPECT_TRUE(IsMenu(menu));
    EXPECT_EQ(Send(EBM_GETGROUPCOUNT), 1);
    EXPECT_STREQ(reinterpret_cast<const wchar_t *>(Send(EBM_GETGROUPTEXTW, 0)), L"File");
    EXPECT_EQ(Send(EBM_GETGROUPID, 0), 0);  // the popup's menu position
    EXPECT_EQ(Send(EBM_GETITEMGROUP, 12), 0);
    EXPECT_STREQ(reinterpret_cast<const wchar_t *>(Send(EBM_GETITEMTEXTW, 12)), L"Open");

    Send(EBM_DELETEALLGROUPS);
    // TRUE lets in the empty popup and "Top" as well. The answer is still 1 with three groups, so
    // it tells success and not a count. Ids come from menu positions: "Top" is found under 2, not
    // under its command 30.
    EBMENU withEmpty = {nullptr, menu, TRUE};
    EXPECT_EQ(Send(EBM_LOADMENU, 0, reinterpret_cast<LPARAM>(&withEmpty)), 1);
    EXPECT_TRUE(IsMenu(menu));
    EXPECT_EQ(Send(EBM_GETGROUPCOUNT), 3);
    EXPECT_EQ(Send(EBM_FINDGROUP, 2), 2);  // "Top" at menu position 2
    DestroyMenu(menu);

    // With an instance given, the handle field carries a menu resource id instead. No menu can be
    // loaded for 4242, and the bar answers 0.
    EBMENU missing = {GetModuleHandleW(nullptr), reinterpret_cast<HMENU>(UINT_PTR(4242)), FALSE};
    EXPECT_EQ(Send(EBM_LOADMENU, 0, reinterpret_cast<LPARAM>(&missing)), 0);
}

TEST_F(ExplorerBar, RecordsAreWrittenUpToTheirStatedSize)
{
    // Pointer-sized text and data: six 32-bit words on i686, wider on x86_64.
    EXPECT_EQ(sizeof(EBGROUPINFOW), sizeof(void *) == 8 ? 32u : 24u);
    EXPECT_EQ(sizeof(EBITEMINFOW), sizeof(void *) == 8 ? 32u : 24u);
    EXPECT_EQ(offsetof(EBGROUPINFOW, data), sizeof(void *) == 8 ? 24u : 20u);

    AddGroup(L"Tasks", 5);
    AddItem(0, L"New", 101);
    AddItem(0, L"Open", 102);
    Send(EBM_SETGROUPDATA, 0, 0x5EED);
    Send(EBM_SETITEMDATA, 102, 0xDA7A);

    // The bytes after the record stand guard: a write beyond the record shows up in them.
    struct {
        EBGROUPINFOW info;
        unsigned char after[8];
    } buffer;
    const unsigned char fill = 0xCD;
    memset(&buffer, fill, sizeof buffer);
    buffer.info.size = offsetof(EBGROUPINFOW, text);  // room for the size and the index only
    EXPECT_EQ(Send(EBM_GETGROUPW, 0, reinterpret_cast<LPARAM>(&buffer)), 1);
    EXPECT_EQ(buffer.info.index, 0);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&buffer);
    // On x86_64 this covers bytes 8 to 39: the record's fields from the text on, and the 8 guard
    // bytes.
    for (size_t k = offsetof(EBGROUPINFOW, text); k < sizeof buffer; ++k)
        ASSERT_EQ(bytes[k], fill) << "byte " << k << " lies past the stated size";

    // Filled afresh so that the values read below can only come from this second call. The text
    // comes back as a pointer set by the bar, and the size field keeps what the caller stated.
    memset(&buffer, fill, sizeof buffer);
    buffer.info.size = sizeof buffer;  // larger than the record: only the record is written
    EXPECT_EQ(Send(EBM_GETGROUPW, 0, reinterpret_cast<LPARAM>(&buffer)), 1);
    EXPECT_STREQ(buffer.info.text, L"Tasks");
    EXPECT_EQ(buffer.info.id, 5);
    EXPECT_TRUE(buffer.info.expanded);
    EXPECT_EQ(buffer.info.data, 0x5EED);
    EXPECT_EQ(buffer.info.size, sizeof buffer);
    for (unsigned char b : buffer.after)
        EXPECT_EQ(b, fill);

    EBITEMINFOW item = {};
    item.size = sizeof item;
    // Here the position is input and the WPARAM is the group, while EBM_GETITEMA below takes an
    // item id and fills in the position.
    item.position = 1;
    EXPECT_EQ(Send(EBM_GETITEMBYPOSW, 0, reinterpret_cast<LPARAM>(&item)), 1);
    EXPECT_EQ(item.id, 102u);
    EXPECT_STREQ(item.text, L"Open");
    EXPECT_EQ(item.data, 0xDA7A);
    // As in the narrow notifications, the narrow record carries an empty text, while its other
    // fields are still filled in.
    EBITEMINFOA narrow = {};
    narrow.size = sizeof narrow;
    EXPECT_EQ(Send(EBM_GETITEMA, 101, reinterpret_cast<LPARAM>(&narrow)), 1);
    EXPECT_EQ(narrow.position, 0);
    EXPECT_STREQ(narrow.text, "");

    // A stated size of 0, a null record and an unknown item are each refused with 0.
    EBGROUPINFOW zero = {};
    EXPECT_EQ(Send(EBM_GETGROUPW, 0, reinterpret_cast<LPARAM>(&zero)), 0);
    EXPECT_EQ(Send(EBM_GETGROUPW, 0, 0), 0);
    EXPECT_EQ(Send(EBM_GETITEMW, 999, reinterpret_cast<LPARAM>(&item)), 0);
}

TEST_F(ExplorerBar, BackgroundImageNeedsAnImageThatLoads)
{
    kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok());
    ASSERT_FALSE(kvtest::WriteExplorerImageSkin(dir.Path()).empty());
    const std::wstring image = std::wstring(dir.Path().begin(), dir.Path().end()) + L"\\explorer_image.png";
    const std::wstring missing = std::wstring(dir.Path().begin(), dir.Path().end()) + L"\\missing.png";
    // EBBKF_REFUSED fails even with a file that loads, so the flag alone decides there. Flags of 0
    // need no file and succeed.
    const struct {
        DWORD flags;
        const wchar_t *file;
        LRESULT expect;
    } cases[] = {
        {EBBKF_REFUSED, image.c_str(), 0},
        {EBBKF_FILE, missing.c_str(), 0},
        {EBBKF_FILE, image.c_str(), 1},
        {EBBKF_FILE | EBBKF_HIDDEN, image.c_str(), 1},
        {0, nullptr, 1},
    };
    for (const auto &c : cases) {
        EBBKIMAGEW record = {sizeof record, c.flags, c.file, 50, 100};
        EXPECT_EQ(Send(EBM_SETBKIMAGEW, 0, reinterpret_cast<LPARAM>(&record)), c.expect) << "flags " << c.flags;
    }
    // The stated size covers just the size field. The bar must refuse the record although its
    // flags and file would do.
    EBBKIMAGEW shortRecord = {sizeof(UINT), EBBKF_FILE, image.c_str(), 0, 0};
    EXPECT_EQ(Send(EBM_SETBKIMAGEW, 0, reinterpret_cast<LPARAM>(&shortRecord)), 0);
}

TEST_F(ExplorerBar, ColourSchemeAppliesItsExplorerBarSkin)
{
    kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok());
    ASSERT_FALSE(kvtest::WriteExplorerSchemeSkin(dir.Path()).empty());
    AddGroup(L"first");
    AddGroup(L"second");
    // Without a skin named by the theme the bar keeps its style.
    ASSERT_TRUE(LoadColorScheme(dir.File("absent.thm").c_str(), 0));
    // The theme file does not exist, yet loading it succeeds. No explorer bar skin is named then,
    // so applying answers 0.
    EXPECT_EQ(ApplyColorScheme(m_bar, 0, 0), 0);
    EXPECT_EQ(Send(EBM_GETSTYLE), EBS_STYLE_SCHEME);

    // The theme names the skin without a folder, so it is written into the folder that already
    // holds the skin.
    const std::string theme = dir.File("bars.thm");
    FILE *f = std::fopen(theme.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("[ExplorerBar]\nCustom = explorer_scheme.inf\n", f);
    // Closing flushes the buffered text, which must be on disk before LoadColorScheme reads the
    // file.
    std::fclose(f);
    ASSERT_TRUE(LoadColorScheme(theme.c_str(), 0));
    EXPECT_EQ(ApplyColorScheme(m_bar, 0, 0), 1);
    EXPECT_EQ(Send(EBM_GETSTYLE), EBS_STYLE_SKINSCHEME);
    // The groups took the file's scheme groups in order; a name moves a group to another.
    EBSTATECOLORS colours = {};
    // Size and state are input: they say how much the bar may write and which state's colours are
    // wanted.
    colours.size = sizeof colours;
    colours.state = 2;
    ASSERT_EQ(Send(EBM_GETHEADERCOLORS, 1, reinterpret_cast<LPARAM>(&colours)), 1);
    EXPECT_EQ(colours.backgroundStart, kvtest::kSchemeGreenHeader);
    EXPECT_EQ(Send(EBM_SETSCHEMEGROUP, 1, reinterpret_cast<LPARAM>("blue")), 1);
    ASSERT_EQ(Send(EBM_GETHEADERCOLORS, 1, reinterpret_cast<LPARAM>(&colours)), 1);
    EXPECT_EQ(colours.backgroundStart, kvtest::kSchemeBlueHeader);
    // A name that the skin's scheme groups do not contain is answered with 0.
    EXPECT_EQ(Send(EBM_SETSCHEMEGROUP, 1, reinterpret_cast<LPARAM>("Red")), 0);
    colours.state = 2;
    ASSERT_EQ(Send(EBM_GETITEMCOLORS, 0, reinterpret_cast<LPARAM>(&colours)), 1);
    EXPECT_EQ(colours.backgroundStart, kvtest::kSchemeSelectedItem);
    // The loaded scheme applies to the whole process, so later tests would otherwise start with
    // this theme.
    ASSERT_TRUE(LoadColorScheme(dir.File("absent.thm").c_str(), 0));
}

} // namespace
