// Dialog classes, message maps, data exchange and the tooltip dialog on a test template.
#include "AtlTestIds.h"
#include "platform/atl/DataExchange.h"
#include "platform/atl/DialogImpl.h"
#include "platform/atl/ToolTipDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Process-wide, so what one case recorded is still there for the next; a test clears it before it
// counts.
std::vector<UINT> g_beeps;

void RecordBeep(UINT type) { g_beeps.push_back(type); }

// A base map that handles WM_APP and leaves WM_APP + 1 unhandled.
class CBaseMap : public CMessageMap {
public:
    int baseCalls = 0;
    BEGIN_MSG_MAP(CBaseMap)
        MESSAGE_HANDLER(WM_APP, OnApp)
    END_MSG_MAP()
    LRESULT OnApp(UINT, WPARAM, LPARAM, BOOL&)
    {
        ++baseCalls;
        return 11;
    }
};

// The order of the map entries decides who answers: the tooltip member sees a message first, then
// the handlers here, then the map of CBaseMap, and reflection comes last.
class CExchangeDlg : public CDialogImpl<CExchangeDlg>, public CBaseMap {
public:
    enum { IDD = IDD_EXCHANGE };

    // OnInitDialog loads these values into the controls, so the tests expect them on screen right
    // after Create. They are also what must survive a save that fails.
    std::string name = "clip.avi";
    int count = 12;
    BYTE enabled = 1;
    int limit = 99;
    int declinedCalls = 0;
    int commands = 0;
    int reflectedDraws = 0;
    CToolTipDialog tips;

    BEGIN_MSG_MAP(CExchangeDlg)
        CHAIN_MSG_MAP_MEMBER(tips)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_APP + 1, OnDeclined)
        MESSAGE_HANDLER(WM_APP, OnDeclined)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
        CHAIN_MSG_MAP(CBaseMap)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) { return DoDataExchange(false) ? TRUE : FALSE; }
    // Looks at the message and lets the table go on.
    LRESULT OnDeclined(UINT, WPARAM, LPARAM, BOOL& bHandled)
    {
        ++declinedCalls;
        // Clearing the flag drops the 0 returned below and lets the search go on. For WM_APP that
        // leads to CBaseMap and its 11; for WM_APP + 1 no later entry matches.
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&)
    {
        // Only counts and leaves the dialog open, so a test can go on using the window after Esc.
        ++commands;
        return 0;
    }

    bool DoDataExchange(bool save)
    {
        CDataExchange dx(m_hWnd, save);
        // The && chain stops at the first field that fails, so the order matters: a bad count
        // leaves enabled and limit untouched, while name has already been exchanged.
        return dx.Text(IDC_NAME, name) && dx.Int(IDC_COUNT, count) && dx.Check(IDC_ENABLED, enabled) &&
               dx.Int(IDC_LIMIT, limit);
    }
};

std::string TextOf(HWND dlg, int id)
{
    char text[128] = {};
    GetDlgItemTextA(dlg, id, text, sizeof text);
    return text;
}

LRESULT CALLBACK OwnerDrawnButtonProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR ref)
{
    // Counts the reflected draw and still passes it on. The reference data is the address of a
    // local int in the test, so the subclass must be removed before that variable goes.
    if (msg == OCM_DRAWITEM)
        ++*reinterpret_cast<int*>(ref);
    return DefSubclassProc(hWnd, msg, wParam, lParam);
}

