/*
 * Runs real modal property sheets and checks which pages get created and applied, and where the
 * sheet stands. Since DoModal blocks, the pages themselves drive the test: each one posts messages
 * from its own window procedure, and the modal loop delivers them after the current message is
 * done. The results collect in the page and sheet objects or in a shared placement record, and are
 * checked once DoModal has returned.
 */
#include "AtlTestIds.h"
#include "platform/atl/PropertySheet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives the running sheet from inside its modal loop: each page, when made, posts the
// next step to the sheet.
class CTestPage : public CPropertyPage {
public:
    CTestPage(UINT id, const char* title) : CPropertyPage(id, title) {}
    int applies = 0;
    int inits = 0;
    // Not owned, and consumed from the front, one step per initialised page. Null or empty means
    // that the page posts nothing.
    std::vector<int>* script = nullptr;  // steps posted at WM_INITDIALOG

    bool OnApply() override
    {
        ++applies;
        return true;
    }

protected:
    BOOL ProcessPageMessage(HWND hWnd, UINT uMsg, WPARAM, LPARAM, LRESULT& lResult) override
    {
        if (uMsg != WM_INITDIALOG)
            return FALSE;
        ++inits;
        HWND sheet = GetParent(hWnd);
        if (script && !script->empty()) {
            const int step = script->front();
            script->erase(script->begin());
            // A step of zero or more is the index of the page to show, a negative one presses OK.
            // With 2 on page one and -1 on page three, the sheet goes from the first page to the
            // third and closes.
            if (step >= 0)
                PostMessageA(sheet, PSM_SETCURSEL, static_cast<WPARAM>(step), 0);
            else
                PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        }
        lResult = TRUE;
        return TRUE;
    }
};

class CTestSheet : public CPropertySheet {
public:
    CTestSheet() : CPropertySheet("Preferences", 0) {}
    RECT atInit = {};
    // Starts as true, so the false expected later can only come from OnSheetInitialized having run
    // before the sheet was centred.
    bool centeredBeforeShow = true;

protected:
    void OnSheetInitialized() override { centeredBeforeShow = IsCentered(); }
};

TEST(PropertySheetTest, PageNeverShownGetsNoApplyAndTheSheetCentresOnItsParent)
{
    HWND parent = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 700, 560, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, parent);
    CTestSheet sheet;
    CTestPage one(IDD_PAGE_ONE, "General");
    CTestPage two(IDD_PAGE_TWO, "DVD Convert");
    CTestPage three(IDD_PAGE_THREE, "Encoding");
    // Page one (made first) shows page three; page three presses OK.
    std::vector<int> stepsOne{2};
    std::vector<int> stepsThree{-1};
    one.script = &stepsOne;
    three.script = &stepsThree;
    sheet.AddPage(one);
    sheet.AddPage(two);
    sheet.AddPage(three);

    EXPECT_GT(sheet.DoModal(parent), 0);
    EXPECT_EQ(1, one.inits);
    // A page's dialog is made when the page is first shown. The script jumps from index 0 to 2, so
    // page two is never made and OK has nothing to apply there.
    EXPECT_EQ(0, two.inits);
    EXPECT_EQ(1, three.inits);
    EXPECT_EQ(1, one.applies);
    EXPECT_EQ(0, two.applies);
    EXPECT_EQ(1, three.applies);
    EXPECT_TRUE(sheet.IsCentered());
    EXPECT_FALSE(sheet.centeredBeforeShow);
    DestroyWindow(parent);
}

// Where the sheet stood while it ran, and whether a move by the user stayed.
struct CPlacement {
    RECT first = {};
    RECT afterSwitch = {};
};

class CPlacementPage : public CPropertyPage {
public:
    CPlacementPage(UINT id, CPlacement& placement, bool first)
        : CPropertyPage(id, first ? "One" : "Two"), m_placement(placement), m_first(first)
    {
    }

protected:
    BOOL ProcessPageMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM, LRESULT& lResult) override
    {
        HWND sheet = GetParent(hWnd);
        if (uMsg == WM_INITDIALOG) {
            PostMessageA(hWnd, WM_APP, 0, 0);  // measured once the sheet is on screen
            lResult = TRUE;
            return TRUE;
        }
        if (uMsg == WM_APP) {
            if (m_first) {
                // Measured before the move below, as this rectangle has to show where the sheet
                // itself chose to stand.
                GetWindowRect(sheet, &m_placement.first);
                // The user moves the sheet; showing another page must not centre it again.
                SetWindowPos(sheet, nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
                PostMessageA(sheet, PSM_SETCURSEL, 1, 0);
            } else {
                // Page two is made only by the switch, so its WM_APP arrives after the move and
                // after any centring the switch could have caused.
                GetWindowRect(sheet, &m_placement.afterSwitch);
                PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
            }
            (void)wParam;
            return TRUE;
        }
        return FALSE;
    }

private:
    // Both pages write into the same record, which must outlive them; the test declares it before
    // the pages.
    CPlacement& m_placement;
    bool m_first;
};

TEST(PropertySheetTest, SheetIsCentredOnceOnly)
{
    HWND parent = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150, 800, 600, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, parent);
    CPlacement placement;
    CPropertySheet sheet("Preferences");
    CPlacementPage one(IDD_PAGE_ONE, placement, true);
    CPlacementPage two(IDD_PAGE_TWO, placement, false);
    sheet.AddPage(one);
    sheet.AddPage(two);
    sheet.DoModal(parent);

    RECT pr;
    GetWindowRect(parent, &pr);
    const RECT& s = placement.first;
    // Compares midpoints, with one pixel allowed for halves that round. A parent from 200 to 1000
    // has its middle at 600, so the sheet's middle may lie from 599 to 601.
    EXPECT_NEAR((pr.left + pr.right) / 2, (s.left + s.right) / 2, 1);
    EXPECT_NEAR((pr.top + pr.bottom) / 2, (s.top + s.bottom) / 2, 1);
    EXPECT_EQ(5, placement.afterSwitch.left);
    EXPECT_EQ(5, placement.afterSwitch.top);
    DestroyWindow(parent);
}

} // namespace
