/*
 * Shows real message boxes and checks their look and their answers. A box blocks its caller, so
 * each test prepares a script and a timer before opening it; the timer fires inside the box's own
 * message loop, finds the window, captures its pixels, runs the script's checks and then presses a
 * button. The button ends the loop, and the result comes back to the test. Script and timer share
 * one global pointer, so only one box can be driven at a time.
 */
#include "app/services/MessageBox.h"
#include "app/services/ProgramInfo.h"
#include "app/services/ServicesStrings.h"
#include "platform/widgets/Gradient.h"
#include "platform/widgets/HtmlMessageBox.h"
#include "platform/widgets/WidgetPaint.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The box's client area as captured from its window, with its layout.
struct CShot {
    HWND box = nullptr;
    int width = 0;
    int height = 0;
    // One DWORD per pixel, row after row from the top; Pixel(x, y) reads index y * width + x.
    std::vector<DWORD> bits;
    RECT text = {};  // the HTML text control, in client coordinates

    COLORREF Pixel(int x, int y) const
    {
        // The bitmap keeps red in the third byte, while COLORREF keeps it in the lowest, so the
        // channels are swapped: 0x00AFEEEE becomes RGB(175, 238, 238).
        const DWORD bgra = bits[static_cast<size_t>(y) * width + x];
        return RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF);
    }

    // Gives the control's place in client coordinates, which match the captured pixels. A control
    // that does not exist gives an empty rectangle.
    RECT ChildRect(int id) const
    {
        RECT rc = {};
        HWND child = GetDlgItem(box, id);
        if (child) {
            GetWindowRect(child, &rc);
            // Converts both corners at once by treating the RECT as two points.
            MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&rc), 2);
        }
        return rc;
    }

    template <typename Pred>
    int Count(const RECT& rc, Pred pred) const
    {
        int n = 0;
        // The rectangle is clipped to the captured area, so one that reaches outside cannot index
        // past the pixels.
        for (int y = std::max(0L, rc.top); y < std::min(static_cast<LONG>(height), rc.bottom); ++y)
            for (int x = std::max(0L, rc.left); x < std::min(static_cast<LONG>(width), rc.right); ++x)
                n += pred(Pixel(x, y)) ? 1 : 0;
        return n;
    }

    // Rows of rc that hold dark or red text pixels, grouped into runs separated by blank rows.
    std::vector<std::pair<int, int>> InkRuns(const RECT& rc) const
    {
        // Each pair holds the first and the last row of a run, both included. Ink in rows 5 to 9
        // and 14 to 18 gives {5, 9} and {14, 18}, so callers add 1 to get a RECT bottom.
        std::vector<std::pair<int, int>> runs;
        bool inRun = false;
        for (int y = rc.top; y < rc.bottom; ++y) {
            const RECT row = {rc.left, y, rc.right, y + 1};
            const bool ink = Count(row, IsInk) > 0;
            if (ink && !inRun)
                runs.emplace_back(y, y);
            if (ink)
                runs.back().second = y;
            inRun = ink;
        }
        return runs;
    }

    // Green alone finds both black and red text, as it is low in both, while the three gradient
    // colours have 238 or more.
    static bool IsInk(COLORREF c) { return GetGValue(c) < 130; }
    static bool IsRed(COLORREF c) { return GetRValue(c) > 160 && GetGValue(c) < 110 && GetBValue(c) < 110; }
    // Pure red adds up to 255 and so does not count as dark.
    static bool IsDark(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 240; }
};

// What a test does while the box is up, and the button it then presses.
struct CBoxScript {
    // Optional; runs first, on the captured picture.
    std::function<void(const CShot&)> inspect;
    // Required, because nothing else closes the box.
    std::function<void(HWND)> press;
    // Stays false if the box never appeared, which RunBox reports as a failure.
    bool ran = false;
    int ticks = 0;
};

// A timer procedure has no parameter for user data, so the current script is passed through this
// pointer.
CBoxScript* g_script = nullptr;

