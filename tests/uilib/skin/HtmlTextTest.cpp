// HTML text elements draw through the outside HTML library's DrawHTML, taken only from the
// library's own folder. Copies of Lacquera.dll in folders with and without the test's
// Tessaline.dll show both cases; a Tessaline.dll in the current folder is never loaded.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestScratch.h"
#include "tests/support/WindowShot.h"
#include "tests/uilib/skin/SkinFixture.h"
#include "tests/uilib/skin/SkinWindow.h"

namespace {

// The library's exports as a program that looks them up finds them.
struct CLacqueraCopy {
    // Two copies of the library end up loaded in one process, so calls go through these pointers
    // and not through linked imports, which could not say which copy is meant. The pointers are
    // usable while the module stays loaded, and nothing here unloads it.
    HMODULE module = nullptr;
    int(*setWindowSkin)(HWND, const char *) = nullptr;
    int(*addSkinChild)(HWND, const char *, UINT, const char *) = nullptr;
    int(*setSkinChildText)(HWND, UINT, const char *) = nullptr;
    HBITMAP(*getSkinChildBitmap)(HWND, UINT, DWORD) = nullptr;
    int(*getSkinRect)(HWND, UINT, RECT *) = nullptr;

    // The path must be absolute, because the altered search order then starts at the DLL's own
    // folder when its dependencies are resolved. If loading fails, the pointers keep their null
    // values and Ok() reports false.
    explicit CLacqueraCopy(const std::string &path)
    {
        module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module)
            return;
        // These are mangled C++ names, which encode the parameter types: j is unsigned int and m
        // is unsigned long. Changing a parameter type in the library changes the name, and the
        // lookup then gives null.
        Find(setWindowSkin, "_Z13SetWindowSkinP6HWND__PKc");
        Find(addSkinChild, "_Z12AddSkinChildP6HWND__PKcjS2_");
        Find(setSkinChildText, "_Z16SetSkinChildTextP6HWND__jPKc");
        Find(getSkinChildBitmap, "_Z18GetSkinChildBitmapP6HWND__jm");
        Find(getSkinRect, "_Z11GetSkinRectP6HWND__jP7tagRECT");
    }
    // Fn is deduced from the member passed in, so the address is cast to that member's type.
    // Nothing compares that type with the mangled name; the two have to be kept in step by hand.
    template <class Fn>
    void Find(Fn &fn, const char *name)
    {
        fn = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module, name)));
    }
    // The module handle needs no test of its own, since no pointer is set unless the library was
    // loaded.
    bool Ok() const { return setWindowSkin && addSkinChild && setSkinChildText && getSkinChildBitmap && getSkinRect; }
};

// The result of CreateDirectoryA is ignored because the folder may exist already, as it does when
// the second file goes into "with". One level is created, so the parent must exist. FALSE lets the
// copy overwrite an older file.
bool CopyInto(const std::string &from, const std::string &folder, const char *name)
{
    CreateDirectoryA(folder.c_str(), nullptr);
    return CopyFileA(from.c_str(), (folder + "\\" + name).c_str(), FALSE) != FALSE;
}

// The element drawn over the frame, with its text and with none.
struct Rendering {
    kvtest::CPixelImage withText, empty;
};

// Renders the element twice through the same window, so that the text is the one thing that
// differs. The element is left with empty text, and a caller that needs the text later must set it
// again.
Rendering Render(const CLacqueraCopy &lqa, HWND hwnd, UINT id, const char *text)
{
    Rendering r;
    lqa.setSkinChildText(hwnd, id, text);
    HBITMAP a = lqa.getSkinChildBitmap(hwnd, id, 0);
    lqa.setSkinChildText(hwnd, id, "");
    HBITMAP b = lqa.getSkinChildBitmap(hwnd, id, 0);
    auto read = [](HBITMAP bmp) {
        // 24-bit sections: copied into a 32-bit one for the reader.
        kvtest::CPixelImage img;
        BITMAP info = {};
        GetObject(bmp, sizeof info, &info);
        BITMAPINFO bi = {};
        // The negative height asks for rows from the top down. At 32 bits a pixel the rows have no
        // padding, so width times height values hold the picture exactly.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), info.bmWidth, -info.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        img.width = info.bmWidth;
        img.height = info.bmHeight;
        img.argb.resize(size_t(img.width) * size_t(img.height));
        HDC dc = GetDC(nullptr);
        GetDIBits(dc, bmp, 0, UINT(img.height), img.argb.data(), &bi, DIB_RGB_COLORS);
        ReleaseDC(nullptr, dc);
        return img;
    };
    // A bitmap that could not be made leaves its image empty, and the caller has to check for
    // that.
    if (a)
        r.withText = read(a);
    if (b)
        r.empty = read(b);
    DeleteObject(a);
    DeleteObject(b);
    return r;
}

// Sizes that differ give -1, which fails both the "equal to 0" and the "more than 10" check. The
// mask drops the top byte, since the 24-bit sources carry no alpha.
int DifferentPixels(const Rendering &r)
{
    if (r.withText.argb.size() != r.empty.argb.size())
        return -1;
    int n = 0;
    for (size_t i = 0; i < r.withText.argb.size(); ++i)
        n += (r.withText.argb[i] & 0xFFFFFF) != (r.empty.argb[i] & 0xFFFFFF);
    return n;
}

