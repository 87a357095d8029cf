// The resizer in Wine's filter graph between a test source and a test sink: the range and
// delivery contract, the first-sample time, output geometry (letter box, keep-aspect, crop),
// deinterlace, a size change that has not reached the connection, the preview window, and
// halved pictures keeping their bytes with the resize's exact-ratio shortcuts.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "filters/video/IPPVideoResize.h"
#include "filters/video/picture/PictureGeometry.h"
#include "platform/resize/Resize.h"
#include "tests/filters/video/ResizerTestKit.h"

using Microsoft::WRL::ComPtr;
using namespace kvtest;

namespace {

// Times count in units of 100 ns, so this is 40 ms, or 25 pictures a second.
const REFERENCE_TIME kFrame = 400000;

TestFrame Frame(REFERENCE_TIME start, std::vector<BYTE> data, bool hasTimes = true)
{
    TestFrame f;
    f.start = start;
    f.stop = start + kFrame;
    f.hasTimes = hasTimes;
    f.data = std::move(data);
    return f;
}

// Bytes of a picture numbered so every frame and position differs.
std::vector<BYTE> Numbered(int width, int height, int frame)
{
    std::vector<BYTE> bits(size_t(DibRowBytes(width, 24)) * size_t(height));
    // i * 13 alone would repeat after 256 bytes, and i / 7 breaks that pattern up. The frame
    // number shifts the values by 101 each, so frames 0 to 3 begin with 0, 101, 202 and 47. Row
    // padding is numbered as well.
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = BYTE((i * 13 + size_t(frame) * 101 + i / 7) & 255);
    return bits;
}

long CountCode(const std::vector<ResizerEvent> &events, long code)
{
    return long(std::count_if(events.begin(), events.end(), [code](const ResizerEvent &e) { return e.code == code; }));
}

class ResizerGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLogSink([](const char *line) { fputs(line, stderr); });
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        g.reset(new CResizerGraph);
        ASSERT_TRUE(g->Create()) << g->error;
    }
    void TearDown() override
    {
        // The graph and its COM references have to go while COM is still initialized.
        g.reset();
        CoUninitialize();
    }

    // Output equal to the input: same size, no aspect handling.
    void SetIdentity(int width = 0, int height = 0)
    {
        // A size of 0 x 0 takes the input's size, so the default arguments ask for no scaling at
        // any input size.
        ResizeSettings s = DefaultResizeSettings();
        s.keepAspect = s.letterBox = 0;
        s.width = width;
        s.height = height;
        // A failed ASSERT in a helper returns from the helper only. The test is marked as failed,
        // but its remaining steps still run.
        ASSERT_EQ(S_OK, ApplySettings(g->config.Get(), s));
    }

    // Replaces the resizer made by class id with one made in this program, so that kernel
    // choices made here are the ones it uses.
    void UseResizerMadeHere()
    {
        // The module loaded through COM has its own copy of the kernel choice, which calls in this
        // program do not reach. Call this before applying settings or connecting: the new resizer
        // starts with its own record and no connections.
        HRESULT hr = S_OK;
        CUnknown *object = CIPPVideoResize::CreateInstance(nullptr, &hr);
        ASSERT_TRUE(object);
        ComPtr<IBaseFilter> local;
        // CreateInstance hands back an object that nobody holds a reference to yet. This query
        // takes the first one, and local owns it.
        ASSERT_EQ(S_OK, object->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(local.GetAddressOf())));
        ASSERT_EQ(S_OK, g->graph->RemoveFilter(g->resizer.Get()));
        g->resizer = local;
        // The configuration interface has to move along with the filter, or later settings would
        // go to the resizer just removed.
        ASSERT_EQ(S_OK, local.As(&g->config));
        ASSERT_EQ(S_OK, g->graph->AddFilter(local.Get(), L"Vistrel"));
    }

    std::unique_ptr<CResizerGraph> g;
};

