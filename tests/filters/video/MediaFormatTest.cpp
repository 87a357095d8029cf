// The media-format readers over format blocks of each layout, whole and cut short.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <dvdmedia.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "filters/video/MediaFormat.h"

namespace {

// A media type whose format block lives in the test.
struct TypeFixture {
    AM_MEDIA_TYPE mt = {};
    std::vector<BYTE> block;

    // The block starts as zeros, so a field the builders below leave alone reads as 0. A moved
    // fixture stays valid because the vector hands over its storage and pbFormat keeps pointing
    // into it, while a copy would still point into the block of the fixture it came from until
    // Sync runs on it.
    TypeFixture(const GUID &formattype, size_t bytes) : block(bytes, 0)
    {
        mt.majortype = MEDIATYPE_Video;
        mt.subtype = MEDIASUBTYPE_RGB24;
        mt.formattype = formattype;
        Sync();
    }
    void Sync()
    {
        // Has to follow each change of the block's size, since a resize can move the bytes. An
        // empty block is described by size 0 and a null pointer.
        mt.cbFormat = ULONG(block.size());
        mt.pbFormat = block.empty() ? nullptr : block.data();
    }
    void CutTo(size_t bytes)
    {
        // Bytes cut off are lost: making the block longer again fills the new part with zeros.
        block.resize(bytes);
        Sync();
    }
    // The block must hold at least sizeof(T) bytes, and the pointer goes stale once the block
    // grows.
    template <typename T> T *As() { return reinterpret_cast<T *>(block.data()); }
};

BITMAPINFOHEADER Bitmap(LONG w, LONG h, LONG xPels = 0, LONG yPels = 0)
{
    BITMAPINFOHEADER b = {};
    b.biSize = sizeof(b);
    b.biWidth = w;
    b.biHeight = h;
    b.biPlanes = 1;
    b.biBitCount = 24;
    b.biXPelsPerMeter = xPels;
    b.biYPelsPerMeter = yPels;
    return b;
}

TypeFixture VideoInfo(LONG w, LONG h, LONG xPels = 0, LONG yPels = 0)
{
    TypeFixture t(FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER));
    t.As<VIDEOINFOHEADER>()->bmiHeader = Bitmap(w, h, xPels, yPels);
    return t;
}

// The fields get values that differ from one another, so a conversion that mixes two of them up
// shows. For 720 x 576 the target rectangle is (1, 2, 719, 574).
TypeFixture VideoInfo2(LONG w, LONG h, DWORD ax, DWORD ay)
{
    TypeFixture t(FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2));
    VIDEOINFOHEADER2 *v = t.As<VIDEOINFOHEADER2>();
    SetRect(&v->rcSource, 0, 0, w, h);
    SetRect(&v->rcTarget, 1, 2, w - 1, h - 2);
    v->dwBitRate = 12345;
    v->dwBitErrorRate = 7;
    v->AvgTimePerFrame = 400000;
    v->dwInterlaceFlags = AMINTERLACE_IsInterlaced;
    v->dwPictAspectRatioX = ax;
    v->dwPictAspectRatioY = ay;
    v->bmiHeader = Bitmap(w, h);
    return t;
}

// A sequence header: start code, 12-bit width and height, aspect code and frame-rate code.
void WriteSequence(BYTE *seq, int w, int h, int aspectCode)
{
    const BYTE start[4] = {0x00, 0x00, 0x01, 0xB3};
    memcpy(seq, start, 4);
    // Both sizes are split over three bytes: 720 x 576 is 0x2D0 x 0x240 and gives 2D 02 40. The
    // height is not masked, so one above 4095 would spill into the width's low bits.
    seq[4] = BYTE(w >> 4);
    seq[5] = BYTE(((w & 15) << 4) | (h >> 8));
    seq[6] = BYTE(h & 255);
    seq[7] = BYTE((aspectCode << 4) | 3);
}

