// The drawing toolbox on 32-bit DIB sections: colour arithmetic, gradient bands, premultiplied
// and disabled alpha blits, alpha-channel repair, fonts and PNG loading failures.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>

#include "tests/support/DibCanvas.h"
#include "tests/support/PngFixture.h"
#include "tests/support/TestScratch.h"
#include "tests/support/WindowShot.h"
#include "uilib/include/Lacquera.h"
#include "uilib/skin/AlphaChannel.h"
#include "uilib/skin/AlphaPaintBuffer.h"
#include "uilib/skin/DisabledImages.h"
#include "uilib/skin/FontSet.h"
#include "uilib/skin/GdiplusHolder.h"
#include "uilib/skin/PlatformQueries.h"

using kvtest::CPixelImage;

namespace {

// A premultiplied 32-bit DIB of one pixel.
HBITMAP OnePixel(uint32_t premultipliedArgb)
{
    // Receives the address of the DIB section's own pixel memory, so the store below sets the
    // picture directly. The caller must delete the bitmap.
    void *bits = nullptr;
    BITMAPINFO bmi = {};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    *static_cast<uint32_t *>(bits) = premultipliedArgb;
    return dib;
}

TEST(ColourArithmeticExports, HandWorkedValues)
{
    // Black moved 40 percent towards white is 255 x 40 / 100 = 102, or 0x66, in each channel.
    EXPECT_EQ(BlendWithWhite(0x000000, 40), 0x666666u);
    // As a COLORREF this is pure red, whose weight of about 0.3 gives 255 x 0.3 = 76, or 0x4C.
    EXPECT_EQ(GreyColor(0x0000FF), 0x4C4C4Cu);
}

TEST(GradientDrawing, MiddleColourSplitsTheBandsAtItsRow)
{
    // COLORREF words: 0xFF0000 is blue, 0x0000FF red, 0x00FF00 green.
    const GRADIENT g = {0xFF0000, 0x0000FF, 0, 0x00FF00, 10, kLqaNoColor, 0};
    kvtest::CDibCanvas canvas(20, 30, 0);
    const RECT rc = {0, 0, 20, 30};
    ASSERT_TRUE(DrawGradient(canvas.Dc(), &g, &rc));
    const CPixelImage p = canvas.Pixels();
    EXPECT_TRUE(kvtest::ColorNear(p.Color(5, 0), RGB(0, 0, 255), 4)) << kvtest::ColorText(p.Color(5, 0));
    EXPECT_TRUE(kvtest::ColorNear(p.Color(5, 10), RGB(0, 255, 0), 4)) << kvtest::ColorText(p.Color(5, 10));
    // The lower band runs from row 10 to row 30, so at row 29 red is about 242 and green about 13,
    // both within 16 of pure red.
    EXPECT_TRUE(kvtest::ColorNear(p.Color(5, 29), RGB(255, 0, 0), 16)) << kvtest::ColorText(p.Color(5, 29));  // 19/20 of the way
    // Above row 10 only blue and green mix; below it only green and red.
    EXPECT_EQ(GetRValue(p.Color(5, 5)), 0);
    // Row 5 is halfway through the upper band, so blue is near 127; row 20 is halfway through the
    // lower one, where the same holds for red.
    EXPECT_GT(GetBValue(p.Color(5, 5)), 64);
    EXPECT_EQ(GetBValue(p.Color(5, 20)), 0);
    EXPECT_GT(GetRValue(p.Color(5, 20)), 64);
    // A row is one colour.
    EXPECT_EQ(p.Color(0, 20), p.Color(19, 20));

    // The 1 in third place turns the gradient sideways: it now runs over the 20 columns and each
    // column is one colour. Column 19 reaches about 255 x 19 / 20 = 242.
    const GRADIENT across = {0x000000, 0xFFFFFF, 1, kLqaNoColor, 0, kLqaNoColor, 0};
    ASSERT_TRUE(DrawGradient(canvas.Dc(), &across, &rc));
    const CPixelImage h = canvas.Pixels();
    EXPECT_LT(GetRValue(h.Color(0, 15)), 16);
    EXPECT_GT(GetRValue(h.Color(19, 15)), 230);
    EXPECT_EQ(h.Color(10, 0), h.Color(10, 29));
}

TEST(GradientDrawing, ByLinesFollowsTheReferenceRows)
{
    const GRADIENT g = {0x000000, 0x0000FF, 0, kLqaNoColor, 0, kLqaNoColor, 0};
    kvtest::CDibCanvas canvas(4, 100, 0xFF123456);
    // The area is rows 50 to 59 of a 100-row reference. A row's colour comes from its place in the
    // reference, so the area starts at half red and not at black.
    const RECT reference = {0, 0, 4, 100}, area = {0, 50, 4, 60};
    EXPECT_EQ(DrawGradientByLines(canvas.Dc(), &g, &area, &reference), 1);
    const CPixelImage p = canvas.Pixels();
    EXPECT_EQ(p.Color(1, 50), RGB(127, 0, 0));  // 255 x 50 / 100
    EXPECT_EQ(p.Color(1, 59), RGB(150, 0, 0));  // 255 x 59 / 100
    EXPECT_EQ(p.Argb(1, 49) & 0xFFFFFF, 0x123456u);  // outside the area: untouched
}

TEST(AlphaBitmap, PremultipliedSourcesAreNotPremultipliedAgain)
{
    kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok());
    const std::string path = dir.File("half.png");
    ASSERT_TRUE(kvtest::WritePngFixture(path, kvtest::PngFixture::HalfTransparent, 4, 4));
    HBITMAP png = LoadPNG(std::wstring(path.begin(), path.end()).c_str());
    ASSERT_NE(png, nullptr);
    kvtest::CDibCanvas canvas(4, 4, 0xFF000000);
    ASSERT_TRUE(DrawAlphaBitmap(canvas.Dc(), 0, 0, 0, 0, png, 0, nullptr));
    // White at alpha 128 over black is about 128; premultiplying twice would give about 64.
    const CPixelImage p = canvas.Pixels();
    EXPECT_NEAR(GetRValue(p.Color(2, 2)), 128, 2);
    EXPECT_NEAR(GetGValue(p.Color(1, 3)), 128, 2);
    DeleteObject(png);
}

