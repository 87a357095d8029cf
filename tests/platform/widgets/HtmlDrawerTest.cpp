/*
 * Draws small HTML texts into a bitmap in memory and checks both the layout and the pixels. The
 * fixture sets the text, lets the drawer lay it out and paint, then reads the fragments, each with
 * its text, box and ascent. The fragment boxes serve in turn as the areas in which the canvas
 * counts ink, so layout and painting are checked against each other. Tests that need only line
 * breaking call Layout with a width and skip the painting.
 */
#include "platform/widgets/HtmlDrawer.h"
#include "platform/widgets/WidgetPaint.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

namespace {

// A white 32-bit DIB with a known font selected, to draw into and read back.
class CCanvas {
public:
    // Builds the device context first, since the bitmap and font are selected into it. The objects
    // they replace are kept because the destructor has to put them back.
    CCanvas(int width, int height) : m_width(width), m_height(height)
    {
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateDib32(width, height, reinterpret_cast<void**>(&m_bits));
        m_oldBitmap = SelectObject(m_dc, m_bitmap);
        LOGFONTA lf = {};
        // A negative height asks for characters 13 pixels high, not for a line cell of that
        // height.
        lf.lfHeight = -13;
        lf.lfWeight = FW_NORMAL;
        lstrcpyA(lf.lfFaceName, "Tahoma");
        m_font = CreateFontIndirectA(&lf);
        m_oldFont = SelectObject(m_dc, m_font);
        Clear();
    }
    ~CCanvas()
    {
        // GDI does not delete a bitmap or font properly while it is selected into a context, so
        // the old objects go back in before the deletes.
        SelectObject(m_dc, m_oldFont);
        SelectObject(m_dc, m_oldBitmap);
        DeleteObject(m_font);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }

    void Clear()
    {
        RECT rc = {0, 0, m_width, m_height};
        FillRect(m_dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        GdiFlush();
    }

    HDC Dc() const { return m_dc; }

    COLORREF Pixel(int x, int y) const
    {
        // Relies on row 0 being first in memory. Rows of 32-bit pixels need no padding, so the
        // width serves as the row stride.
        const DWORD bgra = m_bits[y * m_width + x];
        // The bitmap keeps blue in the lowest byte and a COLORREF keeps red there, so the channels
        // are swapped to compare with RGB().
        return RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF);
    }

    // Pixels inside rc that are clearly not the white background.
    int Ink(const RECT& rc) const
    {
        // White sums to 765. The limit of 600 leaves out the faint pixels of smoothed letter edges
        // but still counts any pure colour, since red alone sums to 255.
        return Count(rc, [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 600; });
    }

    // Pixels inside rc whose red clearly dominates.
    int RedInk(const RECT& rc) const
    {
        return Count(rc, [](COLORREF c) { return GetRValue(c) > 150 && GetGValue(c) < 120 && GetBValue(c) < 120; });
    }

private:
    template <typename Pred>
    int Count(const RECT& rc, Pred pred) const
    {
        // GDI may hold drawing calls in a batch, and reading the bitmap memory directly does not
        // flush them. Without this the count could miss text just drawn.
        GdiFlush();
        int count = 0;
        // Clips the rectangle to the bitmap so that no pixel outside the buffer is read; right and
        // bottom are exclusive, as usual for a RECT.
        for (int y = std::max(0L, rc.top); y < std::min(static_cast<LONG>(m_height), rc.bottom); ++y)
            for (int x = std::max(0L, rc.left); x < std::min(static_cast<LONG>(m_width), rc.right); ++x)
                count += pred(Pixel(x, y)) ? 1 : 0;
        return count;
    }

    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    HFONT m_font = nullptr;
    HGDIOBJ m_oldFont = nullptr;
    DWORD* m_bits = nullptr;
};

class HtmlDrawerTest : public ::testing::Test {
protected:
    // Sets the text, paints it and hands back the drawer's own fragment list. Take the result as
    // valid for this text only, and fetch the list again after another layout.
    const std::vector<HtmlFragment>& Draw(const char* html, const RECT& rc)
    {
        drawer.SetText(html);
        drawer.Draw(canvas.Dc(), rc);
        return drawer.GetFragments();
    }

