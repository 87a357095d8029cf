/*
 * Reads the test program's own icon resources and checks their images pixel by pixel. The test
 * walks a table of icon ids with expected sizes, finds each group directory through Resource, then
 * follows every entry's id to the image it names. Alpha pulls the transparency bytes out of that
 * image, and the test counts them. Each icon is finally loaded through the system as well.
 */
#include "app/shell/ShellIconIds.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

#pragma pack(push, 2)
// Two-byte packing matters: the entry is 14 bytes in the resource, but default alignment would pad
// it to 16 and misplace every entry after the first.
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
struct GroupIconDir {
    WORD reserved;
    WORD type;
    WORD count;
    // Declared as one, but really count entries long, running on into the resource data.
    GroupIconEntry entries[1];
};
#pragma pack(pop)

// Returns null and leaves size untouched when the resource is missing. The memory belongs to the
// module, so callers must not free it.
const void* Resource(LPCSTR type, int id, DWORD* size)
{
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    if (!found)
        return nullptr;
    *size = SizeofResource(module, found);
    return LockResource(LoadResource(module, found));
}

// The alpha values of one icon image (BITMAPINFOHEADER + 32-bit rows, bottom-up).
std::vector<BYTE> Alpha(const void* image, int size)
{
    BITMAPINFOHEADER header;
    std::memcpy(&header, image, sizeof header);
    EXPECT_EQ(32, header.biBitCount);
    EXPECT_EQ(size, header.biWidth);
    // An icon's header height covers the colour rows plus the mask rows, hence 32 for a 16-pixel
    // image.
    EXPECT_EQ(size * 2, header.biHeight);
    std::vector<BYTE> alpha;
    const BYTE* pixels = static_cast<const BYTE*>(image) + header.biSize;
    // Four bytes per pixel with alpha last; the mask after the colour rows is not read.
    for (int i = 0; i < size * size; ++i)
        alpha.push_back(pixels[i * 4 + 3]);
    return alpha;
}

TEST(IconsTest, EveryIconIs32BitWithAlphaAtItsSizes)
{
    const struct {
        int id;
        std::vector<int> sizes;
    } icons[] = {
        {IDI_MAINFRAME, {16, 32, 48}},
        {IDI_TB_ADD, {24}}, {IDI_TB_MOVEDOWN, {24}}, {IDI_TB_REMOVE, {24}}, {IDI_TB_MOVEUP, {24}},
        {IDI_TB_ADDDVD, {24}}, {IDI_TB_CONVERT, {24}}, {IDI_TB_STOP, {24}}, {IDI_TB_OPTIONS, {24}},
        {IDI_TASK_WAITING, {16}}, {IDI_TASK_CONVERTING, {16}}, {IDI_TASK_FAILED, {16}},
        {IDI_TASK_CONVERTING2, {16}}, {IDI_TASK_DONE, {16}}, {IDI_PROFILE_MENU, {16}},
    };
    for (const auto& icon : icons) {
        SCOPED_TRACE(icon.id);
        DWORD size = 0;
        auto* dir = static_cast<const GroupIconDir*>(Resource(MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */, icon.id, &size));
        ASSERT_NE(nullptr, dir);
        // Must stop here on a mismatch, since the loop indexes sizes by directory position; the
        // table therefore follows the order of images in the group.
        ASSERT_EQ(icon.sizes.size(), dir->count);
        for (WORD i = 0; i < dir->count; ++i) {
            const GroupIconEntry& entry = dir->entries[i];
            const int px = icon.sizes[i];
            EXPECT_EQ(px, entry.width);
            EXPECT_EQ(32, entry.bitCount);
            DWORD imageSize = 0;
            const void* image = Resource(MAKEINTRESOURCEA(3) /* RT_ICON */, entry.id, &imageSize);
            ASSERT_NE(nullptr, image);
            const std::vector<BYTE> alpha = Alpha(image, px);
            int clear = 0, solid = 0, soft = 0;
            for (BYTE a : alpha) {
                clear += a == 0;
                solid += a == 255;
                soft += a > 0 && a < 255;
            }
            // A glyph on a clear ground, with smooth edges.
            EXPECT_GT(clear, px) << px;
            // For 16 pixels: over 16 clear, over 51 solid and over 8 soft.
            EXPECT_GT(solid, px * px / 5) << px;
            EXPECT_GT(soft, px / 2) << px;
            // Every glyph leaves its corners clear.
            EXPECT_EQ(0, alpha[0]);
            // With bottom-up rows, index 0 is the bottom left pixel and this one the top right.
            EXPECT_EQ(0, alpha[px * px - 1]);
        }
        // And the system makes an icon of it at its size.
        HICON loaded = static_cast<HICON>(
            LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(icon.id), IMAGE_ICON, icon.sizes[0], icon.sizes[0], 0));
        EXPECT_NE(nullptr, loaded);
        // Loaded without LR_SHARED, so the handle is the test's to destroy.
        if (loaded)
            DestroyIcon(loaded);
    }
}

}  // namespace