TEST(DialogLayerTest, DataExchangeLoadsAndSavesTextIntegersAndByteChecks)
{
    CExchangeDlg dlg;
    ASSERT_NE(nullptr, dlg.Create(nullptr));
    EXPECT_EQ("clip.avi", TextOf(dlg, IDC_NAME));
    EXPECT_EQ("12", TextOf(dlg, IDC_COUNT));
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dlg, IDC_ENABLED));
    EXPECT_EQ("99", TextOf(dlg, IDC_LIMIT));

    SetDlgItemTextA(dlg, IDC_NAME, "out.mp4");
    // Blanks around a number and a minus sign are accepted: " -40 " is read as -40.
    SetDlgItemTextA(dlg, IDC_COUNT, " -40 ");
    CheckDlgButton(dlg, IDC_ENABLED, BST_UNCHECKED);
    // The largest value an int can hold must still pass; the next test covers one beyond the
    // range.
    SetDlgItemTextA(dlg, IDC_LIMIT, "2147483647");
    ASSERT_TRUE(dlg.DoDataExchange(true));
    EXPECT_EQ("out.mp4", dlg.name);
    EXPECT_EQ(-40, dlg.count);
    EXPECT_EQ(0, dlg.enabled);
    EXPECT_EQ(2147483647, dlg.limit);
    dlg.DestroyWindow();
    EXPECT_EQ(nullptr, dlg.m_hWnd);
}

TEST(DialogLayerTest, BadIntegerBeepsFocusesItsEditAndLeavesLaterFieldsUnread)
{
    // The hook is set on the class, not on one exchange, so it stays in force until the nullptr at
    // the end of the test takes it out.
    CDataExchange::SetBeep(RecordBeep);
    struct Case {
        const char* text;
    };
    // Trailing letters, no digits at all, a value above 2147483647 and a fraction: each must be
    // refused whole, not read up to the first odd character as 12 or 1.
    for (const char* bad : {"12x", "", "99999999999", "1.5"}) {
        g_beeps.clear();
        CExchangeDlg dlg;
        ASSERT_NE(nullptr, dlg.Create(nullptr));
        ShowWindow(dlg, SW_SHOW);
        SetForegroundWindow(dlg);
        SetDlgItemTextA(dlg, IDC_NAME, "kept");
        SetDlgItemTextA(dlg, IDC_COUNT, bad);
        CheckDlgButton(dlg, IDC_ENABLED, BST_UNCHECKED);
        // A valid number on purpose: if limit is still 99 afterwards, the field was skipped and
        // not rejected.
        SetDlgItemTextA(dlg, IDC_LIMIT, "5");
        // Focus starts on another edit, so finding it on the count field later proves that the
        // failed exchange moved it.
        SetFocus(GetDlgItem(dlg, IDC_NAME));

        EXPECT_FALSE(dlg.DoDataExchange(true)) << bad;
        EXPECT_EQ(1u, g_beeps.size()) << bad;
        EXPECT_EQ(GetDlgItem(dlg, IDC_COUNT), GetFocus()) << bad;
        EXPECT_EQ("kept", dlg.name);        // read before the bad field
        EXPECT_EQ(12, dlg.count);           // unchanged
        EXPECT_EQ(1, dlg.enabled);          // after it: never read
        EXPECT_EQ(99, dlg.limit);
        dlg.DestroyWindow();
    }
    CDataExchange::SetBeep(nullptr);
}