    CCanvas canvas{400, 200};
    CHtmlDrawer drawer;
};

TEST_F(HtmlDrawerTest, BreakStartsANewLineBelowTheFirst)
{
    const auto& f = Draw("first line<br>second line", RECT{10, 10, 290, 90});
    ASSERT_EQ(2u, f.size());
    EXPECT_EQ("first line", f[0].text);
    EXPECT_EQ("second line", f[1].text);
    EXPECT_EQ(10, f[0].rc.left);
    EXPECT_EQ(10, f[1].rc.left);
    EXPECT_GE(f[1].rc.top, f[0].rc.bottom);
    EXPECT_GT(canvas.Ink(f[0].rc), 20);
    EXPECT_GT(canvas.Ink(f[1].rc), 20);
    // Nothing is drawn between the lines' boxes and the right edge.
    EXPECT_EQ(0, canvas.Ink(RECT{f[1].rc.right + 2, 10, 290, 90}));
}

TEST_F(HtmlDrawerTest, RawLineBreaksAndEmptyLines)
{
    const auto& f = Draw("a\r\n\r\nb", RECT{0, 0, 300, 120});
    ASSERT_EQ(2u, f.size());
    const int lineHeight = f[0].rc.bottom - f[0].rc.top;
    // Each \r\n counts as one break, not two. The empty line makes no fragment but still takes a
    // full line height, so "b" lands two lines down.
    EXPECT_EQ(f[0].rc.top + 2 * lineHeight, f[1].rc.top);
}

TEST_F(HtmlDrawerTest, BoldTextIsWiderAndDarkerThanPlain)
{
    const auto& f = Draw("<b>Sample text</b><br>Sample text", RECT{0, 0, 400, 60});
    ASSERT_EQ(2u, f.size());
    EXPECT_GT(f[0].rc.right - f[0].rc.left, f[1].rc.right - f[1].rc.left);
    EXPECT_GT(canvas.Ink(f[0].rc), canvas.Ink(f[1].rc));
}

TEST_F(HtmlDrawerTest, FontColorPaintsRedAndDefaultTextIsNot)
{
    // Black text has no dominant red, so the zero count for the first run below is meaningful.
    drawer.SetDefaultTextColor(RGB(0, 0, 0));
    const auto& f = Draw("Error: <font color=red>Access denied</font>", RECT{0, 0, 400, 40});
    ASSERT_EQ(2u, f.size());
    EXPECT_EQ(RGB(255, 0, 0), drawer.GetFragmentColor(f[1]));
    EXPECT_GT(canvas.RedInk(f[1].rc), 20);
    EXPECT_EQ(0, canvas.RedInk(f[0].rc));
    EXPECT_GT(canvas.Ink(f[0].rc), 20);
    // The two runs share one baseline.
    EXPECT_EQ(f[0].rc.top + f[0].ascent, f[1].rc.top + f[1].ascent);
}

TEST_F(HtmlDrawerTest, FontSizeAndFaceChangeTheRun)
{
    const auto& f = Draw("small <font face=\"Tahoma\" size=\"20pt\">Big</font> small", RECT{0, 0, 400, 100});
    ASSERT_EQ(3u, f.size());
    // 20 points are about 27 pixels at 96 dpi, roughly twice the 13 of the plain text; the 4
    // pixels are slack for rounding and line spacing.
    EXPECT_GT(f[1].rc.bottom - f[1].rc.top, 2 * (f[0].rc.bottom - f[0].rc.top) - 4);
    // The top plus the ascent is the baseline. Runs of different size must agree on it, not on
    // their tops.
    EXPECT_EQ(f[0].rc.top + f[0].ascent, f[1].rc.top + f[1].ascent);
}

TEST_F(HtmlDrawerTest, WrapsAtBlanksWithinTheWidth)
{
    drawer.SetText("one two three four five six seven eight nine ten eleven twelve");
    const SIZE size = drawer.Layout(canvas.Dc(), 100);
    const auto& f = drawer.GetFragments();
    ASSERT_GT(f.size(), 2u);
    for (const HtmlFragment& fragment : f) {
        SIZE trimmed = {};
        std::string text = fragment.text;
        // A blank at the end of a line may hang over the limit unseen, so only the text without it
        // has to fit into 100 pixels. It is measured with the font selected in the canvas.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        GetTextExtentPoint32A(canvas.Dc(), text.c_str(), static_cast<int>(text.size()), &trimmed);
        EXPECT_LE(fragment.rc.left + trimmed.cx, 100) << fragment.text;
        // The blank at a break must not move to the next line, where it would look like an indent.
        EXPECT_NE(' ', fragment.text[0]) << fragment.text;
    }
    EXPECT_LE(size.cx, 100);
    EXPECT_EQ(f.back().rc.bottom, size.cy);
    // Unbounded: one line.
    drawer.Layout(canvas.Dc(), 0);
    EXPECT_EQ(1u, drawer.GetFragments().size());
}

// A path without blanks offers no place to wrap, so it has to be cut between characters. The
// joined pieces must give the text back, which shows that no character is lost or doubled at a
// cut.
TEST_F(HtmlDrawerTest, WordWiderThanTheLineIsBroken)
{
    drawer.SetText("C:\\a\\very\\long\\path\\without\\any\\blank\\in\\it.avi");
    drawer.Layout(canvas.Dc(), 60);
    const auto& f = drawer.GetFragments();
    ASSERT_GT(f.size(), 1u);
    std::string joined;
    for (const HtmlFragment& fragment : f) {
        EXPECT_LE(fragment.rc.right, 60);
        joined += fragment.text;
    }
    EXPECT_EQ("C:\\a\\very\\long\\path\\without\\any\\blank\\in\\it.avi", joined);
}

TEST_F(HtmlDrawerTest, RightAndCenterAlignLines)
{
    const auto& f = Draw("<right>right</right><br><center>mid</center><br>left", RECT{0, 0, 300, 100});
    ASSERT_EQ(3u, f.size());
    EXPECT_EQ(300, f[0].rc.right);
    // Halving whole pixels can move the centre by one.
    EXPECT_NEAR(150, (f[1].rc.left + f[1].rc.right) / 2, 1);
    EXPECT_EQ(0, f[2].rc.left);
}

TEST_F(HtmlDrawerTest, TableCellsLineUpInColumns)
{
    const auto& f = Draw("head<table><tr><td>a</td><td>wide cell</td></tr><tr><td>longer a</td><td>b</td></tr>"
                         "</table>tail",
                         RECT{0, 0, 400, 100});
    // The order is head, a, wide cell, longer a, b, tail. Fragments 1 and 3 therefore share the
    // first column and 2 and 4 the second, and the widest cell of a column sets where the next one
    // starts.
    ASSERT_EQ(6u, f.size());
    EXPECT_EQ("head", f[0].text);
    EXPECT_EQ(f[1].rc.left, f[3].rc.left);
    EXPECT_EQ(f[2].rc.left, f[4].rc.left) << "second column";
    EXPECT_GT(f[2].rc.left, f[3].rc.right) << "column wide enough for the longer cell";
    EXPECT_GE(f[1].rc.top, f[0].rc.bottom);
    EXPECT_GE(f[3].rc.top, f[1].rc.bottom);
    EXPECT_GE(f[5].rc.top, f[3].rc.bottom);
    EXPECT_EQ("tail", f[5].text);
}

TEST_F(HtmlDrawerTest, LinksAreHitAndColoured)
{
    const auto& f = Draw("Input: <a msg=\"playsrc\" tooltip=\"Play source video?\">clip.avi</a> "
                         "<font color=darkgreen><a href=\"https://x.test/\">site</a></font>",
                         RECT{5, 5, 400, 40});
    // The four runs are "Input: ", the first link, the blank between the links and the second
    // link.
    ASSERT_EQ(4u, f.size());
    const POINT onLink = {(f[1].rc.left + f[1].rc.right) / 2, (f[1].rc.top + f[1].rc.bottom) / 2};
    // Links are numbered from 0 in the order of the text, and -1 means that the point is on none.
    EXPECT_EQ(0, drawer.HitTestLink(onLink));
    EXPECT_EQ("playsrc", drawer.GetLink(0)->msg);
    const POINT onText = {(f[0].rc.left + f[0].rc.right) / 2, onLink.y};
    EXPECT_EQ(-1, drawer.HitTestLink(onText));
    EXPECT_EQ(1, drawer.HitTestLink(POINT{f[3].rc.left + 1, onLink.y}));
    EXPECT_EQ(nullptr, drawer.GetLink(7));
    EXPECT_EQ(RGB(0, 0, 255), drawer.GetFragmentColor(f[1]));
    // The font colour around the second link wins over the link colour, which applies only where
    // the text sets none.
    EXPECT_EQ(RGB(0, 100, 0), drawer.GetFragmentColor(f[3]));
    // CLR_INVALID switches the separate link colour off, and links then take the default text
    // colour.
    drawer.SetLinkColor(CLR_INVALID);
    drawer.SetDefaultTextColor(RGB(1, 2, 3));
    EXPECT_EQ(RGB(1, 2, 3), drawer.GetFragmentColor(f[1]));
}

TEST_F(HtmlDrawerTest, DrawsOnlyInsideItsRectangle)
{
    drawer.SetText("line<br>line<br>line<br>line<br>line<br>line<br>line<br>line");
    // Eight lines cannot fit into a height of 20 pixels, so the drawer must cut them off at the
    // rectangle. The strips above and below have to stay white.
    drawer.Draw(canvas.Dc(), RECT{20, 20, 120, 40});
    EXPECT_EQ(0, canvas.Ink(RECT{0, 40, 200, 100}));
    EXPECT_EQ(0, canvas.Ink(RECT{0, 0, 200, 20}));
    // Shows that the text was painted at all; a blank canvas would pass the two checks before.
    EXPECT_GT(canvas.Ink(RECT{20, 20, 120, 40}), 10);
}

} // namespace