TEST(AlphaBitmap, DisabledFadesAlphaToTwoFifths)
{
    HBITMAP pixel = OnePixel(0xC8C8C8C8);  // white, premultiplied at alpha 200
    kvtest::CDibCanvas canvas(3, 3, 0x00000000);
    ASSERT_TRUE(DrawAlphaBitmap(canvas.Dc(), 1, 1, 0, 0, pixel, LQA_DAB_DISABLED, nullptr));
    const CPixelImage p = canvas.Pixels();
    // The canvas starts fully transparent, so blending leaves the faded source as it is and the
    // pixel can be read back exactly.
    EXPECT_EQ(p.Alpha(1, 1), 80);  // 200 x 2 / 5
    // The colour channels are premultiplied and so must fade together with the alpha, from 200 to
    // 80.
    EXPECT_EQ(p.Color(1, 1), RGB(80, 80, 80));
    EXPECT_EQ(p.Argb(0, 0), 0u);
    // Drawn again without the flag, the pixel arrives unchanged, which shows that the disabled
    // drawing did not alter the source bitmap.
    ASSERT_TRUE(DrawAlphaBitmap(canvas.Dc(), 0, 0, 0, 0, pixel, 0, nullptr));
    EXPECT_EQ(canvas.Pixels().Argb(0, 0), 0xC8C8C8C8u);
    DeleteObject(pixel);
}

