// A generated RGB24 AVI rendered by Wine's filter graph into the resizer, added by class id
// under the name "Vistrel" as the engine adds it, and on into a test sink: frame count,
// output size and pixels at known positions for crop, letter box and brightness.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/filters/video/ResizerTestKit.h"
#include "tests/support/AviWriter.h"
#include "tests/support/GraphRun.h"
#include "tests/support/TestScratch.h"

using Microsoft::WRL::ComPtr;
using namespace kvtest;

namespace {

const int kWidth = 320, kHeight = 240;
// 320 x 3 = 960 is already a multiple of four, so the source rows carry no padding.
const size_t kInStride = kWidth * 3;

struct EndToEndCase {
    const char *name;
    ResizeSettings settings;
    int outWidth, outHeight;
    // For 4:3 in 320x180 the picture is 240 wide, which leaves (320 - 240) / 2 = 40 columns a
    // side.
    int barColumns;  // black (or adjusted black) columns on each side
};

// Starts from the defaults, so a case changes only what it names. The brightness case passes a
// size of 0 x 0 and expects the source size back.
ResizeSettings Settings(bool keep, bool letterBox, int width, int height)
{
    ResizeSettings s = DefaultResizeSettings();
    s.keepAspect = keep;
    s.letterBox = letterBox;
    s.width = width;
    s.height = height;
    return s;
}

// The output size equals what the margins leave, 320 - 16 - 16 = 288 by 240 - 6 - 10 = 224, so
// nothing is scaled and the bytes can be compared exactly.
ResizeSettings Cropped()
{
    ResizeSettings s = Settings(false, false, 288, 224);
    s.cropEnabled = 1;
    s.cropLeft = 16;
    s.cropTop = 6;
    s.cropRight = 16;
    s.cropBottom = 10;
    return s;
}

ResizeSettings Brightened(ResizeSettings s)
{
    s.brightness = 64;
    return s;
}

// Moves a value 64/256 of the way to 255, rounded down: 0 becomes 63, and 255 stays 255.
BYTE Bright64(BYTE v) { return BYTE(v + (((255 - v) * 64) >> 8)); }

// Removes every filter downstream of the pin's connection.
void RemoveDownstream(IGraphBuilder *graph, IPin *out)
{
    ComPtr<IPin> peer;
    // An unconnected pin ends the recursion.
    if (out->ConnectedTo(peer.GetAddressOf()) != S_OK)
        return;
    PIN_INFO info = {};
    peer->QueryPinInfo(&info);
    ComPtr<IBaseFilter> next;
    // QueryPinInfo hands over a counted reference to the filter; Attach takes it without adding
    // another, so it is released once.
    next.Attach(info.pFilter);
    ComPtr<IEnumPins> pins;
    next->EnumPins(pins.GetAddressOf());
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION dir;
        pin->QueryDirection(&dir);
        if (dir == PINDIR_OUTPUT)
            RemoveDownstream(graph, pin.Get());
    }
    // The filter goes last: removing it breaks its connections, and the walk above needs them to
    // find what lies further down.
    graph->RemoveFilter(next.Get());
}

class AviEndToEnd : public ::testing::TestWithParam<EndToEndCase> {
protected:
    void SetUp() override
    {
        SetLogSink([](const char *line) { fputs(line, stderr); });
        // COM is set up for each test and closed in TearDown, after the test body's interface
        // pointers have been released.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }
    void TearDown() override { CoUninitialize(); }
};

// Lets the graph find its own way from the file into the resizer, then swaps whatever was built
// behind the resizer for the test sink, runs the clip and compares each frame with the regenerated
// source.
TEST_P(AviEndToEnd, RendersThroughVistrel)
{
    const EndToEndCase &c = GetParam();
    CScratchDir scratch = ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok()) << scratch.Error();
    AviParams params;
    params.width = kWidth;
    params.height = kHeight;
    params.audio = false;
    params.durationMs = 400;
    AviLayout layout;
    std::string error;
    const std::string path = scratch.File("source.avi");
    ASSERT_TRUE(WriteAvi(path, params, &layout, &error)) << error;
    // 400 ms in 10 frames is 40 ms a frame, the 400000 units expected between sample times below.
    ASSERT_EQ(10u, layout.frames);

    CResizerGraph g;
    ASSERT_TRUE(g.Create(CLSID_FilterGraph, false)) << g.error;
    HRESULT hr = g.graph->RenderFile(Widen(path).c_str(), nullptr);
    // A failure to render is accepted here because the part behind the resizer is thrown away;
    // what counts is that the resizer's input got connected, checked below.
    ASSERT_TRUE(SUCCEEDED(hr) || hr == VFW_E_CANNOT_RENDER) << std::hex << hr;
    ComPtr<IPin> in(FirstPin(g.resizer.Get(), PINDIR_INPUT)), out(FirstPin(g.resizer.Get(), PINDIR_OUTPUT));
    ComPtr<IPin> upstream;
    ASSERT_EQ(S_OK, in->ConnectedTo(upstream.GetAddressOf())) << "the render did not go through Vistrel";
    // The output pin has to be free before the sink can be connected to it.
    RemoveDownstream(g.graph.Get(), out.Get());