TEST(DialogLayerTest, MessageMapHonoursHandledFlagChainingAndReflection)
{
    CExchangeDlg dlg;
    ASSERT_NE(nullptr, dlg.Create(nullptr));
    // WM_APP: declined by the first handler, answered by the chained base.
    EXPECT_EQ(11, SendMessageA(dlg, WM_APP, 0, 0));
    EXPECT_EQ(1, dlg.declinedCalls);
    EXPECT_EQ(1, dlg.baseCalls);
    // WM_APP + 1: nobody takes it.
    EXPECT_EQ(0, SendMessageA(dlg, WM_APP + 1, 0, 0));
    EXPECT_EQ(2, dlg.declinedCalls);
    EXPECT_EQ(1, dlg.baseCalls);
    // Esc through the dialog manager arrives as IDCANCEL.
    MSG msg = {dlg.GetDlgItem(IDC_NAME), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    IsDialogMessageA(dlg, &msg);
    EXPECT_EQ(1, dlg.commands);

    // The owner-drawn button draws through the reflected message.
    int reflected = 0;
    HWND button = dlg.GetDlgItem(IDC_OWNERDRAWN);
    ASSERT_TRUE(SetWindowSubclass(button, OwnerDrawnButtonProc, 1, reinterpret_cast<DWORD_PTR>(&reflected)));
    ShowWindow(dlg, SW_SHOW);
    UpdateWindow(dlg);
    // RDW_UPDATENOW paints before the call returns, so the counter is ready for the check. The
    // number of paints may vary, hence the test for more than zero.
    RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_GT(reflected, 0);
    RemoveWindowSubclass(button, OwnerDrawnButtonProc, 1);
    dlg.DestroyWindow();
}

TEST(DialogLayerTest, ModalDialogEndsWithItsCode)
{
    class CModal : public CDialogImpl<CModal> {
    public:
        enum { IDD = IDD_EXCHANGE };
        BEGIN_MSG_MAP(CModal)
            MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
            COMMAND_ID_HANDLER(IDOK, OnOk)
        END_MSG_MAP()
        LRESULT OnInit(UINT, WPARAM, LPARAM, BOOL&)
        {
            // Posted and not sent, so OnOk runs from the modal loop after WM_INITDIALOG has
            // returned.
            PostMessageA(m_hWnd, WM_COMMAND, IDOK, 0);
            return TRUE;
        }
        LRESULT OnOk(WORD, WORD, HWND, BOOL&)
        {
            EndDialog(42);
            return 0;
        }
    } modal;
    EXPECT_EQ(42, modal.DoModal(nullptr));
    // The modal mark outlives the window: it is still set when the handle is already null.
    EXPECT_TRUE(modal.IsModal());
    EXPECT_EQ(nullptr, modal.m_hWnd);
}

TEST(DialogLayerTest, ToolTipDialogMakesToolsWithTheStylesAndTexts)
{
    CExchangeDlg dlg;
    ASSERT_NE(nullptr, dlg.Create(nullptr));
    HWND tip = dlg.tips.GetToolTip();
    ASSERT_NE(nullptr, tip);
    const LONG_PTR style = GetWindowLongPtrA(tip, GWL_STYLE);
    EXPECT_EQ(TTS_NOPREFIX | TTS_NOFADE, style & (TTS_NOPREFIX | TTS_NOFADE));
    // The control with a string-table text has a tool from the start.
    ASSERT_EQ(1, dlg.tips.TTGetToolCount());
    EXPECT_TRUE(dlg.tips.TTSetText(IDC_LIMIT, "Add blank border to keep aspect if need"));
    EXPECT_TRUE(dlg.tips.TTSetText(IDC_LIMIT, "Stretch to fit"));
    // One tool from the start plus one for IDC_LIMIT makes 2; the second text for the same control
    // replaced the first and added no tool.
    EXPECT_EQ(2, dlg.tips.TTGetToolCount());

    TTTOOLINFOA info = {};
    char text[128] = {};
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    info.hwnd = dlg;
    // The tooltip finds a tool by the pair of hwnd and uId. With TTF_IDISHWND the uId is the
    // window handle of the control, not its numeric id.
    info.uId = reinterpret_cast<UINT_PTR>(dlg.GetDlgItem(IDC_LIMIT));
    // The message copies the text here without being told the buffer's size, so the buffer must be
    // larger than the longest text a tool may have.
    info.lpszText = text;
    ASSERT_TRUE(SendMessageA(tip, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_STREQ("Stretch to fit", text);
    EXPECT_EQ(static_cast<UINT>(TTF_IDISHWND | TTF_TRANSPARENT | TTF_SUBCLASS),
              info.uFlags & (TTF_IDISHWND | TTF_TRANSPARENT | TTF_SUBCLASS));
    dlg.DestroyWindow();
    EXPECT_FALSE(IsWindow(tip));
}

} // namespace