TEST(AlphaChannel, KeptAcrossGdiDrawingFilledAndBlended)
{
    kvtest::CDibCanvas canvas(8, 8, 0x7F000000);
    const RECT all = {0, 0, 8, 8};
    // The alpha has to be saved before GDI draws, because FillRect writes zero into the alpha byte
    // of a 32-bit DIB.
    SAVEDALPHA *saved = SaveAlphaChannel(canvas.Dc(), &all);
    ASSERT_NE(saved, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(canvas.Dc(), &all, brush);  // GDI drawing
    DeleteObject(brush);
    RestoreAlphaChannel(saved);
    CPixelImage p = canvas.Pixels();
    EXPECT_EQ(p.Alpha(3, 3), 0x7F);
    EXPECT_EQ(p.Color(3, 3), RGB(0, 0, 255));

    const RECT part = {2, 2, 20, 20};  // clipped to the bitmap
    EXPECT_EQ(FillAlphaChannel(canvas.Dc(), &part, 0x33), 1);
    p = canvas.Pixels();
    // (7, 7) is the last pixel inside the clipped part and (1, 1) lies just outside it, so it
    // keeps the restored 0x7F.
    EXPECT_EQ(p.Alpha(7, 7), 0x33);
    EXPECT_EQ(p.Alpha(1, 1), 0x7F);
    EXPECT_EQ(BlendColorIntoRect(canvas.Dc(), &all, 0xFF00FF00), 1);  // opaque green
    EXPECT_EQ(canvas.Pixels().Color(0, 7), RGB(0, 255, 0));
    // Column 9 lies to the right of the 8-pixel bitmap, so nothing is left after clipping and the
    // save gives null. Restoring null must be harmless, so that callers can pair the two calls
    // without a check.
    const RECT outside = {9, 0, 12, 3};
    EXPECT_EQ(SaveAlphaChannel(canvas.Dc(), &outside), nullptr);
    RestoreAlphaChannel(nullptr);
    HDC screenless = CreateCompatibleDC(nullptr);  // no DIB section selected
    EXPECT_EQ(FillAlphaChannel(screenless, &all, 0), 0);
    DeleteDC(screenless);
}

TEST(FontSet, StylesMadeOnDemand)
{
    CFontSet fonts(nullptr, false);
    EXPECT_EQ(fonts.GetFont(0), static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    // Styles are bit flags, and 16 lies beyond those the set accepts.
    EXPECT_EQ(fonts.GetFont(16), nullptr);
    // The checks below show what the bits mean: 1 is bold and 4 is underline, while italic stays
    // off.
    HFONT bold = fonts.GetFont(1 | 4);
    ASSERT_NE(bold, nullptr);
    // 5 is the same combination as 1 | 4, and getting the same handle shows that a font is made
    // once and then kept.
    EXPECT_EQ(fonts.GetFont(5), bold);
    LOGFONTW lf = {};
    GetObjectW(bold, sizeof lf, &lf);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_TRUE(lf.lfUnderline);
    EXPECT_FALSE(lf.lfItalic);
    // An unknown face is refused, and the font in force before the call stays.
    EXPECT_FALSE(fonts.SetFace(L"No Such Face Anywhere", 12));
    EXPECT_EQ(fonts.GetFont(0), static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
}

TEST(PngLoading, FailuresGiveNull)
{
    EXPECT_EQ(LoadPNG(static_cast<const wchar_t *>(nullptr)), nullptr);
    EXPECT_EQ(LoadPNG(static_cast<const char *>(nullptr)), nullptr);
    EXPECT_FALSE(lqa::IsGdiplusStarted());  // a null path never starts GDI+
    kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok());
    for (kvtest::PngFixture kind : {kvtest::PngFixture::Truncated, kvtest::PngFixture::NotPng}) {
        const std::string path = dir.File(kind == kvtest::PngFixture::Truncated ? "cut.png" : "text.png");
        ASSERT_TRUE(kvtest::WritePngFixture(path, kind));
        EXPECT_EQ(LoadPNG(path.c_str()), nullptr) << path;
    }
    // A narrow name longer than the conversion buffer is refused, never cut to another name.
    const std::string longName = dir.Path() + "\\" + std::string(300 - dir.Path().size(), 'x') + ".png";
    // The directory, a backslash, the filler and the extension always add up to 305 characters,
    // provided that the directory's path is no longer than 300.
    EXPECT_EQ(LoadPNG(longName.c_str()), nullptr);
    EXPECT_FALSE(lqa::IsGdiplusStarted());  // each load gave its session back
}

TEST(PngLoading, PixelsArePremultipliedOrStraightOnRequest)
{
    kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok());
    const std::string path = dir.File("half.png");
    ASSERT_TRUE(kvtest::WritePngFixture(path, kvtest::PngFixture::HalfTransparent, 3, 2));
    const std::wstring wide(path.begin(), path.end());
    // Without the second argument the pixels come premultiplied; passing 0 keeps them straight.
    HBITMAP pm = LoadPNG(wide.c_str()), straight = LoadPNG(wide.c_str(), 0);
    ASSERT_NE(pm, nullptr);
    ASSERT_NE(straight, nullptr);
    const CPixelImage a = kvtest::ReadDib(pm), b = kvtest::ReadDib(straight);
    EXPECT_EQ(a.width, 3);
    EXPECT_EQ(a.height, 2);
    EXPECT_EQ(a.Alpha(2, 1), 128);
    EXPECT_EQ(GetRValue(a.Color(2, 1)), 128);  // 255 x 128 / 255
    // Straight white keeps its channels at 255 beside an alpha of 0x80; the premultiplied form of
    // the same pixel is 0x80808080.
    EXPECT_EQ(b.Argb(2, 1), 0x80FFFFFFu);
    DeleteObject(pm);
    DeleteObject(straight);
}

} // namespace