// Looks for a visible top-level window of the dialog class "#32770" on this thread and stops at
// the first. Returns null while the box is not up yet.
HWND FindBox()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hWnd, LPARAM out) -> BOOL {
            char cls[16] = {};
            GetClassNameA(hWnd, cls, sizeof cls);
            if (lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(hWnd)) {
                *reinterpret_cast<HWND*>(out) = hWnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Runs from the box's own modal loop.
void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    CBoxScript& script = *g_script;
    HWND box = FindBox();
    if (!box) {
        // Gives up after 200 ticks without a box, about ten seconds at 50 ms each.
        if (++script.ticks > 200)
            KillTimer(nullptr, id);
        return;
    }
    // Stopped before the script runs, so that messages handled during the checks cannot start it a
    // second time.
    KillTimer(nullptr, id);
    // Repaints the box and its controls at once, so the capture does not depend on paint messages
    // still waiting.
    RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    CShot shot;
    shot.box = box;
    void* bits = nullptr;
    HBITMAP bitmap = CaptureClientArea(box, &bits, &shot.width, &shot.height);
    if (bitmap) {
        const DWORD* pixels = static_cast<const DWORD*>(bits);
        // Copied because the pixels belong to the bitmap, which is deleted next.
        shot.bits.assign(pixels, pixels + static_cast<size_t>(shot.width) * shot.height);
        DeleteObject(bitmap);
    }
    shot.text = shot.ChildRect(kHtmlMessageBoxTextId);
    script.ran = true;
    if (script.inspect && !shot.bits.empty())
        script.inspect(shot);
    // Runs even when the capture failed, since the box would otherwise stay up and block the test.
    script.press(box);
}

int RunBox(CBoxScript& script, HWND owner, const char* html, const char* caption, UINT style)
{
    g_script = &script;
    // The timer has no window, so its messages go to this thread's queue and are dispatched by the
    // box's modal loop. It must be set before the call below, which returns only when the box is
    // closed.
    SetTimer(nullptr, 0, 50, OnTimer);
    const int result = ShowMessageBox(owner, html, caption, style);
    g_script = nullptr;
    EXPECT_TRUE(script.ran) << "the box never showed";
    return result;
}

// Sent, so the button has handled the click when this returns.
void Click(HWND box, int id)
{
    SendMessageA(GetDlgItem(box, id), BM_CLICK, 0, 0);
}

// Posted, so the command is handled only after the script has returned to the message loop.
void PostButtonCommand(HWND box, int id)
{
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

std::string WindowText(HWND hWnd)
{
    char text[256] = {};
    GetWindowTextA(hWnd, text, sizeof text);
    return text;
}

const COLORREF kTop = RGB(175, 238, 238);
const COLORREF kMiddle = RGB(250, 250, 250);
const COLORREF kBottom = RGB(240, 240, 240);
const COLORREF kBand = RGB(240, 240, 240);

TEST(ShowMessageBox, YesNoBoxShowsGradientBandAndCaptionsAndReturnsYes)
{
    CBoxScript script;
    script.inspect = [](const CShot& shot) {
        EXPECT_EQ("Confirm", WindowText(shot.box));
        const RECT yes = shot.ChildRect(IDYES);
        const RECT no = shot.ChildRect(IDNO);
        ASSERT_GT(yes.right, yes.left);
        ASSERT_GT(no.right, no.left);
        // A Yes/No box must not carry an OK button as well.
        EXPECT_EQ(nullptr, GetDlgItem(shot.box, IDOK));
        EXPECT_EQ(LoadResString(IDS_MSGBOX_YES), WindowText(GetDlgItem(shot.box, IDYES)));
        EXPECT_EQ(LoadResString(IDS_MSGBOX_NO), WindowText(GetDlgItem(shot.box, IDNO)));
        // The captions are drawn: dark pixels inside each button's face.
        EXPECT_GT(shot.Count(RECT{yes.left + 4, yes.top + 4, yes.right - 4, yes.bottom - 4}, CShot::IsDark), 5);
        EXPECT_GT(shot.Count(RECT{no.left + 4, no.top + 4, no.right - 4, no.bottom - 4}, CShot::IsDark), 5);

        // Top row, half height and every row above the band along the left margin follow the
        // 256-step gradient of the whole client height.
        EXPECT_EQ(kTop, shot.Pixel(2, 0));
        // The solid band begins 10 pixels above the buttons.
        const int bandTop = yes.top - 10;
        // Makes sure that the pixel at half height, tested next, still lies on the gradient.
        ASSERT_GT(bandTop, shot.height / 2);
        EXPECT_EQ(kMiddle, shot.Pixel(2, shot.height / 2));
        for (int y = 0; y < bandTop; ++y) {
            // Computed from the full client height although the band covers the lower end; a
            // gradient ending at the band would have other colours in these rows.
            const int band = GradientBandOfRow(y, shot.height, 256);
            ASSERT_EQ(static_cast<COLORREF>(GradientStepColor(kTop, kMiddle, kBottom, 256, band)), shot.Pixel(2, y))
                << "row " << y;
        }
        // The button band is solid.
        for (int y = bandTop; y < shot.height; ++y)
            ASSERT_EQ(kBand, shot.Pixel(2, y)) << "row " << y;
        EXPECT_EQ(kBand, shot.Pixel(shot.width - 3, shot.height - 3));
        // The question icon sits in the top left corner.
        EXPECT_GT(shot.Count(RECT{12, 12, 44, 44}, [&](COLORREF c) {
                      return c != shot.Pixel(2, 12) && c != shot.Pixel(2, 43);
                  }),
                  50);
    };
    script.press = [](HWND box) { Click(box, IDYES); };
    EXPECT_EQ(IDYES, RunBox(script, nullptr, "Are you sure to shutdown your PC after conversion?", "Confirm",
                            MB_YESNO | MB_ICONQUESTION));
}

TEST(ShowMessageBox, NoButtonReturnsNoAndCloseIsRefusedWithoutCancel)
{
    CBoxScript script;
    script.press = [](HWND box) {
        // Esc or the close box has no meaning in a Yes/No box.
        SendMessageA(box, WM_COMMAND, IDCANCEL, 0);
        // The cancel command was sent, not posted, so it has been handled by now and the window
        // must still exist.
        EXPECT_TRUE(IsWindow(box));
        PostButtonCommand(box, IDNO);
    };
    EXPECT_EQ(IDNO, RunBox(script, nullptr, "Delete?", "Confirm", MB_YESNO | MB_ICONQUESTION));
}

// MB_DEFBUTTON2 makes No the default. The focus and the dialog's default id must agree on it, and
// Enter must then choose it.
TEST(ShowMessageBox, EnterPressesTheChosenDefaultButton)
{
    CBoxScript script;
    script.inspect = [](const CShot& shot) {
        EXPECT_EQ(GetDlgItem(shot.box, IDNO), GetFocus());
        // The answer holds the button id in the low word and DC_HASDEFID in the high word.
        EXPECT_EQ(MAKELRESULT(IDNO, DC_HASDEFID), SendMessageA(shot.box, DM_GETDEFID, 0, 0));
    };
    script.press = [](HWND) {
        // Posted to the focused control so that the keys pass through the box's message loop, as
        // typed keys do.
        PostMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
        PostMessageA(GetFocus(), WM_KEYUP, VK_RETURN, 0);
    };
    EXPECT_EQ(IDNO, RunBox(script, nullptr, "Overwrite?", "Confirm", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
}

TEST(ShowMessageBox, OkCancelBoxReturnsCancelForEscAndOkBoxReturnsOk)
{
    CBoxScript cancel;
    cancel.inspect = [](const CShot& shot) {
        EXPECT_EQ(LoadResString(IDS_MSGBOX_OK), WindowText(GetDlgItem(shot.box, IDOK)));
        EXPECT_EQ(LoadResString(IDS_MSGBOX_CANCEL), WindowText(GetDlgItem(shot.box, IDCANCEL)));
    };
    cancel.press = [](HWND box) { PostMessageA(box, WM_COMMAND, IDCANCEL, 0); };
    EXPECT_EQ(IDCANCEL, RunBox(cancel, nullptr, "Are you sure to delete this profile?", "Confirm",
                               MB_OKCANCEL | MB_ICONQUESTION));

    CBoxScript ok;
    ok.press = [](HWND box) { PostMessageA(box, WM_COMMAND, IDCANCEL, 0); };
    // A box with only an OK button has no cancel answer, so Esc returns IDOK there.
    EXPECT_EQ(IDOK, RunBox(ok, nullptr, "No DVD video disc could be found!", "Error", MB_ICONHAND));
}

TEST(ShowMessageBox, HtmlTextRendersBreaksBoldAndRed)
{
    CBoxScript script;
    script.inspect = [](const CShot& shot) {
        ASSERT_GT(shot.text.right, shot.text.left);
        // Three lines: the bold one, the plain one, and the one with red text.
        const auto runs = shot.InkRuns(shot.text);
        // The markup has one <br> and one CR LF, so three runs mean that both of them break the
        // line.
        ASSERT_EQ(3u, runs.size());
        const RECT boldLine = {shot.text.left, runs[0].first, shot.text.right, runs[0].second + 1};
        const RECT plainLine = {shot.text.left, runs[1].first, shot.text.right, runs[1].second + 1};
        const RECT redLine = {shot.text.left, runs[2].first, shot.text.right, runs[2].second + 1};
        // The same word, bold, covers more pixels than plain.
        EXPECT_GT(shot.Count(boldLine, CShot::IsInk), shot.Count(plainLine, CShot::IsInk));
        EXPECT_EQ(0, shot.Count(boldLine, CShot::IsRed));
        EXPECT_EQ(0, shot.Count(plainLine, CShot::IsRed));
        EXPECT_GT(shot.Count(redLine, CShot::IsRed), 20);
        // The text's background is the box's gradient, not a panel of its own.
        EXPECT_EQ(shot.Pixel(2, shot.text.bottom - 1), shot.Pixel(shot.text.right - 1, shot.text.bottom - 1));
    };
    script.press = [](HWND box) { Click(box, IDOK); };
    EXPECT_EQ(IDOK, RunBox(script, nullptr, "<b>Kinovar</b><br>Kinovar\r\nError: <font color=red>0x80004005</font>",
                           "Error", MB_ICONHAND));
}

TEST(ShowMessageBox, OwnerIsDisabledWhileTheBoxIsUp)
{
    // A popup, because a child window cannot own another window.
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, owner);
    CBoxScript script;
    script.inspect = [owner](const CShot& shot) {
        EXPECT_FALSE(IsWindowEnabled(owner));
        EXPECT_EQ(owner, GetWindow(shot.box, GW_OWNER));
    };
    script.press = [](HWND box) { Click(box, IDOK); };
    EXPECT_EQ(IDOK, RunBox(script, owner, "A problem occurred while converting this file!", "Error", MB_ICONHAND));
    // The owner has to be usable again once the call has returned.
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

// Calls the widget directly with default parameters, below the layer that loads the captions from
// resources. RunBox always goes through that layer, so its script and timer steps are repeated
// here.
TEST(HtmlMessageBox, EmptyCaptionsFallBackToEnglishAndHelpIsOffered)
{
    CBoxScript script;
    script.inspect = [](const CShot& shot) {
        EXPECT_EQ("Yes", WindowText(GetDlgItem(shot.box, IDYES)));
        EXPECT_EQ("No", WindowText(GetDlgItem(shot.box, IDNO)));
        EXPECT_EQ("Cancel", WindowText(GetDlgItem(shot.box, IDCANCEL)));
        EXPECT_EQ("Help", WindowText(GetDlgItem(shot.box, IDHELP)));
    };
    script.press = [](HWND box) {
        // Help does not end the box.
        SendMessageA(box, WM_COMMAND, IDHELP, 0);
        // Help was sent and so already handled; the box must still be open for the cancel click
        // that follows.
        EXPECT_TRUE(IsWindow(box));
        Click(box, IDCANCEL);
    };
    g_script = &script;
    SetTimer(nullptr, 0, 50, OnTimer);
    HtmlMessageBoxParams params;
    EXPECT_EQ(IDCANCEL, HtmlMessageBox(nullptr, "text", "caption", MB_YESNOCANCEL | MB_HELP, params));
    g_script = nullptr;
    EXPECT_TRUE(script.ran);
}

} // namespace
