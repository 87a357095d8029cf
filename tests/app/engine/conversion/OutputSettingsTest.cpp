// The settings the MPEG and MP4 chains hand the outside encoders, read back from the calls the
// stand-ins recorded while the conversion graph was prepared (the graph is not run). Expected
// values are worked by hand from the profile's parameter block.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "app/services/RegistryStore.h"
#include "platform/wine/filters/PlatformFilterIds.h"
#include "tests/app/engine/conversion/ConversionKit.h"

using namespace kvtest;

namespace {

struct SettingsCase {
    const char* name;
    const char* profile;
    DWORD isPal;
    const char* file;
    std::function<void(CnvParams&)> adjust;
    const wchar_t* filter;  // whose record
    const char* calls;      // "slot(values)" in call order
};

const SettingsCase kCases[] = {
    // MPEG at 352x240 and 29.97 frames/s: format, bit rates, size and frame rate; mpeg1 is
    // video format 1, mp2 audio format 2; isPAL set gives the standard 3.
    {"MpegWithSizeAndRate", "General MPEG-1", 1, "a.MPG",
     [](CnvParams& p) { p.width = 352; p.height = 240; p.frameRate = 29.97; }, L"MPEG",
     "11(1) 13(1,3) 9(1) 24(1150000) 28(0) 30(1150000) 20(352) 23(240) 48(29.97) 7(2) 32(224000) 34(0) 36(224000)"},
    // Width 0 ("as the source") and frame rate 0: neither size nor rate is called.
    {"MpegAsTheSource", "General MPEG-1", 1, "b.MPG", [](CnvParams&) {}, L"MPEG",
     "11(1) 13(1,3) 9(1) 24(1150000) 28(0) 30(1150000) 7(2) 32(224000) 34(0) 36(224000)"},
    // MPEG-2 with isPAL clear: standard 1; mpeg2 is format 2, ac3 audio format 3.
    {"Mpeg2Ntsc", "General MPEG-2", 0, "c.MP2", [](CnvParams&) {}, L"MPEG",
     "11(2) 13(2,1) 9(2) 24(6000000) 28(0) 30(6000000) 7(3) 32(448000) 34(0) 36(448000)"},
    // VCD and DVD: the preset and the standard only.
    {"VcdPal", "VCD File", 1, "d.DAT", [](CnvParams&) {}, L"MPEG", "11(3) 13(3,3)"},
    {"VcdNtsc", "VCD File", 0, "e.DAT", [](CnvParams&) {}, L"MPEG", "11(3) 13(3,1)"},
    // The block's standard 4 wins over isPAL clear.
    {"DvdStandardFour", "DVD File", 0, "f.VOB", [](CnvParams& p) { p.videoStandard = 4; }, L"MPEG", "11(5) 13(5,4)"},
    // 3GP forces h263 and amr whatever the profile says: codings 0 and 0.
    {"ThreeGpForcesH263AndAmr", "General 3GP", 0, "g.3GP",
     [](CnvParams& p) { p.videoCodec = CNV_VCODEC_MPEG4; p.audioCodec = CNV_ACODEC_AAC; }, L"Mp4 Writer",
     "4(0) 6(120000) 8(0) 10(48000)"},
    {"Mp4H264AndAac", "General MP4", 0, "h.MP4", [](CnvParams& p) { p.videoCodec = CNV_VCODEC_H264; },
     L"Mp4 Writer", "4(1) 6(1200000) 8(1) 10(128000)"},
    {"ThreeG2Mpeg4", "General 3G2", 0, "i.3G2", [](CnvParams&) {}, L"Mp4 Writer", "4(2) 6(120000) 8(1) 10(48000)"},
};

class OutputSettings : public ConversionTest, public ::testing::WithParamInterface<SettingsCase> {
protected:
    void TearDown() override { GetOptionStore()->SetDWORD("isPAL", 0); }
};

TEST_P(OutputSettings, ReachTheEncoderAsThePartsOfTheBlockSay)
{
    const SettingsCase& c = GetParam();
    AviParams avi;
    avi.width = 320;
    avi.height = 240;
    const std::string src = m_scratch.File("source.avi");
    std::string error;
    ASSERT_TRUE(WriteAvi(src, avi, nullptr, &error)) << error;
    GetOptionStore()->SetDWORD("isPAL", c.isPal);
    CCnvManager manager;
    ASSERT_TRUE(LoadProfileParams(c.profile, manager.Params()));
    c.adjust(manager.Params());
    manager.m_mediaInfo = MediaInfoOf(avi);
    ASSERT_EQ(S_OK, manager.PrepareFileConvert(src.c_str(), m_scratch.File(c.file).c_str())) << ReadLog();

    CComRef<IBaseFilter> filter;
    ASSERT_EQ(S_OK, manager.m_pGraph->FindFilterByName(c.filter, &filter));
    CComRef<IKvCallRecord> record;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_IKvCallRecord, (void**)&record));
    char calls[1024] = "";
    ASSERT_EQ(S_OK, record->GetCalls(calls, sizeof calls));
    EXPECT_STREQ(c.calls, calls);
    if (manager.Params().fileType == CNV_FILE_3GP) {
        // The manager's own block now says what the file holds.
        EXPECT_EQ(CNV_VCODEC_H263, manager.Params().videoCodec);
        EXPECT_EQ(CNV_ACODEC_AMR, manager.Params().audioCodec);
    }
    manager.Close();
}

INSTANTIATE_TEST_SUITE_P(Chains, OutputSettings, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

}  // namespace
