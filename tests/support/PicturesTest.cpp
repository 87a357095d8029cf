// The UI test pictures: PNG fixtures read back by GDI+, a window's screenshot with its
// frame, the saved PNG of it, and DIB pixels in both row orders.
#include <gtest/gtest.h>

#include "tests/support/PngFixture.h"
#include "tests/support/TestScratch.h"
#include "tests/support/WindowShot.h"

using namespace kvtest;

namespace {

TEST(PngFixtures, ReadBackWithTheirPixels)
{
    // Each fixture gets its own file name, so a failure message tells which case broke.
    CScratchDir dir = ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok());
    const struct {
        PngFixture kind;
        // On a 10 x 8 picture, centre is read at (5, 4) and corner at (9, 7) and (0, 1). Both
        // corner points lie inside the 2 x 2 blocks that ClearCorners makes transparent.
        uint32_t centre, corner;
    } cases[] = {
        {PngFixture::Opaque, 0xFF2040C0, 0xFF2040C0},
        {PngFixture::HalfTransparent, 0x80FFFFFF, 0x80FFFFFF},
        {PngFixture::ClearCorners, 0xFF2040C0, 0x00000000},
        {PngFixture::Clear, 0x00000000, 0x00000000},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string path = dir.File("fixture" + std::to_string(n++) + ".png");
        ASSERT_TRUE(WritePngFixture(path, c.kind, 10, 8));
        const CPixelImage image = ReadPng(path);
        ASSERT_EQ(image.width, 10) << path;
        ASSERT_EQ(image.height, 8) << path;
        EXPECT_EQ(image.Argb(5, 4), c.centre) << path;
        EXPECT_EQ(image.Argb(9, 7), c.corner) << path;
        EXPECT_EQ(image.Argb(0, 1), c.corner) << path;
    }
    const std::string gradient = dir.File("gradient.png");
    // Every pixel spells out its own position, so swapped axes, flipped rows or exchanged channels
    // all change the value: (2, 1) must read 0xFF020107.
    ASSERT_TRUE(WritePng(gradient, 3, 2, [](int x, int y) { return 0xFF000000u | uint32_t(x << 16 | y << 8 | 7); }));
    const CPixelImage image = ReadPng(gradient);
    ASSERT_FALSE(image.Empty());
    EXPECT_EQ(image.Argb(2, 1), 0xFF020107u);
    // RGB() keeps red in the low byte, so this value is 0x00070102 and checks the channel order
    // Color uses against that of Argb.
    EXPECT_EQ(image.Color(2, 1), RGB(2, 1, 7));
}

TEST(PngFixtures, BrokenFilesAreNotImages)
{
    CScratchDir dir = ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok());
    // The truncated file still begins with a valid signature and header, so it fails only in the
    // image data, while the text file fails at its first bytes.
    for (PngFixture kind : {PngFixture::Truncated, PngFixture::NotPng}) {
        const std::string path = dir.File(kind == PngFixture::Truncated ? "truncated.png" : "text.png");
        ASSERT_TRUE(WritePngFixture(path, kind));
        EXPECT_TRUE(ReadPng(path).Empty()) << path;
    }
}

TEST(WindowShot, WholeWindowWithFrameAndClientPixels)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    // DefWindowProcW erases the client area with the class brush, which gives the client pixels a
    // known colour.
    wc.hbrBackground = CreateSolidBrush(RGB(10, 200, 30));
    wc.lpszClassName = L"kvtest.WindowShot";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"shot", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200, 150,
                                nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);
    const CPixelImage shot = CaptureWindow(hwnd);
    RECT rc;
    GetWindowRect(hwnd, &rc);
    ASSERT_EQ(shot.width, rc.right - rc.left);
    ASSERT_EQ(shot.height, rc.bottom - rc.top);
    // Offset of the client area inside the picture, needed because the shot starts at the window's
    // outer corner.
    const POINT client = ClientOrigin(hwnd);
    EXPECT_GT(client.y, 0);  // the caption is part of the picture
    EXPECT_EQ(shot.Color(client.x + 5, client.y + 5), RGB(10, 200, 30));
    // Row 1 is above the client area, so it must show the frame and not the brush colour.
    EXPECT_NE(shot.Color(client.x + 5, 1), RGB(10, 200, 30));

    CScratchDir dir = ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok());
    // Works from the live window, so DestroyWindow has to come after it.
    ASSERT_TRUE(SaveWindowShot(hwnd, dir.File("window.png")));
    const CPixelImage saved = ReadPng(dir.File("window.png"));
    ASSERT_EQ(saved.width, shot.width);
    // 10, 200, 30 in hex is 0A, C8, 1E, and the saved pixel must be fully opaque.
    EXPECT_EQ(saved.Argb(client.x + 5, client.y + 5), 0xFF0AC81Eu);
    DestroyWindow(hwnd);
    UnregisterClassW(wc.lpszClassName, wc.hInstance);
    DeleteObject(wc.hbrBackground);
}

TEST(WindowShot, DibPixelsTopRowFirst)
{
    for (const int heightSign : {1, -1}) {
        BITMAPINFO bmi = {};
        // A positive height makes a bottom-up DIB, a negative one a top-down DIB.
        bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2 * heightSign, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void *bits = nullptr;
        HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(dib, nullptr);
        uint32_t *p = static_cast<uint32_t *>(bits);
        // Memory row 0 is the bottom row of a bottom-up DIB.
        p[0] = 0x11000001;
        // Two 32-bit pixels fill a row without padding, so index 2 is the first pixel of memory
        // row 1.
        p[2] = 0x22000002;
        const CPixelImage image = ReadDib(dib);
        // With the positive height, memory row 0 has to come out as picture row 1; with the
        // negative one it stays row 0.
        EXPECT_EQ(image.Argb(0, heightSign > 0 ? 1 : 0), 0x11000001u);
        EXPECT_EQ(image.Argb(0, heightSign > 0 ? 0 : 1), 0x22000002u);
        EXPECT_EQ(image.Alpha(0, heightSign > 0 ? 0 : 1), 0x22);
        DeleteObject(dib);
    }
}

} // namespace