TEST_F(ResizerGraph, RangeDropsBeforeStartShiftsToZeroAndEndsTheStreamPastStop)
{
    const int w = 32, h = 16;
    CMediaType mt = MakeVideoInfoType(MEDIASUBTYPE_RGB24, w, h, 24, kFrame);
    // Against a range of 20000000 to 30000000, the first picture starts too early and is dropped.
    // The second starts exactly at the range's start and is kept. The third lies past the stop and
    // is still delivered, but it ends the stream, so the fourth does not come through.
    std::vector<TestFrame> frames = {Frame(19600000, Numbered(w, h, 0)), Frame(20000000, Numbered(w, h, 1)),
                                     Frame(30400000, Numbered(w, h, 2)), Frame(30800000, Numbered(w, h, 3))};
    SetIdentity();
    ASSERT_EQ(S_OK, g->Connect(mt, frames));
    ASSERT_EQ(S_OK, g->config->SetRange(20000000, 30000000));

    std::vector<ResizerEvent> events = g->RunToCompletion();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(EC_COMPLETE, events.back().code);
    // Passing the stop is also reported to the application as one EC_USERABORT with both
    // parameters 0, ahead of the closing EC_COMPLETE.
    ASSERT_EQ(1, CountCode(events, EC_USERABORT));
    for (const ResizerEvent &e : events)
        if (e.code == EC_USERABORT) {
            EXPECT_EQ(0, e.param1);
            EXPECT_EQ(0, e.param2);
        }

    std::vector<ReceivedSample> got = g->sink->Samples();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(0, got[0].start);
    EXPECT_EQ(kFrame, got[0].stop);
    // The range's start is subtracted from the times: 30400000 - 20000000 = 10400000.
    EXPECT_EQ(10400000, got[1].start);
    EXPECT_EQ(10400000 + kFrame, got[1].stop);
    EXPECT_TRUE(got[0].data == frames[1].data);
    EXPECT_TRUE(got[1].data == frames[2].data);
    // The stream ended behind the first picture past the stop; the source's own end is not
    // passed on a second time.
    EXPECT_EQ(1, g->sink->EndOfStreamCount());

    REFERENCE_TIME first = 0;
    EXPECT_EQ(S_OK, g->config->GetFirstSampleTime(&first));
    // The first sample time is that of the first picture to arrive, here the dropped one, and it
    // is not shifted by the range.
    EXPECT_EQ(19600000, first);
}

TEST_F(ResizerGraph, DeliveryOffDeliversNothingYetLearnsTheFirstSampleTime)
{
    const int w = 32, h = 16;
    CMediaType mt = MakeVideoInfoType(MEDIASUBTYPE_RGB24, w, h, 24, kFrame);
    SetIdentity();
    ASSERT_EQ(S_OK, g->Connect(mt, {Frame(5000000, Numbered(w, h, 0)), Frame(5400000, Numbered(w, h, 1))}));
    ASSERT_EQ(S_OK, g->config->EnableDelivery(FALSE));

    std::vector<ResizerEvent> events = g->RunToCompletion();
    ASSERT_FALSE(events.empty());
    // The end of the stream still goes through with delivery off, otherwise the run would not
    // complete.
    EXPECT_EQ(EC_COMPLETE, events.back().code);
    EXPECT_EQ(0u, g->sink->Samples().size());
    REFERENCE_TIME first = 0;
    EXPECT_EQ(S_OK, g->config->GetFirstSampleTime(&first));
    EXPECT_EQ(5000000, first);

    // Switched on again, the next run delivers.
    ASSERT_EQ(S_OK, g->config->EnableDelivery(TRUE));
    events = g->RunToCompletion();
    // The sink keeps its samples from run to run, so 2 means none from the first run and both from
    // the second.
    EXPECT_EQ(2u, g->sink->Samples().size());
}

TEST_F(ResizerGraph, FirstSampleTimeAtZeroFailsAndANewRunReplacesIt)
{
    const int w = 32, h = 16;
    CMediaType mt = MakeVideoInfoType(MEDIASUBTYPE_RGB24, w, h, 24, kFrame);
    SetIdentity();
    ASSERT_EQ(S_OK, g->Connect(mt, {Frame(0, Numbered(w, h, 0)), Frame(kFrame, Numbered(w, h, 1))}));
    g->RunToCompletion();
    REFERENCE_TIME first = 55;
    // A first picture at time 0 cannot be told from no time at all: the getter fails and leaves
    // the 55 in place.
    EXPECT_EQ(E_FAIL, g->config->GetFirstSampleTime(&first));
    EXPECT_EQ(55, first);

    ASSERT_EQ(S_OK, g->ReplaceSource(mt, {Frame(7000000, Numbered(w, h, 0))}));
    g->RunToCompletion();
    ASSERT_EQ(S_OK, g->config->GetFirstSampleTime(&first));
    EXPECT_EQ(7000000, first);

    // Kept after the stop until the first picture of the next run.
    ASSERT_EQ(S_OK, g->ReplaceSource(mt, {Frame(9000000, Numbered(w, h, 0))}));
    // Replacing the source does not clear the stored time. Only a picture of the new run does
    // that, as the 9000000 below shows.
    ASSERT_EQ(S_OK, g->config->GetFirstSampleTime(&first));
    EXPECT_EQ(7000000, first);
    g->RunToCompletion();
    ASSERT_EQ(S_OK, g->config->GetFirstSampleTime(&first));
    EXPECT_EQ(9000000, first);
}

