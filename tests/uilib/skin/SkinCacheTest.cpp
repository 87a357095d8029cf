// The image cache behind ISkin: handles that name one image share one bitmap and DC, keys
// that keep different images apart, names resolved against the executable's folder, and
// regions, bounds and effects computed from known pixels.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "tests/support/DibCanvas.h"
#include "tests/support/PngFixture.h"
#include "tests/support/TestScratch.h"
#include "tests/support/WindowShot.h"
#include "uilib/include/Lacquera.h"
#include "uilib/skin/ProfileFiles.h"
#include "uilib/skin/Skin.h"

using kvtest::CPixelImage;
using kvtest::PngFixture;

namespace {

// Small PNG files of known pixels are loaded into ISkin objects, then checked through their DCs,
// drawn canvases, regions and the cache's image count. The count is shared by the whole process,
// so tests compare it with the value read before their first load. Skins that resolve to the same
// image hold it together, and it leaves the cache when the last of them calls Free. SkinPtr owns
// each ISkin and ends it with Release instead of delete, because the library's factory made it.
struct SkinDeleter {
    void operator()(ISkin *s) const { s->Release(); }
};
using SkinPtr = std::unique_ptr<ISkin, SkinDeleter>;

// The factory's result has to be cast to the interface that the id names. Ownership passes
// straight to SkinPtr, so no test calls Release itself.
SkinPtr NewSkin()
{
    return SkinPtr(static_cast<ISkin *>(lqaCreateInstance(IID_ISkin)));
}

class SkinCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.Ok()) << m_dir.Error(); }
    // Uses EXPECT because gtest's ASSERT can't be used in a function that returns a value; the
    // path comes back even when the write failed. The default colour is red 0x20, green 0x40 and
    // blue 0xC0.
    std::string Fixture(const std::string &name, PngFixture kind, int w = 10, int h = 10, uint32_t argb = 0xFF2040C0)
    {
        const std::string path = m_dir.File(name);
        EXPECT_TRUE(kvtest::WritePngFixture(path, kind, w, h, argb));
        return path;
    }
    kvtest::CScratchDir m_dir = kvtest::ScratchForCurrentTest();
};

TEST_F(SkinCacheTest, OneFileInTwoLetterCasesSharesOneImage)
{
    const std::string path = Fixture("Shared.png", PngFixture::Opaque);
    // The whole path is raised, folders included, and still names the same file on Windows.
    std::string upper = path;
    for (char &c : upper)
        c = char(toupper(static_cast<unsigned char>(c)));
    const int before = CSkin::CachedImageCount();
    SkinPtr a = NewSkin(), b = NewSkin();
    ASSERT_TRUE(a->Load(path.c_str()));
    ASSERT_TRUE(b->Load(upper.c_str()));
    EXPECT_EQ(a->GetDC(), b->GetDC());
    EXPECT_EQ(CSkin::CachedImageCount(), before + 1);

    // Freeing one holder must leave the shared bitmap alive for the other, which the draw through
    // b proves. The canvas starts black, so the expected colour can only come from the image.
    a->Free();
    EXPECT_EQ(a->GetDC(), nullptr);
    kvtest::CDibCanvas canvas(10, 10, 0xFF000000);
    const SKINAREA all = {0, 0, 10, 10};
    b->Draw(canvas.Dc(), &all, &all, 255);
    EXPECT_EQ(canvas.Pixels().Color(4, 4), RGB(0x20, 0x40, 0xC0));
    b->Free();
    EXPECT_EQ(CSkin::CachedImageCount(), before);
}

TEST_F(SkinCacheTest, RelativeNamesComeFromTheExecutableFolderNotTheCurrentOne)
{
    const std::string name = "lqa_cache_relative_probe.png";
    Fixture(name, PngFixture::Opaque);
    wchar_t previous[MAX_PATH];
    // The current folder belongs to the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(m_dir.Path().c_str()));
    SkinPtr skin = NewSkin();
    EXPECT_FALSE(skin->Load(name.c_str()));  // only in the current folder

    const std::string beside = lqa::ExecutableFolder() + name;
    // 6 x 3 differs from the 10 x 10 file in the current folder, so the width of 6 below shows
    // which of the two was loaded.
    ASSERT_TRUE(kvtest::WritePngFixture(beside, PngFixture::Opaque, 6, 3));
    EXPECT_TRUE(skin->Load(name.c_str()));
    SIZE size;
    EXPECT_EQ(skin->GetSize(&size)->cx, 6);
    skin->Free();
    DeleteFileA(beside.c_str());
    SetCurrentDirectoryW(previous);
    EXPECT_FALSE(skin->Load(nullptr));
}