namespace {

// Overrides outlast the call that sets them, so each one is put back with 0 or false before the
// test ends; otherwise later tests would see the replaced answers.
TEST(PlatformQueries, SeamsReplaceWhatWineAnswers)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    const DWORD loaded = GetComCtlVersion();
    EXPECT_GE(HIWORD(loaded), 5u);
    lqa::OverrideComCtlVersion(0x60000);
    EXPECT_EQ(GetComCtlVersion(), 0x60000u);
    lqa::OverrideComCtlVersion(0);
    EXPECT_EQ(GetComCtlVersion(), loaded);
    lqa::OverrideThemeOff(true);
    EXPECT_FALSE(lqa::IsAppThemed());
    lqa::OverrideThemeOff(false);

    HWND toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"", WS_POPUP | TBSTYLE_FLAT, 0, 0, 300, 40, nullptr,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(toolbar, nullptr);
    // The toolbar needs the structure's size before buttons are added, since it tells the control
    // which TBBUTTON layout to expect.
    SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    TBBUTTON buttons[3] = {};
    for (int i = 0; i < 3; ++i) {
        buttons[i].iBitmap = I_IMAGENONE;
        buttons[i].idCommand = 100 + i;
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = BTNS_BUTTON;
    }
    // With the third button hidden, the last visible one is index 1, so its rectangle is the
    // extent expected below.
    buttons[2].fsState |= TBSTATE_HIDDEN;
    SendMessageW(toolbar, TB_ADDBUTTONSW, 3, reinterpret_cast<LPARAM>(buttons));
    RECT second;
    SendMessageW(toolbar, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    // Windows 2000 has no ideal size: the last visible button's extent stands in.
    lqa::OverrideOsVersion(0x50000);
    // The override 0x50000 has major version 5 in the high word and 0 in the low word, which
    // selects the measuring path.
    const SIZE measured = GetToolbarIdealSize(toolbar);
    EXPECT_EQ(measured.cx, second.right);
    EXPECT_EQ(measured.cy, second.bottom);
    // Hiding ids 100 and 101 as well leaves no visible button, so the width falls to 0.
    SendMessageW(toolbar, TB_HIDEBUTTON, 100, TRUE);
    SendMessageW(toolbar, TB_HIDEBUTTON, 101, TRUE);
    EXPECT_EQ(GetToolbarIdealSize(toolbar).cx, 0);
    lqa::OverrideOsVersion(0);
    EXPECT_GE(HIWORD(lqa::GetOsVersion()), 6u);
    DestroyWindow(toolbar);
}

} // namespace