TEST_F(ResizerGraph, PicturesWithoutTimesPassOnlyWhileNoRangeIsSet)
{
    const int w = 32, h = 16;
    CMediaType mt = MakeVideoInfoType(MEDIASUBTYPE_RGB24, w, h, 24, kFrame);
    SetIdentity();
    // The first and third pictures carry no times, so the start of 0 given for them is not used.
    ASSERT_EQ(S_OK, g->Connect(mt, {Frame(0, Numbered(w, h, 0), false), Frame(6000000, Numbered(w, h, 1)),
                                    Frame(0, Numbered(w, h, 2), false)}));
    g->RunToCompletion();
    std::vector<ReceivedSample> got = g->sink->Samples();
    ASSERT_EQ(3u, got.size());
    EXPECT_FALSE(got[0].timeValid);
    EXPECT_EQ(6000000, got[1].start);
    REFERENCE_TIME first = 0;
    ASSERT_EQ(S_OK, g->config->GetFirstSampleTime(&first));
    // Pictures without times do not count: the value comes from the second picture, the first to
    // have a time.
    EXPECT_EQ(6000000, first);

    ASSERT_EQ(S_OK, g->config->SetRange(1000000, 9000000));
    g->RunToCompletion();
    got = g->sink->Samples();
    ASSERT_EQ(4u, got.size());  // the three of the first run and the timed one
    // With a range set, a picture without times cannot be placed in it and is dropped. The timed
    // one moves to 6000000 - 1000000 = 5000000.
    EXPECT_EQ(5000000, got[3].start);
    EXPECT_TRUE(got[3].data == Numbered(w, h, 1));
}

struct GeometryCase {
    const char *name;
    LONG inWidth, inHeight;
    DWORD aspectX, aspectY;  // 0: a VideoInfo type with square pixels
    int width, height;
    bool keepAspect, letterBox;
    int outWidth, outHeight;
    // Rows are stored bottom-up, so the first rows in memory are the bar at the bottom of the
    // picture as seen.
    int barRowsFirst, barRowsLast;  // black rows first and last in memory
    int barColsLeft, barColsRight;
};

// At 16:9 a width of 720 needs 720 * 9 / 16 = 405 rows. The other 171 of 576 split into 85 and 86,
// the odd row going to the end of memory. A 4:3 picture 180 rows high is 240 wide, which leaves 40
// columns on each side of 320. Without the letter box there are no bars and the output shrinks
// instead, from 640 x 480 to 640 x 360.
const GeometryCase kGeometry[] = {
    {"16:9 PAL letter-boxed", 720, 576, 16, 9, 720, 576, true, true, 720, 576, 85, 86, 0, 0},
    {"4:3 NTSC to square pixels", 720, 480, 4, 3, 640, 480, true, true, 640, 480, 0, 0, 0, 0},
    {"keep aspect without letter box", 640, 360, 0, 0, 640, 480, true, false, 640, 360, 0, 0, 0, 0},
    {"enlarged without keep aspect", 320, 240, 0, 0, 640, 480, false, false, 640, 480, 0, 0, 0, 0},
    {"pillar-boxed into 16:9", 320, 240, 0, 0, 320, 180, true, true, 320, 180, 0, 0, 40, 40},
};

class ResizerGeometry : public ResizerGraph, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(ResizerGeometry, BlackBarsWhereTheScaledPictureDoesNotReach)
{
    const GeometryCase &c = GetParam();
    CMediaType mt = c.aspectX ? MakeVideoInfo2Type(c.inWidth, c.inHeight, c.aspectX, c.aspectY, kFrame)
                              : MakeVideoInfoType(MEDIASUBTYPE_RGB24, c.inWidth, c.inHeight, 24, kFrame);
    // One colour without black in it, so scaling cannot change a pixel inside the picture and a
    // bar cannot be mistaken for it.
    const BYTE blue = 200, green = 120, red = 40;
    ResizeSettings s = DefaultResizeSettings();
    s.keepAspect = c.keepAspect;
    s.letterBox = c.letterBox;
    s.width = c.width;
    s.height = c.height;
    ASSERT_EQ(S_OK, ApplySettings(g->config.Get(), s));
    ASSERT_EQ(S_OK, g->Connect(mt, {Frame(0, UniformPicture(c.inWidth, c.inHeight, blue, green, red))}));

    // The output size is settled by connecting, so it can be checked before any picture runs.
    VIDEOINFOHEADER out = g->OutputFormat();
    ASSERT_EQ(c.outWidth, out.bmiHeader.biWidth);
    ASSERT_EQ(c.outHeight, out.bmiHeader.biHeight);
    g->RunToCompletion();
    std::vector<ReceivedSample> got = g->sink->Samples();
    ASSERT_EQ(1u, got.size());
    const int stride = int(DibRowBytes(c.outWidth, 24));
    ASSERT_EQ(long(stride) * c.outHeight, got[0].length);