TypeFixture Mpeg1(LONG bw, LONG bh, int w, int h, int pelCode)
{
    // The 12 extra bytes hold the sequence header, which runs past the one-element array at the
    // end of the struct. WriteSequence fills 8 of them and the rest stay 0.
    TypeFixture t(FORMAT_MPEGVideo, sizeof(MPEG1VIDEOINFO) + 12);
    MPEG1VIDEOINFO *m = t.As<MPEG1VIDEOINFO>();
    m->hdr.bmiHeader = Bitmap(bw, bh);
    m->cbSequenceHeader = 12;
    WriteSequence(m->bSequenceHeader, w, h, pelCode);
    return t;
}

TypeFixture Mpeg2(LONG bw, LONG bh, int w, int h, int aspectCode)
{
    TypeFixture t(FORMAT_KvMPEG2Video, sizeof(MPEG2VIDEOINFO) + 12);
    MPEG2VIDEOINFO *m = t.As<MPEG2VIDEOINFO>();
    m->hdr.bmiHeader = Bitmap(bw, bh);
    // An aspect of 1:1 here differs from what codes 2, 3 and 4 mean, so the test can tell whether
    // the answer came from the sequence header or from this field.
    m->hdr.dwPictAspectRatioX = 1;
    m->hdr.dwPictAspectRatioY = 1;
    m->cbSequenceHeader = 12;
    WriteSequence(reinterpret_cast<BYTE *>(m->dwSequenceHeader), w, h, aspectCode);
    return t;
}

struct PictureCase {
    const char *name;
    TypeFixture type;
    int width, height;
    DWORD ax, ay;
};

TEST(MediaFormat, PictureFormatOfEachLayout)
{
    // The MPEG rows carry a 1 x 1 bitmap, so the expected size can come only from the sequence
    // header. Square pixels reduce the size itself: 352 x 288 divided by 32 is 11:9, 720 x 576
    // divided by 144 is 5:4. A VideoInfo block without pels yields the size but an aspect of 0:0.
    const PictureCase cases[] = {
        {"VideoInfo2 16:9", VideoInfo2(720, 576, 16, 9), 720, 576, 16, 9},
        {"VideoInfo without pels", VideoInfo(640, 480), 640, 480, 0, 0},
        {"VideoInfo equal pels", VideoInfo(320, 240, 2835, 2835), 320, 240, 4, 3},
        {"VideoInfo top-down", VideoInfo(640, -480, 1, 1), 640, 480, 4, 3},
        {"VideoInfo bottom-up", VideoInfo(640, 480, 1, 1), 640, 480, 4, 3},
        {"MPEG-1 pel code 8", Mpeg1(1, 1, 352, 288, 8), 352, 288, 4, 3},
        {"MPEG-1 pel code 0 counts square", Mpeg1(1, 1, 352, 288, 0), 352, 288, 11, 9},
        {"MPEG-2 code 3", Mpeg2(1, 1, 720, 576, 3), 720, 576, 16, 9},
        {"MPEG-2 code 3 any size", Mpeg2(1, 1, 352, 240, 3), 352, 240, 16, 9},
        {"MPEG-2 code 2", Mpeg2(1, 1, 720, 480, 2), 720, 480, 4, 3},
        {"MPEG-2 code 4", Mpeg2(1, 1, 720, 480, 4), 720, 480, 221, 100},
        {"MPEG-2 code 1 square", Mpeg2(1, 1, 720, 576, 1), 720, 576, 5, 4},
    };
    for (const PictureCase &c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -1 or 99, so an output the reader leaves unwritten fails the comparison.
        int w = -1, h = -1;
        DWORD ax = 99, ay = 99;
        ASSERT_TRUE(GetVideoPictureFormat(&c.type.mt, &w, &h, &ax, &ay));
        EXPECT_EQ(c.width, w);
        EXPECT_EQ(c.height, h);
        EXPECT_EQ(c.ax, ax);
        EXPECT_EQ(c.ay, ay);
    }
}