TEST_F(SkinCacheTest, BrokenFilesLoadNothing)
{
    SkinPtr skin = NewSkin();
    for (PngFixture kind : {PngFixture::Truncated, PngFixture::NotPng}) {
        const std::string path = Fixture(kind == PngFixture::Truncated ? "cut.png" : "text.png", kind);
        EXPECT_FALSE(skin->Load(path.c_str())) << path;
        SIZE size;
        // The same skin serves both files, so after each failed load it must report size 0 and
        // give a null region. A loaded but fully clear image differs: it gives a real, empty
        // region.
        EXPECT_EQ(skin->GetSize(&size)->cx, 0);
        EXPECT_EQ(skin->CreateRegion(nullptr, 1), nullptr);
    }
}

TEST(SkinResourceKeys, KeysOfDifferentImagesStayApart)
{
    // Joined without a separator, module 0x1 with id 23 and module 0x12 with id 3 both read "123".
    const HINSTANCE one = reinterpret_cast<HINSTANCE>(0x1), twelve = reinterpret_cast<HINSTANCE>(0x12);
    EXPECT_NE(lqa::ResourceKey(one, MAKEINTRESOURCEW(23)), lqa::ResourceKey(twelve, MAKEINTRESOURCEW(3)));
    // Handles differing above 32 bits.
    const HINSTANCE high = reinterpret_cast<HINSTANCE>(ULONG_PTR(0x100000000ull) + 0x1000);
    // On 64-bit builds both handles have 0x1000 in their low 32 bits, so a key cut to 32 bits
    // would mix them up.
    const HINSTANCE low = reinterpret_cast<HINSTANCE>(ULONG_PTR(0x1000));
    EXPECT_NE(lqa::ResourceKey(high, MAKEINTRESOURCEW(1)), lqa::ResourceKey(low, MAKEINTRESOURCEW(1)));
    // A name is its text, wherever the caller keeps it.
    wchar_t first[] = L"LOGO", second[] = L"LOGO";
    // Two arrays have two addresses, so the keys are equal only if they are built from the
    // characters.
    EXPECT_EQ(lqa::ResourceKey(low, first), lqa::ResourceKey(low, second));
    EXPECT_NE(lqa::ResourceKey(low, first), lqa::ResourceKey(high, second));
}

// A copy of a PE file with three "PNG" resources: id 1 red, id 2 blue, name "LOGO" green.
std::string MakeResourceModule(const kvtest::CScratchDir &dir)
{
    // The running test program is itself a valid PE file, so a copy of it can carry the resources.
    // Failures handled below return an empty string.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::string module = dir.File("pngres.dll");
    if (!CopyFileW(self, std::wstring(module.begin(), module.end()).c_str(), FALSE))
        return std::string();
    // FALSE keeps the resources the copy already has and adds to them.
    HANDLE update = BeginUpdateResourceA(module.c_str(), FALSE);
    if (!update)
        return std::string();
    // MAKEINTRESOURCEW packs a number into a pointer, which lets ids and text names share one
    // field.
    const struct {
        const wchar_t *name;
        uint32_t argb;
    } images[] = {{MAKEINTRESOURCEW(1), 0xFFFF0000}, {MAKEINTRESOURCEW(2), 0xFF0000FF}, {L"LOGO", 0xFF00FF00}};
    for (const auto &image : images) {
        // The same scratch file is rewritten for each image; its bytes are read back and handed to
        // the resource update.
        const std::string png = dir.File("res.png");
        kvtest::WritePngFixture(png, PngFixture::Opaque, 4, 4, image.argb);
        HANDLE f = CreateFileA(png.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        // Ample for a 4 x 4 PNG; a larger file would be cut at 4096 bytes.
        char bytes[4096];
        DWORD size = 0;
        ReadFile(f, bytes, sizeof bytes, &size, nullptr);
        CloseHandle(f);
        if (!UpdateResourceW(update, L"PNG", image.name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), bytes, size))
            return std::string();
    }
    // The changes reach the file only here, FALSE meaning that they are written and not discarded.
    return EndUpdateResourceW(update, FALSE) ? module : std::string();
}