    // The settings go in while the output is unconnected, so the format agreed with the sink can
    // be checked against the size they ask for.
    ASSERT_EQ(S_OK, ApplySettings(g.config.Get(), c.settings));
    ASSERT_EQ(S_OK, g.ConnectSink());
    // The pixels are compared only after the run, so the sink has to keep them, and has to be told
    // before it starts.
    g.sink->KeepData(true);
    VIDEOINFOHEADER fmt = g.OutputFormat();
    EXPECT_EQ(c.outWidth, fmt.bmiHeader.biWidth);
    EXPECT_EQ(c.outHeight, fmt.bmiHeader.biHeight);

    std::vector<ResizerEvent> events = g.RunToCompletion(30000);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(EC_COMPLETE, events.back().code);
    std::vector<ReceivedSample> got = g.sink->Samples();
    ASSERT_EQ(size_t(layout.frames), got.size());

    const size_t outStride = DibRowBytes(c.outWidth, 24);
    const bool bright = c.settings.brightness != 0;
    // The brightness applies to the bars too: black turns into 63.
    const BYTE barValue = bright ? Bright64(0) : 0;
    for (size_t f = 0; f < got.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_EQ(REFERENCE_TIME(f) * 400000, got[f].start);
        ASSERT_EQ(long(outStride) * c.outHeight, got[f].length);
        const std::vector<uint8_t> src = AviFrameBytes(params, int(f));
        const BYTE *dst = got[f].data.data();

        if (c.settings.cropEnabled) {
            // Factor 1: the region inside the margins, copied exactly; bottom margin first in memory.
            for (int y = 0; y < c.outHeight; ++y)
                ASSERT_EQ(0, memcmp(&src[(size_t(y) + size_t(c.settings.cropBottom)) * kInStride +
                                         size_t(c.settings.cropLeft) * 3],
                                    dst + size_t(y) * outStride, size_t(c.outWidth) * 3))
                    << "row " << y;
            continue;
        }
        if (c.barColumns == 0) {
            // Same size: every byte is the source's, adjusted.
            for (size_t i = 0; i < src.size(); ++i)
                ASSERT_EQ(bright ? Bright64(src[i]) : src[i], dst[i]) << "byte " << i;
            continue;
        }
        // Pillar box: black bars left and right, the picture scaled by 0.75 between them.
        for (int y = 0; y < c.outHeight; y += 7)
            for (int x : {0, c.barColumns - 1, c.outWidth - c.barColumns, c.outWidth - 1})
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(barValue, dst[size_t(y) * outStride + size_t(x) * 3 + ch]) << x << "," << y;
        // 180 / 240 = 0.75, used for both directions because the aspect is kept.
        const double scale = double(c.outHeight) / kHeight;
        int checked = 0;
        for (int oy : {20, 90, 170})
            for (int ox : {60, 160, 260}) {
                // Maps the centre of an output pixel back to the source: column 60 gives (60 - 40
                // + 0.5) / 0.75 = 27.3, so 27. Rows are in memory order on both sides and need no
                // flip.
                const int sx = int((ox - c.barColumns + 0.5) / scale), sy = int((oy + 0.5) / scale);
                // Only where the source is smooth around the sampled place (no edge of the
                // moving square or of the index strip).
                bool smooth = true;
                // Looks at the 7 x 7 pixels around the place; a difference above 8 in one channel
                // rules it out, since scaling blends neighbours there. The chosen places keep this
                // window inside the source frame.
                for (int dy = -3; dy <= 3 && smooth; ++dy)
                    for (int dx = -3; dx <= 3 && smooth; ++dx)
                        for (int ch = 0; ch < 3; ++ch)
                            if (std::abs(int(src[size_t(sy + dy) * kInStride + size_t(sx + dx) * 3 + ch]) -
                                         int(src[size_t(sy) * kInStride + size_t(sx) * 3 + ch])) > 8)
                                smooth = false;
                if (!smooth)
                    continue;
                ++checked;
                for (int ch = 0; ch < 3; ++ch) {
                    int want = src[size_t(sy) * kInStride + size_t(sx) * 3 + ch];
                    if (bright)
                        want = Bright64(BYTE(want));
                    // Scaling and rounding may shift a value a little even in a smooth area, hence
                    // the tolerance of 6.
                    EXPECT_NEAR(want, dst[size_t(oy) * outStride + size_t(ox) * 3 + ch], 6) << ox << "," << oy;
                }
            }
        // At least four of the nine places must have been smooth, or the frame would pass with
        // hardly a pixel compared.
        EXPECT_GE(checked, 4);
    }
}

// Covers crop alone, bars alone, brightness alone, and bars with brightness, where the bars have
// to be brightened along with the picture.
const EndToEndCase kCases[] = {
    {"Crop", Cropped(), 288, 224, 0},
    {"LetterBox", Settings(true, true, 320, 180), 320, 180, 40},
    {"Brightness", Brightened(Settings(false, false, 0, 0)), 320, 240, 0},
    {"LetterBoxWithBrightness", Brightened(Settings(true, true, 320, 180)), 320, 180, 40},
};

// The case names are plain letters, so they serve as test names unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, AviEndToEnd, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
