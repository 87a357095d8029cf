// CMediaType and the media-type helpers.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include "platform/dshow/dshow_base.h"

namespace {

// Builds a type with a zeroed format block, copies it and changes the copy, to prove that the two
// share no memory.
TEST(MediaType, CopiesOwnTheirFormatBlock)
{
    CMediaType a(&MEDIATYPE_Video);
    a.SetSubtype(&MEDIASUBTYPE_RGB24);
    a.SetFormatType(&FORMAT_VideoInfo);
    BYTE *f = a.AllocFormatBuffer(sizeof(VIDEOINFOHEADER));
    ASSERT_TRUE(f);
    for (ULONG i = 0; i < a.FormatLength(); ++i)
        EXPECT_EQ(0, f[i]);
    reinterpret_cast<VIDEOINFOHEADER *>(f)->bmiHeader.biWidth = 320;

    CMediaType b(a);
    EXPECT_TRUE(a == b);
    // Equal content at different addresses: the comparison looks at the bytes, and the copy has
    // its own block.
    EXPECT_NE(a.Format(), b.Format());
    reinterpret_cast<VIDEOINFOHEADER *>(b.Format())->bmiHeader.biWidth = 640;
    EXPECT_TRUE(a != b);
    EXPECT_EQ(320, reinterpret_cast<VIDEOINFOHEADER *>(a.Format())->bmiHeader.biWidth);

    // Types handed out through COM are CoTaskMem blocks the receiver frees.
    AM_MEDIA_TYPE *p = CreateMediaType(&a);
    ASSERT_TRUE(p);
    EXPECT_EQ(a.FormatLength(), p->cbFormat);
    IMalloc *malloc = nullptr;
    ASSERT_EQ(S_OK, CoGetMalloc(1, &malloc));
    // DidAlloc answers 1 for a block of the COM task allocator, which CoTaskMemFree in the
    // receiver depends on.
    EXPECT_EQ(1, malloc->DidAlloc(p->pbFormat));
    EXPECT_EQ(1, malloc->DidAlloc(a.Format()));
    malloc->Release();
    DeleteMediaType(p);

    // Shrinks the block from sizeof(VIDEOINFOHEADER) to 8 bytes; the reset then leaves length 0
    // and a null pointer.
    a.ReallocFormatBuffer(8);
    EXPECT_EQ(8u, a.FormatLength());
    a.ResetFormatBuffer();
    EXPECT_EQ(0u, a.FormatLength());
    EXPECT_EQ(nullptr, a.Format());
}

TEST(MediaType, PartialMatchTreatsNullGuidsAsWildcards)
{
    CMediaType full(&MEDIATYPE_Video);
    full.SetSubtype(&MEDIASUBTYPE_RGB24);
    full.SetFormatType(&FORMAT_VideoInfo);
    full.AllocFormatBuffer(sizeof(VIDEOINFOHEADER));

    CMediaType any;
    CMediaType video(&MEDIATYPE_Video);
    CMediaType audio(&MEDIATYPE_Audio);
    CMediaType rgb32(&MEDIATYPE_Video);
    rgb32.SetSubtype(&MEDIASUBTYPE_RGB32);
    EXPECT_TRUE(full.MatchesPartial(&any));
    EXPECT_TRUE(full.MatchesPartial(&video));
    // A GUID that is set must match: audio fails on the major type, rgb32 on the subtype although
    // its major type agrees.
    EXPECT_FALSE(full.MatchesPartial(&audio));
    EXPECT_FALSE(full.MatchesPartial(&rgb32));
    EXPECT_TRUE(video.IsPartiallySpecified());
    EXPECT_FALSE(full.IsPartiallySpecified());
}

TEST(MediaType, FourCCSubtypes)
{
    // {44495658-0000-0010-8000-00AA00389B71} is the subtype of "XVID".
    const GUID xvid = {0x44495658, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    // The first character is the lowest byte: 'X' is 0x58 and 'D' is 0x44, giving 0x44495658.
    EXPECT_TRUE(FourCCToGuid(MakeFourCC('X', 'V', 'I', 'D')) == xvid);
    EXPECT_TRUE(FOURCCMap(MakeFourCC('Y', 'U', 'Y', '2')) == MEDIASUBTYPE_YUY2);
    DWORD fcc = 0;
    EXPECT_TRUE(GuidToFourCC(MEDIASUBTYPE_YV12, &fcc));
    EXPECT_EQ(MakeFourCC('Y', 'V', '1', '2'), fcc);
    // RGB24 has a GUID of its own without the common FOURCC tail, so no code can be read from it.
    EXPECT_FALSE(GuidToFourCC(MEDIASUBTYPE_RGB24, &fcc));
}

TEST(MediaType, DibRowBytesRoundsToFourBytes)
{
    // Width 321 at 24 bits is 963 bytes, rounded up to 964. The last case needs about 8.6 billion
    // bytes, too many for a DWORD, and gives 0.
    struct Case {
        LONG width;
        WORD bits;
        DWORD bytes;
    } cases[] = {{1, 24, 4}, {3, 24, 12}, {320, 24, 960}, {321, 24, 964}, {322, 24, 968}, {5, 32, 20},
                 {7, 16, 16}, {0, 24, 0}, {0x7fffffff, 32, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(c.bytes, DibRowBytes(c.width, c.bits)) << c.width << "x" << c.bits;
}

}  // namespace