namespace {

TEST(AlphaPaintBuffer, CopiesOrBlendsItsPicture)
{
    kvtest::CDibCanvas target(10, 10, 0xFF000000);
    const RECT rc = {0, 0, 10, 10};
    const LQACOLOR white[2] = {0xFFFFFF, 0xFFFFFF};
    // One buffer object serves two rounds, so End must leave it ready for another Begin.
    CAlphaPaintBuffer buffer;
    ASSERT_NE(buffer.Begin(target.Dc(), rc, 0, white, FALSE, 255), nullptr);
    // The picture reaches the target when End is called, so the pixels are read after it. At alpha
    // 255 it replaces what was there.
    buffer.End();
    EXPECT_EQ(target.Pixels().Color(5, 5), RGB(255, 255, 255));

    kvtest::CDibCanvas dark(10, 10, 0xFF000000);
    HDC offscreen = buffer.Begin(dark.Dc(), rc, 0, white, FALSE, 128);
    ASSERT_NE(offscreen, nullptr);
    const RECT corner = {0, 0, 2, 2};
    // Black drawn on the offscreen picture replaces the white there, so after blending the corner
    // stays black while the rest turns mid-grey.
    FillRect(offscreen, &corner, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    buffer.End();
    const kvtest::CPixelImage p = dark.Pixels();
    EXPECT_NEAR(GetRValue(p.Color(5, 5)), 128, 1);  // white at 128/255 over black
    EXPECT_EQ(p.Color(0, 0), RGB(0, 0, 0));
    POINT origin;
    // Begin and End must leave the target's origin at zero, or later drawing there would be
    // shifted.
    GetWindowOrgEx(dark.Dc(), &origin);
    EXPECT_EQ(origin.y, 0);
}

TEST(DisabledIcon, AlphaIconsTurnGreyAtTwoFifthsAlpha)
{
    HICON icon = kvtest::SolidIcon(2, 0xFFC86432);  // r 200, g 100, b 50
    ASSERT_NE(icon, nullptr);
    // The grey icon is a separate object: the original remains valid, and both must be destroyed.
    HICON grey = CreateDisabledIcon(icon);
    ASSERT_NE(grey, nullptr);
    ICONINFO info;
    // GetIconInfo hands out copies of the colour and mask bitmaps, which the caller must delete.
    ASSERT_TRUE(GetIconInfo(grey, &info));
    BITMAPINFO bmi = {};
    // The positive height asks for rows from the bottom up, which makes no difference here because
    // the icon is one colour.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint32_t pixels[4] = {};
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(GetDIBits(screen, info.hbmColor, 0, 2, pixels, &bmi, DIB_RGB_COLORS), 2);
    ReleaseDC(nullptr, screen);
    // The weights are 30, 60 and 10 percent: 200 x 0.3, 100 x 0.6 and 50 x 0.1. The result is
    // straight alpha, so the grey stays 125 (0x7D); premultiplied it would be 125 x 102 / 255 =
    // 50.
    EXPECT_EQ(pixels[0], 0x667D7D7Du);  // alpha 255 x 2/5 = 102, grey 60 + 60 + 5 = 125
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(grey);
    DestroyIcon(icon);
    EXPECT_EQ(CreateDisabledIcon(nullptr), nullptr);
}

} // namespace