TEST(MediaFormat, VideoInfo2ConvertsWithTheAspectInThePels)
{
    TypeFixture t = VideoInfo2(720, 576, 16, 9);
    VIDEOINFOHEADER v;
    // The fill makes a field that the conversion skips stand out.
    memset(&v, 0xCC, sizeof(v));
    ASSERT_TRUE(VideoTypeToVideoInfo(&t.mt, &v));
    // VIDEOINFOHEADER has no aspect field, so the pixel shape goes into the pels. 16:9 over 720 x
    // 576 gives 6480 by 9216: fewer pixels per metre across than down, hence pixels 9216 / 6480 =
    // 1.42 times as wide as high.
    EXPECT_EQ(720 * 9, v.bmiHeader.biXPelsPerMeter);
    EXPECT_EQ(576 * 16, v.bmiHeader.biYPelsPerMeter);
    EXPECT_EQ(720, v.bmiHeader.biWidth);
    EXPECT_EQ(576, v.bmiHeader.biHeight);
    EXPECT_EQ(400000, v.AvgTimePerFrame);
    EXPECT_EQ(12345u, v.dwBitRate);
    EXPECT_EQ(7u, v.dwBitErrorRate);
    EXPECT_EQ(1, v.rcTarget.left);
    EXPECT_EQ(574, v.rcTarget.bottom);

    // A VideoInfo block is taken over byte for byte, even with unequal pels, and must replace what
    // the first conversion left in v.
    TypeFixture vi = VideoInfo(320, 240, 5, 6);
    ASSERT_TRUE(VideoTypeToVideoInfo(&vi.mt, &v));
    EXPECT_EQ(0, memcmp(&v, vi.block.data(), sizeof(v)));
}

// A top-down VideoInfo2 picture keeps its negative height and carries the aspect of its rows.
TEST(MediaFormat, TopDownVideoInfo2KeepsItsAspectInThePels)
{
    TypeFixture t = VideoInfo2(720, -576, 16, 9);
    VIDEOINFOHEADER v;
    ASSERT_TRUE(VideoTypeToVideoInfo(&t.mt, &v));
    EXPECT_EQ(-576, v.bmiHeader.biHeight);
    EXPECT_EQ(720 * 9, v.bmiHeader.biXPelsPerMeter);
    // The pels use the height's magnitude: -576 * 16 would make them negative.
    EXPECT_EQ(576 * 16, v.bmiHeader.biYPelsPerMeter);
}

TEST(MediaFormat, BitmapHeaderAtItsPlace)
{
    // The bitmap header starts at byte 48 in VideoInfo and MPEG-1 blocks and at byte 72 in the
    // other two. The sequence headers say 16 x 16, so 11 x 12 can come only from the bitmap.
    TypeFixture types[] = {VideoInfo(11, 12), VideoInfo2(11, 12, 1, 1), Mpeg1(11, 12, 16, 16, 1),
                           Mpeg2(11, 12, 16, 16, 1)};
    for (TypeFixture &t : types) {
        BITMAPINFOHEADER b = {};
        ASSERT_TRUE(GetVideoBitmapHeader(&t.mt, &b));
        EXPECT_EQ(11, b.biWidth);
        EXPECT_EQ(12, b.biHeight);
    }
}

TEST(MediaFormat, OtherFormatTypesAndNonVideoAreRefusedWithoutWriting)
{
    // At 200 bytes the block is longer than the headers read here, so the refusal rests on the
    // format type. The audio fixture is the reverse: a whole VideoInfo block under the wrong major
    // type.
    TypeFixture wave(FORMAT_WaveFormatEx, 200);
    TypeFixture audio = VideoInfo(320, 240);
    audio.mt.majortype = MEDIATYPE_Audio;
    VIDEOINFOHEADER v;
    memset(&v, 0xCC, sizeof(v));
    const VIDEOINFOHEADER before = v;
    EXPECT_FALSE(VideoTypeToVideoInfo(&wave.mt, &v));
    EXPECT_FALSE(VideoTypeToVideoInfo(&audio.mt, &v));
    EXPECT_FALSE(VideoTypeToVideoInfo(nullptr, &v));
    EXPECT_EQ(0, memcmp(&before, &v, sizeof(v)));

    BITMAPINFOHEADER b;
    memset(&b, 0xCC, sizeof(b));
    const BITMAPINFOHEADER bBefore = b;
    EXPECT_FALSE(GetVideoBitmapHeader(&wave.mt, &b));
    EXPECT_FALSE(GetVideoBitmapHeader(nullptr, &b));
    EXPECT_EQ(0, memcmp(&bBefore, &b, sizeof(b)));

    // Unlike the two readers above, this one does write when it refuses: it sets its four outputs
    // to 0.
    int w = 5, h = 5;
    DWORD ax = 5, ay = 5;
    EXPECT_FALSE(GetVideoPictureFormat(&wave.mt, &w, &h, &ax, &ay));
    EXPECT_EQ(0, w);
    EXPECT_EQ(0, h);
    EXPECT_EQ(0u, ax);
    EXPECT_EQ(0u, ay);
}

