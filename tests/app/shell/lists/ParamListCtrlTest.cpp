/*
 * Drives the parameter grid in a real host window, partly by direct calls and partly by the
 * messages a user's clicks and keys would send. The fixture opens the host and fills the grid
 * before each test, and the tests then look items up by number. Values flow both ways: ShowParams
 * copies a profile's block into the items, and a finished edit goes through the host into the
 * profile that editTarget points at. A test that expects an edit to reach a block therefore has to
 * set editTarget as well as show the profile.
 */
#include "ListsHost.h"

#include "app/engine/model/CnvProfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// GoogleTest builds a new fixture object for each test, so the host, its notices and its
// editTarget do not carry over.
class ParamListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failure here skips the test body but not TearDown, so DestroyWindow is called even
        // when the host did not open.
        ASSERT_TRUE(m_host.Open());
        m_host.params.BuildItems();
        m_host.Repaint();
    }
    void TearDown() override { m_host.DestroyWindow(); }

    CParamListCtrl& List() { return m_host.params; }
    // Uses EXPECT because ASSERT macros cannot return from a function that has a value to return.
    // A missing item is recorded as a failure and comes back as null.
    CPropertyItem* Item(int id)
    {
        CPropertyItem* item = List().FindByData(id);
        EXPECT_NE(nullptr, item) << id;
        return item;
    }
    std::string Shown(int id)
    {
        CPropertyItem* item = Item(id);
        return item ? item->GetValue().ToDisplay() : "<none>";
    }
    // Counts the rows of the list box, not the items: a folded category's children are left out
    // although FindByData still finds them.
    int Rows() const { return static_cast<int>(SendMessageA(m_host.params, LB_GETCOUNT, 0, 0)); }
    // The user's way in: the in-place editor opened on the item, the text typed, Enter.
    void Edit(int id, const char* typed)
    {
        CPropertyItem* item = Item(id);
        // An ASSERT in this helper leaves only the helper; the calling test goes on with its next
        // line.
        ASSERT_TRUE(List().BeginEdit(item)) << id;
        ASSERT_NE(nullptr, List().GetEditor());
        SetWindowTextA(List().GetEditor(), typed);
        // Enter is what finishes the edit; the text set above is only in the editor until then.
        m_host.Key(List().GetEditor(), VK_RETURN);
        EXPECT_EQ(nullptr, List().GetEditor()) << id << " \"" << typed << '"';
    }

    CListsHost m_host;
};

TEST_F(ParamListCtrlTest, FirstValuesInDisplayOrder)
{
    // The order here is the display order, which is not the numeric one: 115 stands before 114.
    // Numbers 101 to 118 would make 18 rows, but 116 has no item, which leaves 17.
    const struct {
        int id;
        const char* name;
        PropKind kind;
        const char* shown;
    } rows[] = {
        {101, "General", PropKind::Category, ""},
        {102, "Type", PropKind::ReadOnly, "MP4"},
        {103, "Start time", PropKind::Edit, "00:00:00"},
        {104, "Duration", PropKind::Edit, "FULL"},
        {105, "Video", PropKind::Category, ""},
        {106, "Codec", PropKind::ReadOnly, "mpeg4"},
        {107, "Bitrate", PropKind::Edit, "512000"},
        {108, "Width", PropKind::Edit, "320"},
        {109, "Height", PropKind::Edit, "240"},
        {110, "FPS", PropKind::Edit, "29.97"},
        {111, "Audio", PropKind::Category, ""},
        {112, "Codec", PropKind::ReadOnly, "aac"},
        {113, "Bitrate", PropKind::Edit, "96000"},
        {115, "Channel", PropKind::Edit, "2"},
        {114, "Sample Rate", PropKind::Edit, "0"},
        {117, "Time shift", PropKind::Edit, "0"},
        {118, "Enabled", PropKind::Check, ""},
    };
    ASSERT_EQ(17, Rows());
    for (int row = 0; row < 17; ++row) {
        // The list box keeps the item's pointer as row data, so this walks what is displayed
        // without going through FindByData.
        auto* item = reinterpret_cast<CPropertyItem*>(SendMessageA(m_host.params, LB_GETITEMDATA, row, 0));
        ASSERT_NE(nullptr, item) << row;
        EXPECT_EQ(rows[row].id, item->GetItemData()) << row;
        EXPECT_EQ(rows[row].name, item->GetName()) << row;
        EXPECT_EQ(rows[row].kind, item->GetKind()) << row;
        // Categories and the check item are left out of the text comparison; the check's state is
        // tested after the loop through boolValue.
        if (item->GetKind() != PropKind::Category && item->GetKind() != PropKind::Check) {
            EXPECT_EQ(rows[row].shown, item->GetValue().ToDisplay()) << row;
        }
    }
    EXPECT_TRUE(Item(118)->GetValue().boolValue);
    EXPECT_EQ(CPropValue::Int, Item(107)->GetValue().type);
    EXPECT_EQ(CPropValue::Real, Item(110)->GetValue().type);
    EXPECT_EQ(nullptr, List().FindByData(116));
}