    int wrong = 0;
    // Gives up after five wrong pixels, so a picture that is wrong throughout does not flood the
    // log.
    for (int y = 0; y < c.outHeight && wrong < 5; ++y)
        for (int x = 0; x < c.outWidth && wrong < 5; ++x) {
            // Pixels are stored as blue, green, red.
            const BYTE *p = &got[0].data[size_t(y) * stride + size_t(x) * 3];
            bool bar = y < c.barRowsFirst || y >= c.outHeight - c.barRowsLast || x < c.barColsLeft ||
                       x >= c.outWidth - c.barColsRight;
            bool ok = bar ? (p[0] == 0 && p[1] == 0 && p[2] == 0) : (p[0] == blue && p[1] == green && p[2] == red);
            if (!ok) {
                ADD_FAILURE() << "pixel (" << x << ", row " << y << ") is " << int(p[0]) << "," << int(p[1]) << ","
                              << int(p[2]) << (bar ? ", expected black" : ", expected the picture");
                ++wrong;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, ResizerGeometry, ::testing::ValuesIn(kGeometry), [](const auto &info) {
    std::string n = info.param.name;
    // The test framework takes only letters, digits and underscores in these names, so "16:9 PAL
    // letter-boxed" becomes 16_9_PAL_letter_boxed. Case names must still differ after the
    // replacement.
    for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST_F(ResizerGraph, InputFormatOfAVideoInfo2SourceCarriesItsAspect)
{
    CMediaType mt = MakeVideoInfo2Type(720, 576, 16, 9, kFrame);
    SetIdentity(720, 576);
    ASSERT_EQ(S_OK, g->Connect(mt, {Frame(0, UniformPicture(720, 576, 1, 2, 3))}));
    VIDEOINFOHEADER in = {};
    ASSERT_EQ(S_OK, g->config->GetInputFormat(&in));
    EXPECT_EQ(720, in.bmiHeader.biWidth);
    EXPECT_EQ(576, in.bmiHeader.biHeight);
    // The 16:9 aspect travels in the pels: 720 * 9 = 6480 and 576 * 16 = 9216.
    EXPECT_EQ(6480, in.bmiHeader.biXPelsPerMeter);
    EXPECT_EQ(9216, in.bmiHeader.biYPelsPerMeter);
    EXPECT_EQ(kFrame, in.AvgTimePerFrame);
}

TEST_F(ResizerGraph, CropCopiesTheRegionInsideTheMargins)
{
    const int w = 320, h = 240;
    CMediaType mt = MakeVideoInfoType(MEDIASUBTYPE_RGB24, w, h, 24, kFrame);
    ResizeSettings s = DefaultResizeSettings();
    s.keepAspect = s.letterBox = 0;
    // The output is exactly the region left by the margins, 320 - 8 - 8 = 304 by 240 - 6 - 10 =
    // 224. Nothing is scaled, and the bytes can be compared directly.
    s.width = 304;
    s.height = 224;
    s.cropEnabled = 1;
    s.cropLeft = 8;
    s.cropTop = 6;
    s.cropRight = 8;
    s.cropBottom = 10;
    ASSERT_EQ(S_OK, ApplySettings(g->config.Get(), s));
    std::vector<BYTE> in = Numbered(w, h, 3);
    ASSERT_EQ(S_OK, g->Connect(mt, {Frame(0, in)}));
    g->RunToCompletion();
    std::vector<ReceivedSample> got = g->sink->Samples();
    ASSERT_EQ(1u, got.size());
    const size_t inStride = DibRowBytes(w, 24), outStride = DibRowBytes(304, 24);
    ASSERT_EQ(long(outStride * 224), got[0].length);
    // Rows are bottom-up: the first output row is the input row just above the bottom margin.
    for (int y = 0; y < 224; ++y) {
        // 10 rows up for the bottom margin and 8 pixels of 3 bytes in for the left one.
        const BYTE *want = &in[(size_t(y) + 10) * inStride + 8 * 3];
        const BYTE *have = &got[0].data[size_t(y) * outStride];
        ASSERT_EQ(0, memcmp(want, have, 304 * 3)) << "row " << y;
    }
}

TEST_F(ResizerGraph, CropMarginsThatDoNotFitLeaveTheWholePicture)
{
    const int w = 64, h = 32;
    CMediaType mt = MakeVideoInfoType(MEDIASUBTYPE_RGB24, w, h, 24, kFrame);
    ResizeSettings s = DefaultResizeSettings();
    s.keepAspect = s.letterBox = 0;
    s.width = w;
    s.height = h;
    s.cropEnabled = 1;
    // 32 + 32 uses up all 64 columns. Margins that leave nothing are ignored, so the picture
    // arrives uncropped.
    s.cropLeft = 32;
    s.cropRight = 32;
    ASSERT_EQ(S_OK, ApplySettings(g->config.Get(), s));
    std::vector<BYTE> in = Numbered(w, h, 1);
    ASSERT_EQ(S_OK, g->Connect(mt, {Frame(0, in)}));
    g->RunToCompletion();
    std::vector<ReceivedSample> got = g->sink->Samples();
    ASSERT_EQ(1u, got.size());
    EXPECT_TRUE(got[0].data == in);
}

TEST_F(ResizerGraph, DeinterlaceKeepsTheFirstRowAndTheLastTwo)
{
    const int w = 8, h = 6;
    CMediaType mt = MakeVideoInfoType(MEDIASUBTYPE_RGB24, w, h, 24, kFrame);
    SetIdentity();
    ResizeSettings s;
    // Reads back what SetIdentity stored, so that only the deinterlace flag changes.
    ASSERT_EQ(S_OK, g->config->GetParams(&s));
    s.deinterlace = 1;
    ASSERT_EQ(S_OK, ApplySettings(g->config.Get(), s));
    std::vector<BYTE> in = Numbered(w, h, 2);
    ASSERT_EQ(S_OK, g->Connect(mt, {Frame(0, in)}));
    g->RunToCompletion();
    std::vector<ReceivedSample> got = g->sink->Samples();
    ASSERT_EQ(1u, got.size());
    const size_t stride = DibRowBytes(w, 24);
    std::vector<BYTE> want = in;
    // With 6 rows this filters rows 1 to 3. Row 0 and rows 4 and 5 stay as they came.
    for (int y = 1; y <= h - 3; ++y)
        for (size_t i = 0; i < stride; ++i) {
            // The row above is taken from the result, already filtered, while the row below is
            // still the source's. Taking both from the source would give other bytes from row 2
            // on.
            int above = want[(y - 1) * stride + i], cur = in[y * stride + i], below = in[(y + 1) * stride + i];
            // A quarter of each neighbour plus half of the row itself, halved before adding so
            // that each step fits in a byte. For above 201, current 101 and below 51: 100 + 25 + 1
            // = 126, half of that is 63, and 63 + 50 = 113.
            want[y * stride + i] = BYTE((((above >> 1) + (below >> 1) + (above & cur & 1)) >> 1) + (cur >> 1));
        }
    EXPECT_TRUE(got[0].data == want);
    EXPECT_EQ(0, memcmp(&got[0].data[0], &in[0], stride));
    EXPECT_EQ(0, memcmp(&got[0].data[(h - 2) * stride], &in[(h - 2) * stride], 2 * stride));
}

// A picture the resizer would copy byte for byte goes on in the source's own sample; any
// change to it (an adjustment, a crop, another size) gives a sample of the resizer's own.
TEST_F(ResizerGraph, UntouchedPicturesPassOnInTheSourceSamples)
{
    const int w = 32, h = 16;
    const struct {
        const char *what;
        int brightness, cropLeft, width;
        bool passed;
    } cases[] = {{"identity", 0, 0, 0, true},
                 {"brightness", 20, 0, 0, false},
                 {"crop", 0, 4, 0, false},
                 {"other size", 0, 0, 16, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new graph for each case, because the sink collects samples and the settings have to be
        // in place before connecting.
        g.reset(new CResizerGraph);
        ASSERT_TRUE(g->Create()) << g->error;
        // The last case asks for 16 x 16. The others pass 0 x 0 and keep the input's size.
        SetIdentity(c.width, c.width ? h : 0);
        ResizeSettings s;
        ASSERT_EQ(S_OK, g->config->GetParams(&s));
        s.brightness = c.brightness;
        s.cropEnabled = c.cropLeft ? 1 : 0;
        s.cropLeft = c.cropLeft;
        ASSERT_EQ(S_OK, ApplySettings(g->config.Get(), s));
        CMediaType mt = MakeVideoInfoType(MEDIASUBTYPE_RGB24, w, h, 24, kFrame);
        std::vector<TestFrame> frames = {Frame(0, Numbered(w, h, 0)), Frame(kFrame, Numbered(w, h, 1)),
                                         Frame(2 * kFrame, Numbered(w, h, 2))};
        ASSERT_EQ(S_OK, g->Connect(mt, frames));
        g->RunToCompletion();
        const std::vector<ReceivedSample> got = g->sink->Samples();
        const std::vector<const void *> sent = g->source->DeliveredSamples();
        ASSERT_EQ(3u, got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // Compares the addresses of the sample objects, not their contents: a picture passed
            // on is the very sample the source sent.
            const bool passed = std::find(sent.begin(), sent.end(), got[i].sample) != sent.end();
            EXPECT_EQ(c.passed, passed) << "picture " << i;
            if (c.passed) {
                EXPECT_TRUE(got[i].data == frames[i].data) << "picture " << i;
                EXPECT_EQ(REFERENCE_TIME(i) * kFrame, got[i].start);
            }
        }
    }
}

TEST_F(ResizerGraph, ASizeSetAfterConnectingNeverOutgrowsTheConnectedPictures)
{
    const int w = 32, h = 16;
    CMediaType mt = MakeVideoInfoType(MEDIASUBTYPE_RGB24, w, h, 24, kFrame);
    SetIdentity(w, h);
    ASSERT_EQ(S_OK, g->Connect(mt, {Frame(0, Numbered(w, h, 0)), Frame(kFrame, Numbered(w, h, 1))}));
    // The pins still agree on 32 x 16 and their buffers hold 96 * 16 = 1536 bytes, while 640 x 480
    // would take 921600. The new size therefore has to wait, and pictures keep the connected size.
    SetIdentity(640, 480);
    std::vector<ResizerEvent> events = g->RunToCompletion();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(EC_COMPLETE, events.back().code);
    std::vector<ReceivedSample> got = g->sink->Samples();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(long(DibRowBytes(w, 24)) * h, got[1].length);
    EXPECT_TRUE(got[1].data == Numbered(w, h, 1));
}

// Top-down rows (a negative height) and 32-bit pixels, as capture tools and encoders store
// uncompressed video, come out as the bottom-up RGB24 picture as seen, whether the size stays
// or changes.
TEST_F(ResizerGraph, TopDownAndThirtyTwoBitPicturesComeOutUpright)
{
    const int w = 30, h = 16;  // rows of 90 bytes: padded to 92 in RGB24
    // Pixel (x, y) as seen, y from the top.
    auto pixel = [](int x, int y, int c) { return BYTE(c * 80 + y * 4 + (x & 3)); };
    // The expected output: the top row as seen goes last in memory, and the 2 padding bytes of
    // each row are 0, as the whole buffer is compared.
    std::vector<BYTE> upright(size_t(DibRowBytes(w, 24)) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                upright[size_t(h - 1 - y) * DibRowBytes(w, 24) + size_t(x) * 3 + c] = pixel(x, y, c);
    const struct {
        const char *what;
        GUID subtype;
        int bits;
        bool topDown;
    } cases[] = {{"RGB24 top-down", MEDIASUBTYPE_RGB24, 24, true},
                 {"RGB32 bottom-up", MEDIASUBTYPE_RGB32, 32, false},
                 {"RGB32 top-down", MEDIASUBTYPE_RGB32, 32, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int stride = DibRowBytes(w, c.bits);
        // The fill stays in the fourth byte of each 32-bit pixel and in the padding of the 24-bit
        // rows, so it shows if either leaks into the output.
        std::vector<BYTE> stored(size_t(stride) * h, 0xEE);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Top-down storage puts row y at y, bottom-up storage at h - 1 - y.
                BYTE *p = &stored[size_t(c.topDown ? y : h - 1 - y) * stride + size_t(x) * (c.bits / 8)];
                for (int k = 0; k < 3; ++k)
                    p[k] = pixel(x, y, k);
            }
        for (int outHeight : {h, 2 * h}) {
            g.reset(new CResizerGraph);
            ASSERT_TRUE(g->Create()) << g->error;
            // The enlarged case uses a width of 32 because a width that is set must be a multiple
            // of 4, which 30 is not. The unscaled case avoids the rule by taking the input's size.
            SetIdentity(outHeight == h ? 0 : 32, outHeight == h ? 0 : outHeight);
            CMediaType mt = MakeVideoInfoType(c.subtype, w, c.topDown ? -h : h, c.bits, kFrame);
            ASSERT_EQ(S_OK, g->Connect(mt, {Frame(0, stored)}));
            g->RunToCompletion();
            const std::vector<ReceivedSample> got = g->sink->Samples();
            ASSERT_EQ(1u, got.size());
            if (outHeight == h) {
                EXPECT_TRUE(got[0].data == upright);
                continue;
            }
            // Scaled to twice the rows: the top row as seen (the last in memory) still holds
            // the source's top row, the bottom row its bottom row.
            const int outStride = DibRowBytes(32, 24);
            ASSERT_EQ(size_t(outStride) * outHeight, got[0].data.size());
            const BYTE *topRow = &got[0].data[size_t(outHeight - 1) * outStride];
            // Red is 160 in the top row and 160 + 15 * 4 = 220 in the bottom one. The 60 between
            // them is far more than the tolerance of 8 left for interpolation, so an upside-down
            // picture fails.
            EXPECT_NEAR(pixel(0, 0, 2), topRow[2], 8) << "red of the top row";
            const BYTE *bottomRow = &got[0].data[0];
            EXPECT_NEAR(pixel(0, h - 1, 2), bottomRow[2], 8) << "red of the bottom row";
        }
    }
}

TEST_F(ResizerGraph, InputTypesItCannotWorkOnAreRefused)
{
    struct Refused {
        const char *name;
        CMediaType mt;
    };
    CMediaType shortBlock = MakeVideoInfoType(MEDIASUBTYPE_RGB24, 32, 16, 24, kFrame);
    // 60 bytes end inside the bitmap header, which a VideoInfo block completes at byte 88.
    shortBlock.ReallocFormatBuffer(60);
    Refused cases[] = {
        {"no rows", MakeVideoInfoType(MEDIASUBTYPE_RGB24, 32, 0, 24, kFrame)},
        {"no columns", MakeVideoInfoType(MEDIASUBTYPE_RGB24, 0, 16, 24, kFrame)},
        {"32 bits under an RGB24 subtype", MakeVideoInfoType(MEDIASUBTYPE_RGB24, 32, 16, 32, kFrame)},
        {"24 bits under an RGB32 subtype", MakeVideoInfoType(MEDIASUBTYPE_RGB32, 32, 16, 24, kFrame)},
        {"top-down beyond the largest side", MakeVideoInfoType(MEDIASUBTYPE_RGB32, 32, -16385, 32, kFrame)},
        {"RGB565", MakeVideoInfoType(MEDIASUBTYPE_RGB565, 32, 16, 16, kFrame)},
        {"YUY2", MakeVideoInfoType(MEDIASUBTYPE_YUY2, 32, 16, 16, kFrame)},
        {"a format block cut short", shortBlock},
    };
    for (Refused &c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<CTestSource> source;
        // Attach takes over the reference that Create returned without adding another. The source
        // has no frames, since only the connection is tried.
        source.Attach(CTestSource::Create(c.mt, {}, kFrame));
        ASSERT_TRUE(source);
        ASSERT_EQ(S_OK, g->graph->AddFilter(source.Get(), L"Refused source"));
        EXPECT_TRUE(FAILED(ConnectPins(g->graph.Get(), source.Get(), g->resizer.Get())));
        ComPtr<IPin> in(FirstPin(g->resizer.Get(), PINDIR_INPUT)), peer;
        // A refused attempt must also leave the input pin unconnected.
        EXPECT_EQ(VFW_E_NOT_CONNECTED, in->ConnectedTo(peer.GetAddressOf()));
        // Takes the source out again, so the next case starts with the same graph.
        g->graph->RemoveFilter(source.Get());
    }
}

TEST_F(ResizerGraph, WithoutResizeCodeForTheProcessorItRefusesToStream)
{
    // The kernel choice made below is state of this program, so the resizer has to be one that was
    // made here.
    UseResizerMadeHere();
    const int w = 32, h = 16;
    SetIdentity();
    // Connects while resize code is still chosen, so the failure below comes from starting to
    // stream and not from the connection.
    ASSERT_EQ(S_OK, g->Connect(MakeVideoInfoType(MEDIASUBTYPE_RGB24, w, h, 24, kFrame), {Frame(0, Numbered(w, h, 0))}));

    const kv::ResizeVariant chosen = kv::ResizeActiveVariant();
    ASSERT_TRUE(kv::ResizeSelectVariant(kv::ResizeVariant::None));
    // EXPECT and not ASSERT: the test has to reach the line that restores the chosen variant, or
    // later tests would run without resize code.
    EXPECT_TRUE(FAILED(g->control->Pause()));
    // Brings the graph back to stopped after the failed change of state, so the run below can
    // start.
    g->control->Stop();
    EXPECT_EQ(0u, g->sink->Samples().size());

    ASSERT_TRUE(kv::ResizeSelectVariant(chosen));
    std::vector<ResizerEvent> events = g->RunToCompletion();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(EC_COMPLETE, events.back().code);
    EXPECT_EQ(1u, g->sink->Samples().size());
}

// Without resize code for the processor the filter is not made: its creator gets the code, and
// nothing is shown to anyone from inside the filter.
TEST(ResizerCreation, WithoutResizeCodeForTheProcessorItIsNotMade)
{
    const kv::ResizeVariant chosen = kv::ResizeActiveVariant();
    ASSERT_TRUE(kv::ResizeSelectVariant(kv::ResizeVariant::None));
    HRESULT hr = S_OK;
    CUnknown *object = CIPPVideoResize::CreateInstance(nullptr, &hr);
    // Restored before the checks, so that a failing one cannot leave the program without resize
    // code.
    ASSERT_TRUE(kv::ResizeSelectVariant(chosen));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(VISTREL_E_NO_RESIZE_CODE, hr);

    hr = S_OK;
    object = CIPPVideoResize::CreateInstance(nullptr, &hr);
    ASSERT_TRUE(object);
    EXPECT_EQ(S_OK, hr);
    // The new object holds no reference yet. Taking one and dropping it again is what destroys it.
    object->NonDelegatingAddRef();
    object->NonDelegatingRelease();
}

// Noise, so that every rounding of every sample shows.
std::vector<BYTE> NoisePicture(int width, int height, uint32_t seed)
{
    std::vector<BYTE> bits(size_t(DibRowBytes(width, 24)) * size_t(height));
    for (BYTE &b : bits) {
        // A linear congruential step. The top byte is used because the low bits of such a
        // generator repeat after short cycles. The same seed gives the same picture, so both runs
        // of a mode see equal input.
        seed = seed * 1664525u + 1013904223u;
        b = BYTE(seed >> 24);
    }
    return bits;
}

TEST_F(ResizerGraph, HalvedPicturesKeepTheGeneralPassesBytesInEveryMode)
{
    // ResizeUseShortcuts acts on this program's resize code, which only a resizer made here uses.
    UseResizerMadeHere();
    const int w = 640, h = 480;
    CMediaType mt = MakeVideoInfoType(MEDIASUBTYPE_RGB24, w, h, 24, kFrame);
    const std::vector<TestFrame> frames = {Frame(0, NoisePicture(w, h, 1))};
    bool connected = false;
    for (int mode = 0; mode < kv::kInterpolationCount; ++mode) {
        SCOPED_TRACE(kv::kInterpolationTable[mode].text);
        ResizeSettings s = DefaultResizeSettings();
        s.keepAspect = s.letterBox = 0;
        // Exactly half in both directions, the ratio for which a shortcut can replace the general
        // pass.
        s.width = w / 2;
        s.height = h / 2;
        s.interpolation = mode;
        ASSERT_EQ(S_OK, ApplySettings(g->config.Get(), s));
        std::vector<BYTE> pictures[2];
        // The flag doubles as the index: the general pass fills pictures[0], the shortcut
        // pictures[1].
        for (bool shortcuts : {false, true}) {
            kv::ResizeUseShortcuts(shortcuts);
            // Only the first run connects the graph. Later ones swap the source, which makes the
            // connection anew with the settings just applied.
            ASSERT_EQ(S_OK, connected ? g->ReplaceSource(mt, frames) : g->Connect(mt, frames));
            connected = true;
            std::vector<ResizerEvent> events = g->RunToCompletion();
            ASSERT_FALSE(events.empty());
            ASSERT_EQ(EC_COMPLETE, events.back().code);
            std::vector<ReceivedSample> got = g->sink->Samples();
            ASSERT_FALSE(got.empty());
            // The sink still holds the pictures of earlier runs, so the last one belongs to this
            // run. Its size is 960 * 240 = 230400 bytes.
            ASSERT_EQ(long(DibRowBytes(w / 2, 24)) * (h / 2), got.back().length);
            pictures[shortcuts] = got.back().data;
        }
        kv::ResizeUseShortcuts(true);
        EXPECT_TRUE(pictures[0] == pictures[1]);
        // The picture is a resize of the source, not the source's bytes cut short.
        EXPECT_FALSE(std::equal(pictures[1].begin(), pictures[1].end(), frames[0].data.begin()));
    }
}

LRESULT CALLBACK PlainWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd, msg, wp, lp); }

TEST_F(ResizerGraph, PreviewDrawsTheFittedPictureIntoTheWindow)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = PlainWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KvPreviewTest";
    // A white background cannot be taken for the red picture where the preview leaves bars.
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassW(&wc);
    // A popup without a border has a client area of the full 200 x 200, so the coordinates below
    // need no correction.
    HWND hwnd = CreateWindowExW(0, L"KvPreviewTest", L"preview", WS_POPUP | WS_VISIBLE, 10, 10, 200, 200, nullptr,
                                nullptr, wc.hInstance, nullptr);
    if (!hwnd)
        GTEST_SKIP() << "no display for the preview window";
    // Paints the background now, before the preview draws over it.
    UpdateWindow(hwnd);

    CMediaType mt = MakeVideoInfoType(MEDIASUBTYPE_RGB24, 320, 240, 24, kFrame);
    SetIdentity(320, 240);
    ASSERT_EQ(S_OK, g->Connect(mt, {Frame(0, UniformPicture(320, 240, 0, 0, 255))}));
    ASSERT_EQ(S_OK, g->config->SetPreviewWindow(hwnd, 0, 0, 200, 200));
    g->RunToCompletion();
    ASSERT_EQ(1u, g->sink->Samples().size());

    // 320 x 240 fitted into 200 x 200 is 200 x 150 at y 25.
    HDC dc = GetDC(hwnd);
    // Row 100 lies in the middle, row 30 is 5 rows below the picture's upper edge at 25, and row
    // 10 is in the bar above it. Row 30 would miss the picture if it were placed too low.
    COLORREF inside = GetPixel(dc, 100, 100), top = GetPixel(dc, 100, 30), bar = GetPixel(dc, 100, 10);
    ReleaseDC(hwnd, dc);
    DestroyWindow(hwnd);
    EXPECT_EQ(RGB(255, 0, 0), inside);
    EXPECT_EQ(RGB(255, 0, 0), top);
    EXPECT_NE(RGB(255, 0, 0), bar);
}

}  // namespace