TEST(LacqueraHtmlText, DrawnOnlyWithTessalineFromTheLibrarysFolder)
{
    kvtest::CScratchDir dir = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(dir.Ok());
    const std::string bin = kvtest::ExeFolder();
    // One folder gets Lacquera.dll alone, one gets both libraries, and the one made current gets
    // Tessaline.dll alone.
    const std::string without = dir.File("without"), with = dir.File("with"), current = dir.File("current");
    ASSERT_TRUE(CopyInto(bin + "Lacquera.dll", without, "Lacquera.dll"));
    ASSERT_TRUE(CopyInto(bin + "Lacquera.dll", with, "Lacquera.dll"));
    ASSERT_TRUE(CopyInto(bin + "tessaline\\Tessaline.dll", with, "Tessaline.dll"));
    ASSERT_TRUE(CopyInto(bin + "tessaline\\Tessaline.dll", current, "Tessaline.dll"));
    ASSERT_TRUE(kvtest::WriteFixtureAtlas(dir.File("atlas.png")));
    const std::string skin = dir.File("html.inf");
    // The two elements have the same rectangle and colour and differ in the MultiLine style, which
    // decides between the DT_SINGLELINE and DT_WORDBREAK flags checked below.
    ASSERT_TRUE(kvtest::WriteText(skin, "[General]\nImage = atlas.png\n" + kvtest::FixtureFrame() +
                                            "[Info Html]\nWindow = 2, 1, 20, 18\nText Color = #FFFFFF\n"
                                            "[Note Html]\nWindow = 2, 1, 20, 18\nText Color = #FFFFFF\nStyle = MultiLine\n"));
    const char *html = "<b>Bold</b> and <font color=\"#FF0000\">red</font>";

    // Without the library beside Lacquera.dll, and one in the current folder: no text.
    char oldDir[MAX_PATH];
    // The current folder belongs to the whole process, so it is saved here and put back before the
    // second half.
    GetCurrentDirectoryA(MAX_PATH, oldDir);
    ASSERT_TRUE(SetCurrentDirectoryA(current.c_str()));
    {
        CLacqueraCopy lqa(without + "\\Lacquera.dll");
        ASSERT_TRUE(lqa.Ok());
        HWND hwnd = kvtest::CreateFrameWindow(L"no html", 40, 40, 300, 120);
        ASSERT_EQ(lqa.setWindowSkin(hwnd, skin.c_str()), 1);
        ASSERT_EQ(lqa.addSkinChild(hwnd, "Info Html", 900, html), 1);
        const Rendering r = Render(lqa, hwnd, 900, html);
        // Two empty images would also show 0 differing pixels, so a real picture is required
        // before the comparison counts.
        ASSERT_FALSE(r.withText.Empty());
        EXPECT_EQ(DifferentPixels(r), 0);
        // This has to come before the second copy is used. The lookup is by bare name across the
        // process and would find the Tessaline.dll which that copy loads.
        EXPECT_EQ(GetModuleHandleA("Tessaline.dll"), nullptr);
        DestroyWindow(hwnd);
    }
    SetCurrentDirectoryA(oldDir);

    // Beside Lacquera.dll: drawn, with the text, length -1, the element's rectangle and the
    // single-line or word-break flag.
    CLacqueraCopy lqa(with + "\\Lacquera.dll");
    ASSERT_TRUE(lqa.Ok());
    HWND hwnd = kvtest::CreateFrameWindow(L"html", 40, 40, 300, 120);
    ASSERT_EQ(lqa.setWindowSkin(hwnd, skin.c_str()), 1);
    ASSERT_EQ(lqa.addSkinChild(hwnd, "Info Html", 900, html), 1);
    const Rendering r = Render(lqa, hwnd, 900, html);
    EXPECT_GT(DifferentPixels(r), 10);
    HMODULE tessaline = GetModuleHandleA("Tessaline.dll");
    ASSERT_NE(tessaline, nullptr);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(tessaline, path, MAX_PATH);
    EXPECT_EQ(std::string(path), with + "\\Tessaline.dll");
    // The test's Tessaline.dll counts the calls made to it and keeps the arguments of the last
    // one, which these two exports report.
    auto count = reinterpret_cast<int (*)()>(reinterpret_cast<void *>(GetProcAddress(tessaline, "TessalineCallCount")));
    auto last = reinterpret_cast<void (*)(char *, int, int *, RECT *, UINT *)>(
        reinterpret_cast<void *>(GetProcAddress(tessaline, "TessalineLastCall")));
    ASSERT_TRUE(count && last);
    EXPECT_GE(count(), 1);
    RECT element = {};
    ASSERT_EQ(lqa.getSkinRect(hwnd, 900, &element), 1);

    // Render() finished with empty text, so the text is set and drawn again to make the recorded
    // call the one with the HTML in it.
    lqa.setSkinChildText(hwnd, 900, html);
    HBITMAP bmp = lqa.getSkinChildBitmap(hwnd, 900, 0);
    DeleteObject(bmp);
    char text[128] = {};
    int length = 0;
    RECT rect = {};
    UINT format = 0;
    last(text, sizeof text, &length, &rect, &format);
    EXPECT_STREQ(text, html);
    EXPECT_EQ(length, -1);
    // The whole flag word is compared, so an extra alignment or clipping flag would fail here too.
    EXPECT_EQ(format, UINT(DT_SINGLELINE));
    EXPECT_TRUE(EqualRect(&rect, &element));

    ASSERT_EQ(lqa.addSkinChild(hwnd, "Note Html", 901, "two<br>lines"), 1);
    bmp = lqa.getSkinChildBitmap(hwnd, 901, 0);
    DeleteObject(bmp);
    last(text, sizeof text, &length, &rect, &format);
    EXPECT_STREQ(text, "two<br>lines");
    EXPECT_EQ(format, UINT(DT_WORDBREAK));
    DestroyWindow(hwnd);
}

} // namespace