TEST_F(ParamListCtrlTest, ShowsABlockAndVideoOffFoldsTheVideoItems)
{
    CCnvProfile profile;
    profile.SetDefaults(CNV_FILE_AVI);
    // A reference into the profile, so the later changes to p are seen by the next ShowParams
    // without setting anything back.
    CnvParams& p = profile.Params();
    // 3725 is 1 * 3600 + 2 * 60 + 5, shown as 01:02:05.
    p.startTime = 3725;
    // 99 hours, 59 minutes and 59 seconds: the longest duration still shown as a clock text. One
    // second more, set further down, reads FULL.
    p.duration = 359999;
    p.width = 640;
    p.height = 480;
    p.frameRate = 25.0;
    p.videoBitrate = 1500000;
    p.audioBitrate = 128000;
    p.sampleRate = 44100;
    p.channels = 1;
    p.timeShift = -250;
    p.audioEnabled = 0;
    p.videoEnabled = 0;
    List().ShowParams(&profile);

    EXPECT_EQ(CnvIdToName(CNV_NAME_FILE_TYPE, p.fileType), Shown(102));
    EXPECT_EQ("01:02:05", Shown(103));
    EXPECT_EQ("99:59:59", Shown(104));
    EXPECT_EQ(CnvIdToName(CNV_NAME_VIDEO_CODEC, p.videoCodec), Shown(106));
    EXPECT_EQ("1500000", Shown(107));
    EXPECT_EQ("640", Shown(108));
    EXPECT_EQ("480", Shown(109));
    EXPECT_EQ("25", Shown(110));
    EXPECT_EQ(CnvIdToName(CNV_NAME_AUDIO_CODEC, p.audioCodec), Shown(112));
    EXPECT_EQ("128000", Shown(113));
    EXPECT_EQ("44100", Shown(114));
    EXPECT_EQ("1", Shown(115));
    EXPECT_EQ("-250", Shown(117));
    EXPECT_FALSE(Item(118)->GetValue().boolValue);

    // Video off: the four video numbers disabled and the category folded away.
    auto* video = static_cast<CCategoryProperty*>(Item(105));
    EXPECT_FALSE(video->IsExpanded());
    // Folding hides five rows, the codec and the four numbers, and the category's own row stays:
    // 17 - 5 = 12.
    EXPECT_EQ(12, Rows());
    for (int id : {107, 108, 109, 110})
        EXPECT_FALSE(Item(id)->IsEnabled()) << id;
    // The video codec is hidden with its category but not disabled. The audio bitrate stays
    // enabled too, although audioEnabled is 0 in this block.
    EXPECT_TRUE(Item(106)->IsEnabled());
    EXPECT_TRUE(Item(113)->IsEnabled());
    // No editor opens on an item that is disabled and folded away.
    EXPECT_FALSE(List().BeginEdit(Item(108)));

    p.videoEnabled = 1;
    p.duration = 360000;
    List().ShowParams(&profile);
    EXPECT_TRUE(video->IsExpanded());
    EXPECT_EQ(17, Rows());
    for (int id : {107, 108, 109, 110})
        EXPECT_TRUE(Item(id)->IsEnabled()) << id;
    EXPECT_EQ("FULL", Shown(104));

    // Showing closes an open editor without writing it.
    ASSERT_TRUE(List().BeginEdit(Item(108)));
    // Typed but not confirmed with Enter, so 800 must turn up neither in the grid nor in the
    // block.
    SetWindowTextA(List().GetEditor(), "800");
    List().ShowParams(&profile);
    EXPECT_EQ(nullptr, List().GetEditor());
    EXPECT_EQ("640", Shown(108));
    EXPECT_EQ(640, p.width);
}