TEST_F(SkinCacheTest, ResourcesLoadByIdAndByName)
{
    const std::string path = MakeResourceModule(m_dir);
    ASSERT_FALSE(path.empty());
    // Loaded as data, the module's code isn't run; only its resources are needed.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    const int before = CSkin::CachedImageCount();
    SkinPtr red = NewSkin(), blue = NewSkin(), green = NewSkin(), green2 = NewSkin(), missing = NewSkin();
    ASSERT_TRUE(red->LoadResource(module, MAKEINTRESOURCEW(1)));
    ASSERT_TRUE(blue->LoadResource(module, MAKEINTRESOURCEW(2)));
    // Resource names on Windows ignore letter case, so both spellings name one image. Four
    // successful loads therefore add three images, and the missing id adds none.
    wchar_t name1[] = L"LOGO", name2[] = L"logo";
    ASSERT_TRUE(green->LoadResource(module, name1));
    ASSERT_TRUE(green2->LoadResource(module, name2));
    EXPECT_FALSE(missing->LoadResource(module, MAKEINTRESOURCEW(3)));
    EXPECT_EQ(CSkin::CachedImageCount(), before + 3);
    EXPECT_EQ(green->GetDC(), green2->GetDC());
    EXPECT_NE(red->GetDC(), blue->GetDC());
    kvtest::CDibCanvas canvas(3, 1, 0xFF000000);
    const SKINAREA src = {0, 0, 1, 1};
    // Each skin paints its own column, so one canvas holds all three colours for comparison.
    const SKINAREA at[] = {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 1, 1}};
    red->Draw(canvas.Dc(), &at[0], &src, 255);
    blue->Draw(canvas.Dc(), &at[1], &src, 255);
    green->Draw(canvas.Dc(), &at[2], &src, 255);
    const CPixelImage p = canvas.Pixels();
    EXPECT_EQ(p.Color(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(p.Color(1, 0), RGB(0, 0, 255));
    EXPECT_EQ(p.Color(2, 0), RGB(0, 255, 0));
    // The skins are freed before the module they were loaded from, and the count must then be back
    // where it began.
    red->Free();
    blue->Free();
    green->Free();
    green2->Free();
    FreeLibrary(module);
    EXPECT_EQ(CSkin::CachedImageCount(), before);
}

TEST_F(SkinCacheTest, RegionsAndBoundsFromAlpha)
{
    SkinPtr opaque = NewSkin(), clear = NewSkin(), framed = NewSkin();
    ASSERT_TRUE(opaque->Load(Fixture("opaque.png", PngFixture::Opaque).c_str()));
    ASSERT_TRUE(clear->Load(Fixture("clear.png", PngFixture::Clear).c_str()));
    const std::string framedPath = m_dir.File("framed.png");
    // A solid block in columns 3 to 6 and rows 2 to 4, with everything around it fully clear.
    ASSERT_TRUE(kvtest::WritePng(framedPath, 10, 10, [](int x, int y) {
        return (x >= 3 && x < 7 && y >= 2 && y < 5) ? 0xFF808080u : 0u;
    }));
    ASSERT_TRUE(framed->Load(framedPath.c_str()));

    const SKINAREA all = {0, 0, 10, 10};
    // The bitmap is borrowed from the skin's DC and stays selected there, so the test must not
    // delete it.
    const HBITMAP opaqueBitmap = static_cast<HBITMAP>(GetCurrentObject(opaque->GetDC(), OBJ_BITMAP));
    EXPECT_EQ(lqa::AlphaRuns(opaqueBitmap, all, 1).size(), 10u);  // one rectangle per row
    HRGN region = opaque->CreateRegion(nullptr, 1);
    ASSERT_NE(region, nullptr);
    RECT box;
    // The ten row rectangles join into a single one, hence a simple region. The caller owns the
    // returned region and deletes it.
    EXPECT_EQ(GetRgnBox(region, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 10);
    EXPECT_EQ(box.bottom, 10);
    DeleteObject(region);

    const HBITMAP clearBitmap = static_cast<HBITMAP>(GetCurrentObject(clear->GetDC(), OBJ_BITMAP));
    EXPECT_TRUE(lqa::AlphaRuns(clearBitmap, all, 1).empty());
    region = clear->CreateRegion(nullptr, 1);
    // Fully clear pixels still give a region handle, with nothing in it, so callers can tell this
    // from the null of a failed load.
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(GetRgnBox(region, &box), NULLREGION);
    DeleteObject(region);

    // The region of an area is relative to the area; bounds are in image coordinates.
    const SKINAREA part = {2, 1, 6, 6};
    // The area starts at 2, 1, so the block's columns 3 to 7 become 1 to 5 and its rows 2 to 5
    // become 1 to 4, right and bottom being exclusive.
    region = framed->CreateRegion(&part, 1);
    EXPECT_EQ(GetRgnBox(region, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.top, 1);
    EXPECT_EQ(box.right, 5);
    EXPECT_EQ(box.bottom, 4);
    DeleteObject(region);
    RECT bounds;
    framed->GetImageBounds(&bounds, &all);
    EXPECT_EQ(bounds.left, 3);
    EXPECT_EQ(bounds.top, 2);
    EXPECT_EQ(bounds.right, 7);
    EXPECT_EQ(bounds.bottom, 5);
    clear->GetImageBounds(&bounds, &part);
    EXPECT_EQ(bounds.left, 2);  // nothing visible: the whole area
    // Top 1 plus height 6: an area holds a width and a height, not a far corner.
    EXPECT_EQ(bounds.bottom, 7);
}

TEST_F(SkinCacheTest, EffectsAndCopiesOfKnownPixels)
{
    SkinPtr skin = NewSkin();
    ASSERT_TRUE(skin->Load(Fixture("known.png", PngFixture::Opaque, 2, 2, 0xFFC86432).c_str()));  // r 200, g 100, b 50
    kvtest::CDibCanvas canvas(4, 1, 0xFF000000);
    const SKINAREA src = {0, 0, 1, 1};
    // Each case gets its own cell of the 4 x 1 canvas, so a draw that strays shows up in another
    // check.
    const SKINAREA grey = {0, 0, 1, 1}, sepia = {1, 0, 1, 1}, plain = {2, 0, 1, 1}, none = {3, 0, 0, 1};
    skin->DrawEffect(canvas.Dc(), &grey, &src, SKIN_EFFECT_GREY, 255);
    skin->DrawEffect(canvas.Dc(), &sepia, &src, SKIN_EFFECT_SEPIA, 255);
    // 7 is neither of the two effects used above, and the pixel is expected to come out unchanged.
    skin->DrawEffect(canvas.Dc(), &plain, &src, 7, 255);
    skin->Draw(canvas.Dc(), &none, &src, 255);  // zero width draws nothing
    const CPixelImage p = canvas.Pixels();
    EXPECT_EQ(p.Color(0, 0), RGB(125, 125, 125));  // 100 x 60/100 + 50/10 + 200 x 30/100
    EXPECT_EQ(p.Color(1, 0), RGB(163, 132, 120));
    EXPECT_EQ(p.Color(2, 0), RGB(200, 100, 50));
    // Still the canvas's black, which proves that the zero width draw wrote nothing.
    EXPECT_EQ(p.Color(3, 0), RGB(0, 0, 0));

    // Takes column 1 over both rows. The lower pixel is checked to show that the full height was
    // copied, with its alpha kept, and the caller deletes the bitmap.
    HBITMAP copy = skin->CopyArea(1, 0, 1, 2);
    const CPixelImage c = kvtest::ReadDib(copy);
    EXPECT_EQ(c.width, 1);
    EXPECT_EQ(c.height, 2);
    EXPECT_EQ(c.Argb(0, 1), 0xFFC86432u);
    DeleteObject(copy);
}

} // namespace