TEST(MediaFormat, ShortBlocksAreNeverReadPast)
{
    // Every layout cut anywhere before its bitmap header ends is refused.
    struct Layout {
        TypeFixture type;
        // The end of the bitmap header in bytes: 48 + 40 = 88 or 72 + 40 = 112.
        size_t headerEnd;
    } layouts[] = {{VideoInfo(320, 240), 88}, {VideoInfo2(320, 240, 4, 3), 112}, {Mpeg1(320, 240, 352, 288, 8), 88},
                   {Mpeg2(320, 240, 720, 576, 3), 112}};
    for (Layout &l : layouts) {
        for (size_t cut : {size_t(0), size_t(40), l.headerEnd - 1}) {
            SCOPED_TRACE(cut);
            l.type.CutTo(cut);
            VIDEOINFOHEADER v;
            BITMAPINFOHEADER b;
            int w, h;
            DWORD ax, ay;
            EXPECT_FALSE(VideoTypeToVideoInfo(&l.type.mt, &v));
            EXPECT_FALSE(GetVideoBitmapHeader(&l.type.mt, &b));
            EXPECT_FALSE(GetVideoPictureFormat(&l.type.mt, &w, &h, &ax, &ay));
        }
    }

    // A sequence header that the block does not hold whole is ignored: the bitmap decides.
    TypeFixture m1 = Mpeg1(320, 240, 352, 288, 8);
    // The sequence header starts at 96, after the 88-byte header and two 4-byte fields. Its length
    // field still says 12, so the reader has to go by the block's real size.
    m1.CutTo(96 + 7);  // 7 of the 8 header bytes the size and aspect come from
    int w, h;
    DWORD ax, ay;
    ASSERT_TRUE(GetVideoPictureFormat(&m1.mt, &w, &h, &ax, &ay));
    EXPECT_EQ(320, w);
    EXPECT_EQ(240, h);

    TypeFixture m2 = Mpeg2(320, 240, 720, 576, 3);
    // The reverse of the case above: the block holds the whole sequence header, but its stated
    // length is too small. The 1:1 of the format header then stands instead of the 16:9 of code 3.
    m2.As<MPEG2VIDEOINFO>()->cbSequenceHeader = 7;  // too short to hold the aspect
    ASSERT_TRUE(GetVideoPictureFormat(&m2.mt, &w, &h, &ax, &ay));
    EXPECT_EQ(320, w);
    EXPECT_EQ(1u, ax);
    EXPECT_EQ(1u, ay);
}

TEST(MediaFormat, HeightWithoutAMagnitudeIsNoPicture)
{
    // INT32_MIN has no positive counterpart: no size, no aspect, whatever else the block says.
    TypeFixture t = VideoInfo(320, INT32_MIN, 2835, 2835);
    // Nonzero starting values prove that the refusal writes zeros.
    int size[2] = {5, 5};
    DWORD aspect[2] = {5, 5};
    EXPECT_FALSE(GetVideoPictureFormat(&t.mt, &size[0], &size[1], &aspect[0], &aspect[1]));
    EXPECT_EQ(0, size[0] | size[1]);
    EXPECT_EQ(0u, aspect[0] | aspect[1]);
}

}  // namespace
