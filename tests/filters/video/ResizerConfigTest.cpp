// IIPPVideoResizeConfig on a resizer made through COM: defaults, the checks of SetParams,
// and the getters before anything is connected.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstring>

#include "tests/filters/video/ResizerTestKit.h"

using Microsoft::WRL::ComPtr;
using namespace kvtest;

namespace {

// Each test gets a new resizer, so settings made in one do not reach the next. Creation goes
// through COM and therefore needs the module to be registered.
class ResizerConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_IPPVideoResize, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         reinterpret_cast<void **>(filter.GetAddressOf())))
            << "is Vistrel.ax registered?";
        ASSERT_EQ(S_OK, filter.As(&config));
    }
    void TearDown() override
    {
        // Both references go before CoUninitialize. Left to the members' destructors, the release
        // would come after COM has shut down for this thread.
        config.Reset();
        filter.Reset();
        CoUninitialize();
    }

    ResizeSettings Params()
    {
        ResizeSettings s;
        // The fill exposes a byte that GetParams does not write, reserved bytes included, because
        // the tests compare whole records with memcmp.
        memset(&s, 0xAB, sizeof(s));
        EXPECT_EQ(S_OK, config->GetParams(&s));
        return s;
    }

    ComPtr<IBaseFilter> filter;
    ComPtr<IIPPVideoResizeConfig> config;
};

TEST_F(ResizerConfig, StartsWithTheDefaultRecord)
{
    ResizeSettings expected = DefaultResizeSettings();
    ResizeSettings got = Params();
    EXPECT_EQ(0, memcmp(&expected, &got, sizeof(got)));
    EXPECT_EQ(E_POINTER, config->GetParams(nullptr));
}

TEST_F(ResizerConfig, AnswersItsInterfacesAndNamesItsPins)
{
    CLSID clsid;
    ASSERT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_TRUE(clsid == CLSID_IPPVideoResize);
    ComPtr<IMediaFilter> media;
    EXPECT_EQ(S_OK, config.As(&media));
    // COM demands that one object answers a request for IUnknown with the same pointer whichever
    // interface is asked. Equal pointers therefore prove that config and filter are one object.
    ComPtr<IUnknown> viaConfig, viaFilter;
    config.As(&viaConfig);
    filter.As(&viaFilter);
    EXPECT_EQ(viaConfig.Get(), viaFilter.Get());

    ComPtr<IPin> in, out;
    EXPECT_EQ(S_OK, filter->FindPin(L"XForm In", in.GetAddressOf()));
    EXPECT_EQ(S_OK, filter->FindPin(L"XForm Out", out.GetAddressOf()));
}

TEST_F(ResizerConfig, GettersBeforeConnection)
{
    VIDEOINFOHEADER v;
    memset(&v, 0xCC, sizeof(v));
    // With no input connected the call still succeeds and hands out an all-zero header.
    ASSERT_EQ(S_OK, config->GetInputFormat(&v));
    VIDEOINFOHEADER zero = {};
    EXPECT_EQ(0, memcmp(&zero, &v, sizeof(v)));
    EXPECT_EQ(E_POINTER, config->GetInputFormat(nullptr));

    // The value 77 shows that the failing call leaves the caller's variable alone.
    REFERENCE_TIME t = 77;
    EXPECT_EQ(E_FAIL, config->GetFirstSampleTime(&t));
    EXPECT_EQ(77, t);
    EXPECT_EQ(E_POINTER, config->GetFirstSampleTime(nullptr));

    EXPECT_EQ(S_OK, config->EnableDelivery(FALSE));
    // A start after the stop is accepted, and so is a null preview window. Neither call needs a
    // connection.
    EXPECT_EQ(S_OK, config->SetRange(30000000, 20000000));
    EXPECT_EQ(S_OK, config->SetPreviewWindow(nullptr, 0, 0, 0, 0));
}

struct ParamsCase {
    const char *name;
    // Changes one valid record in place. Lambdas without captures convert to this plain function
    // pointer.
    void (*change)(ResizeSettings &);
    HRESULT expected;
};

