// A window painted through the library as the program paints: a gradient band, a skin image
// at two opacities, and the image greyed and sepia-toned. Its screenshot, frame included, is
// saved as PNG and checked at known pixels.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/PngFixture.h"
#include "tests/support/TestScratch.h"
#include "tests/support/WindowShot.h"
#include "uilib/include/Lacquera.h"

namespace {

// The picture's colour: red 200, green 100, blue 50 (COLORREF 0x3264C8).
const uint32_t kImageArgb = 0xFFC86432;
const int kBand = 40;  // gradient rows at the top of the client area
const int kTile = 30;  // size of each drawn tile

struct PaintSetup {
    ISkin *skin;
};

LRESULT CALLBACK PaintProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg != WM_PAINT)
        return DefWindowProcW(hwnd, msg, wp, lp);
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(hdc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Blue to red through green, split at row 20.
    const GRADIENT band = {0xFF0000, 0x0000FF, 0, 0x00FF00, 20, kLqaNoColor, 0};
    const RECT bandRect = {0, 0, client.right, kBand};
    DrawGradient(hdc, &band, &bandRect);
    auto *setup = reinterpret_cast<PaintSetup *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    const SKINAREA src = {0, 0, 8, 8};
    const SKINAREA full = {10, 50, kTile, kTile}, half = {50, 50, kTile, kTile}, grey = {90, 50, kTile, kTile},
                   sepia = {130, 50, kTile, kTile};
    setup->skin->Draw(hdc, &full, &src, 255);
    setup->skin->Draw(hdc, &half, &src, 128);
    setup->skin->DrawEffect(hdc, &grey, &src, SKIN_EFFECT_GREY, 255);
    setup->skin->DrawEffect(hdc, &sepia, &src, SKIN_EFFECT_SEPIA, 255);
    EndPaint(hwnd, &ps);
    return 0;
}

TEST(LacqueraWindowPaint, ScreenshotShowsGradientOpacitiesAndEffects)
{
    kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok());
    const std::string image = dir.File("tile.png");
    ASSERT_TRUE(kvtest::WritePngFixture(image, kvtest::PngFixture::Opaque, 8, 8, kImageArgb));
    PaintSetup setup = {static_cast<ISkin *>(lqaCreateInstance(IID_ISkin))};
    ASSERT_NE(setup.skin, nullptr);
    ASSERT_TRUE(setup.skin->Load(image.c_str()));

    WNDCLASSW wc = {};
    wc.lpfnWndProc = PaintProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"lqa.PaintTest";
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Lacquera paint", WS_OVERLAPPEDWINDOW, 60, 60, 240, 160,
                                nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&setup));
    ShowWindow(hwnd, SW_SHOW);

    const std::string shotPath = dir.File("lacquera_paint.png");
    ASSERT_TRUE(kvtest::SaveWindowShot(hwnd, shotPath));
    const kvtest::CPixelImage shot = kvtest::ReadPng(shotPath);
    ASSERT_FALSE(shot.Empty());
    const POINT o = kvtest::ClientOrigin(hwnd);
    auto at = [&](int x, int y) { return shot.Color(o.x + x, o.y + y); };
    auto expectNear = [&](int x, int y, COLORREF expect, int tolerance) {
        EXPECT_TRUE(kvtest::ColorNear(at(x, y), expect, tolerance))
            << "(" << x << ", " << y << ") is " << kvtest::ColorText(at(x, y)) << ", expected "
            << kvtest::ColorText(expect);
    };

    expectNear(100, 0, RGB(0, 0, 255), 8);   // blue at the top
    expectNear(100, 20, RGB(0, 255, 0), 8);  // green at the split row
    expectNear(100, kBand - 1, RGB(255, 0, 0), 16);
    EXPECT_EQ(GetRValue(at(100, 10)), 0);  // the upper band never holds red
    EXPECT_EQ(GetBValue(at(100, 30)), 0);  // the lower band never holds blue
    expectNear(25, 65, RGB(200, 100, 50), 1);
    // 128/255 of the picture over white: (c x 128 + 255 x 127) / 255.
    expectNear(65, 65, RGB(227, 177, 152), 2);
    expectNear(105, 65, RGB(125, 125, 125), 1);
    expectNear(145, 65, RGB(163, 132, 120), 1);
    expectNear(200, 65, RGB(255, 255, 255), 0);
    // The frame is in the picture too: the caption is above the client area.
    EXPECT_GT(o.y, 0);

    DestroyWindow(hwnd);
    UnregisterClassW(wc.lpszClassName, wc.hInstance);
    setup.skin->Release();
}

} // namespace