TEST_F(ParamListCtrlTest, EditsAreWrittenIntoTheShownBlock)
{
    CCnvProfile profile;
    profile.SetDefaults(CNV_FILE_MP4);
    // The host writes finished edits into this profile; showing the profile in the grid does not
    // set it.
    m_host.editTarget = &profile;
    List().ShowParams(&profile);
    const CnvParams& p = profile.Params();

    // The rows run in order on one block, so the last row for each number decides the field values
    // checked after the loop. Width, for example, goes 640, 0, 4096. A start time of seven
    // characters is read as 0, not as one hour.
    const struct {
        int id;
        const char* typed;
        const char* shown;  // what the item shows afterwards: the stored value
    } edits[] = {
        {103, "01:00:00", "01:00:00"},
        {103, "1:00:00", "00:00:00"},
        {104, " 00:10:00 ", "00:10:00"},
        {104, "FULL", "FULL"},
        {104, "", "FULL"},
        {107, "1500000", "1500000"},
        {108, "640", "640"},
        {108, "-640", "0"},
        {108, "99999", "4096"},
        {109, "480", "480"},
        {110, "25", "25"},
        {110, "1000", "240"},
        {113, "128000", "128000"},
        {113, "-1", "0"},
        {114, "44100", "44100"},
        {114, "9999999", "192000"},
        {115, "1", "1"},
        {115, "-1", "0"},
        {115, "64", "8"},
        {117, "-250", "-250"},
    };
    for (const auto& e : edits) {
        // Edit reports failures from its own lines; the trace adds which row of the table was
        // being typed.
        SCOPED_TRACE(std::to_string(e.id) + " \"" + e.typed + '"');
        Edit(e.id, e.typed);
        EXPECT_EQ(e.shown, Shown(e.id));
    }
    EXPECT_EQ(0u, p.startTime);
    EXPECT_EQ(kCnvWholeSource, p.duration);
    EXPECT_EQ(1500000, p.videoBitrate);
    EXPECT_EQ(4096, p.width);
    EXPECT_EQ(480, p.height);
    EXPECT_DOUBLE_EQ(240.0, p.frameRate);
    EXPECT_EQ(0, p.audioBitrate);
    EXPECT_EQ(192000u, p.sampleRate);
    EXPECT_EQ(8u, p.channels);
    EXPECT_EQ(-250, p.timeShift);

    // The table left start and duration at 0 and the whole source, so these two edits show that
    // real times are stored as seconds.
    Edit(103, "01:00:00");
    EXPECT_EQ(3600u, p.startTime);
    Edit(104, " 00:10:00 ");
    EXPECT_EQ(600u, p.duration);

    // The check item: a click in its value column.
    ASSERT_TRUE(p.audioEnabled);
    RECT rc;
    ASSERT_TRUE(List().GetItemRect(Item(118), rc));
    // Ten pixels past the name column and halfway down the row, which lands in the value column
    // where the check is toggled.
    const LPARAM at = MAKELPARAM(List().GetNameWidth() + 10, (rc.top + rc.bottom) / 2);
    SendMessageA(List(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(List(), WM_LBUTTONUP, 0, at);
    CListsHost::Pump();
    EXPECT_EQ(0, p.audioEnabled);

    // Without a block to write to, an edit changes nothing.
    const CnvParams before = p;
    m_host.editTarget = nullptr;
    // Edit itself checks only that the editor opens and closes; the comparison below shows that
    // the block kept its width of 4096.
    Edit(108, "320");
    EXPECT_EQ(0, std::memcmp(&before, &p, sizeof p));
    // Read-only items and categories write nothing either.
    m_host.editTarget = &profile;
    // Calls ApplyItem directly, without the host in between. A read-only item, a category and a
    // null item must each leave the block as it was.
    List().ApplyItem(&profile, Item(102));
    List().ApplyItem(&profile, Item(105));
    List().ApplyItem(&profile, nullptr);
    EXPECT_EQ(0, std::memcmp(&before, &p, sizeof p));
}

TEST_F(ParamListCtrlTest, HelpTextsAndItemsById)
{
    // The help text is built from the item's displayed name and its description, wrapped in font
    // markup, so a change to either shows up here.
    EXPECT_EQ("<font color=\"darkblue\" face=\"Tahoma\" size=\"10pt\"><b>Sample Rate</b><br>"
              "Output audio sample rate (Hz)<br>(0 - same with source)</font>",
              List().GetItemHelp(Item(114)));
    EXPECT_EQ("<font color=\"darkblue\" face=\"Tahoma\" size=\"10pt\"><b>Enabled</b><br>"
              "Include audio in output file?</font>",
              List().GetItemHelp(Item(118)));
    EXPECT_EQ("<font color=\"darkblue\" face=\"Tahoma\" size=\"10pt\"><b>Audio</b><br>Audio information</font>",
              List().GetItemHelp(Item(111)));

    // Selecting a row reports it, and its help is the one the main window shows.
    m_host.notices.clear();
    RECT rc;
    ASSERT_TRUE(List().GetItemRect(Item(101), rc));
    const LPARAM at = MAKELPARAM(40, (rc.top + rc.bottom) / 2);
    SendMessageA(List(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(List(), WM_LBUTTONUP, 0, at);
    CListsHost::Pump();
    // At least one notice, not exactly one; the last one has to name the clicked item.
    ASSERT_GE(m_host.Count(PIN_SELCHANGED), 1);
    EXPECT_EQ(Item(101), m_host.notices.back().prop);
    EXPECT_NE(std::string::npos, List().GetItemHelp(m_host.notices.back().prop).find("General information"));

    // By id: unknown ids change nothing.
    List().SetItemValue(103, CPropValue::FromText("00:00:30"));
    EXPECT_EQ("00:00:30", Shown(103));
    List().EnableItem(103, false);
    EXPECT_FALSE(Item(103)->IsEnabled());
    List().EnableItem(103, true);
    // Number 116 has no item, so both calls must return without adding a row or touching another
    // item.
    List().SetItemValue(116, CPropValue::FromInt(5));
    List().EnableItem(116, false);
    EXPECT_EQ(17, Rows());
}

}  // namespace