// The refused values break one rule at a time where they can. 16388 is a multiple of 4, so only
// the limit of 16384 can refuse it, and -320 and -240 divide evenly, so only their sign can. The
// adjustments accept -255 to 255 with both ends included.
const ParamsCase kParamsCases[] = {
    {"width not a multiple of 4", [](ResizeSettings &s) { s.width = 322; }, E_INVALIDARG},
    {"height not a multiple of 2", [](ResizeSettings &s) { s.height = 241; }, E_INVALIDARG},
    {"interpolation 6", [](ResizeSettings &s) { s.interpolation = 6; }, E_INVALIDARG},
    {"interpolation -1", [](ResizeSettings &s) { s.interpolation = -1; }, E_INVALIDARG},
    {"interpolation 5", [](ResizeSettings &s) { s.interpolation = 5; }, S_OK},
    {"size 0 x 0 takes the input's", [](ResizeSettings &s) { s.width = s.height = 0; }, S_OK},
    {"negative width", [](ResizeSettings &s) { s.width = -320; }, E_INVALIDARG},
    {"negative height", [](ResizeSettings &s) { s.height = -240; }, E_INVALIDARG},
    {"width beyond the largest side", [](ResizeSettings &s) { s.width = 16388; }, E_INVALIDARG},
    {"height whose image size overflows", [](ResizeSettings &s) { s.height = 0x40000000; }, E_INVALIDARG},
    {"largest side", [](ResizeSettings &s) { s.width = s.height = 16384; }, S_OK},
    {"negative crop margin", [](ResizeSettings &s) { s.cropLeft = -8; }, E_INVALIDARG},
    {"huge crop margin", [](ResizeSettings &s) { s.cropBottom = 0x7FFFFFFF; }, E_INVALIDARG},
    {"brightness 256", [](ResizeSettings &s) { s.brightness = 256; }, E_INVALIDARG},
    {"contrast -256", [](ResizeSettings &s) { s.contrast = -256; }, E_INVALIDARG},
    {"hue 300", [](ResizeSettings &s) { s.hue = 300; }, E_INVALIDARG},
    {"saturation 1000", [](ResizeSettings &s) { s.saturation = 1000; }, E_INVALIDARG},
    {"gamma -300", [](ResizeSettings &s) { s.gamma = -300; }, E_INVALIDARG},
    {"adjustments at their limits",
     [](ResizeSettings &s) {
         s.brightness = 255;
         s.contrast = -255;
         s.hue = -255;
         s.saturation = 255;
         s.gamma = -255;
     },
     S_OK},
    {"frame target 25 fps", [](ResizeSettings &s) { s.avgTimePerFrame = 400000; }, S_OK},
    {"frame target above 2^31", [](ResizeSettings &s) { s.avgTimePerFrame = 0x80000000u; }, S_OK},
};

TEST_F(ResizerConfig, SetParamsAcceptsOrRefusesWithoutChangingTheRecord)
{
    for (const ParamsCase &c : kParamsCases) {
        SCOPED_TRACE(c.name);
        ResizeSettings start = DefaultResizeSettings();
        // Makes the starting record differ from the defaults, so a refused call that fell back to
        // the defaults would be noticed.
        start.cropLeft = 4;
        ASSERT_EQ(S_OK, ApplySettings(config.Get(), start));
        ResizeSettings wanted = start;
        c.change(wanted);
        EXPECT_EQ(c.expected, ApplySettings(config.Get(), wanted));
        ResizeSettings got = Params();
        // An accepted call must store the record exactly as given, while a refused one must leave
        // the earlier record in place as a whole.
        const ResizeSettings &expected = c.expected == S_OK ? wanted : start;
        EXPECT_EQ(0, memcmp(&expected, &got, sizeof(got)));
    }
}

TEST_F(ResizerConfig, ByteValuesKeepTheirFirstByteAndTheClockKeepsItsReservedBytes)
{
    // The first value packs two flags: 0x7F0301 gives keepAspect 1 and letterBox 3, and the 0x7F
    // is dropped. Likewise 0x1FF becomes 0xFF for the crop flag, and 0x102 becomes 2 for
    // deinterlace. The last value keeps its four bytes: 00 for the clock, then 22, 33 and 44 in
    // the reserved bytes.
    ASSERT_EQ(S_OK, config->SetParams(0x7F0301, 320, 240, 0x1FF, 1, 2, 3, 4, 2, 0x102, 5, 6, 7, 8, 9, 400000,
                                      0x44332200));
    ResizeSettings s = Params();
    EXPECT_EQ(1, s.keepAspect);
    EXPECT_EQ(3, s.letterBox);
    EXPECT_EQ(0, s.reserved0[0]);
    EXPECT_EQ(0, s.reserved0[1]);
    EXPECT_EQ(0xFF, s.cropEnabled);
    EXPECT_EQ(0, s.reserved3[0]);
    EXPECT_EQ(2, s.deinterlace);
    EXPECT_EQ(0, s.reserved9[0]);
    EXPECT_EQ(2, s.interpolation);
    EXPECT_EQ(400000u, s.avgTimePerFrame);
    EXPECT_EQ(0, s.offerClock);
    EXPECT_EQ(0x22, s.reserved16[0]);
    EXPECT_EQ(0x33, s.reserved16[1]);
    EXPECT_EQ(0x44, s.reserved16[2]);
    // The record is 4 bytes per value, so value n starts at byte 4 * n: 4 at 16, 7 at 28 and 14 at
    // 56. Reading raw bytes catches a field that moved even when its name still works.
    const uint8_t *raw = reinterpret_cast<const uint8_t *>(&s);
    EXPECT_EQ(1, raw[16]);  // cropLeft at value 4
    EXPECT_EQ(4, raw[28]);  // cropBottom at value 7
    EXPECT_EQ(9, raw[56]);  // gamma at value 14
}

}  // namespace
