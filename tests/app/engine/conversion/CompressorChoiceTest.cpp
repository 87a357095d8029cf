// The encoder choice of the AVI chain and the MP3 encoder fallback, with the test compressors
// registered in the compressor categories: VCID and ACID, the preselection by name, the
// installed audio compressor set up through IAMStreamConfig, a chosen compressor's pages asked
// of the pages handed in, and a missing MP3 encoder.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/engine/chains/CompressorPages.h"
#include "platform/dshow/OutsideFilterIds.h"
#include "filters/include/VistrelIds.h"
#include "app/services/LogFile.h"
#include "app/services/RegistryStore.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/platform/wine/filters/TestCompressors.h"
#include "tests/support/FfProbe.h"
#include "tests/support/TestScratch.h"

using namespace kvtest;

namespace {

// A class factory that refuses to make anything: registered over a class id, it makes that
// class look missing for this process.
class CRefusingFactory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return REGDB_E_CLASSNOTREG;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

class CClassBlock {
public:
    explicit CClassBlock(const CLSID& clsid)
    {
        m_hr = CoRegisterClassObject(clsid, &m_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
    }
    ~CClassBlock()
    {
        if (SUCCEEDED(m_hr))
            CoRevokeClassObject(m_cookie);
    }
    HRESULT Result() const { return m_hr; }

private:
    CRefusingFactory m_factory;
    DWORD m_cookie = 0;
    HRESULT m_hr;
};

// 1 + the list position of the entry whose display name contains text; 0 when none.
DWORD OptionFor(const CFilterCategoryList& list, const wchar_t* text)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        LPOLESTR name = nullptr;
        if (FAILED(list.GetMoniker(i)->GetDisplayName(nullptr, nullptr, &name)) || !name)
            continue;
        const bool found = wcsstr(name, text) != nullptr;
        CoTaskMemFree(name);
        if (found)
            return DWORD(i + 1);
    }
    return 0;
}

CLSID ClassOf(IFilterGraph* graph, const wchar_t* name)
{
    CLSID clsid = GUID_NULL;
    CComRef<IBaseFilter> filter;
    if (graph && SUCCEEDED(graph->FindFilterByName(name, &filter)) && filter)
        filter->GetClassID(&clsid);
    return clsid;
}

// The pages the shell would show, recorded: which filters the engine asked for, by graph name.
class CRecordingPages : public ICompressorPages {
public:
    void ShowCompressorPages(IBaseFilter* compressor) override
    {
        FILTER_INFO info = {};
        if (compressor && SUCCEEDED(compressor->QueryFilterInfo(&info))) {
            if (info.pGraph)
                info.pGraph->Release();
            asked.push_back(info.achName);
        } else {
            asked.push_back(L"?");
        }
    }
    std::vector<std::wstring> asked;
};

class CompressorChoice : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_Log.Open(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_com.Ok());
        ASSERT_TRUE(m_scratch.Ok()) << m_scratch.Error();
        ASSERT_EQ(S_OK, m_compressors.Result());
        SetOptions(0, 0);
        SetCompressorPages(&m_pages);
        m_avi.width = 160;
        m_avi.height = 120;
        m_avi.durationMs = 1000;
        std::string error;
        m_src = m_scratch.File("source.avi");
        ASSERT_TRUE(WriteAvi(m_src, m_avi, nullptr, &error)) << error;
    }
    void TearDown() override
    {
        SetCompressorPages(nullptr);
        SetOptions(0, 0);
    }

    static void SetOptions(DWORD vcid, DWORD acid)
    {
        GetOptionStore()->SetDWORD("VCID", vcid);
        GetOptionStore()->SetDWORD("ACID", acid);
    }
    // Prepares an AVI conversion and reports the prepared graph's encoders.
    HRESULT PrepareAvi(CCnvManager& manager, const char* profile = "General AVI")
    {
        EXPECT_TRUE(LoadProfileParams(profile, manager.Params()));
        manager.m_mediaInfo = MediaInfoOf(m_avi);
        return manager.PrepareFileConvert(m_src.c_str(), m_scratch.File("out.AVI").c_str());
    }

    kvtest::CComApartment m_com;
    CScratchDir m_scratch = ScratchForCurrentTest();
    CTestCompressors m_compressors;
    AviParams m_avi;
    std::string m_src;
    CRecordingPages m_pages;
};

TEST_F(CompressorChoice, VcidChoosesTheVideoEncoder)
{
    CCnvManager probe;
    const DWORD testVideo = OptionFor(*probe.m_pVideoCompressors, KV_TEST_VIDEO_COMPRESSOR_INSTANCE);
    ASSERT_NE(0u, testVideo);
    const struct {
        const char* what;
        DWORD vcid;
        CLSID expected;
        bool pagesAsked;  // an installed compressor's pages are shown, the built-in encoder's not
    } cases[] = {
        {"0: built-in although the preselection found a compressor", 0, CLSID_MP4Encoder, false},
        {"the test compressor's position", testVideo, CLSID_KvTestVideoCompressor, true},
        {"past the list: the preselected compressor", DWORD(probe.m_pVideoCompressors->GetCount() + 5),
         CLSID_KvTestVideoCompressor, true},
        {"-1 (nothing chosen): built-in", 0xFFFFFFFFu, CLSID_MP4Encoder, false},
    };
    for (const auto& c : cases) {
        SetOptions(c.vcid, 0);
        m_pages.asked.clear();
        CCnvManager manager;
        ASSERT_EQ(S_OK, PrepareAvi(manager)) << c.what;
        EXPECT_TRUE(IsEqualCLSID(c.expected, ClassOf(manager.m_pGraph, L"Video Encoder"))) << c.what;
        EXPECT_EQ(c.pagesAsked ? std::vector<std::wstring>{L"Video Encoder"} : std::vector<std::wstring>{}, m_pages.asked)
            << c.what;
        EXPECT_TRUE(IsEqualCLSID(CLSID_LameMp3Encoder, ClassOf(manager.m_pGraph, L"Lame MP3 Encoder(DS)"))) << c.what;
        manager.Close();
    }
}

TEST_F(CompressorChoice, AcidChoosesTheInstalledAudioCompressor)
{
    CCnvManager probe;
    const DWORD testAudio = OptionFor(*probe.m_pAudioCompressors, KV_TEST_AUDIO_COMPRESSOR_INSTANCE);
    ASSERT_NE(0u, testAudio);
    SetOptions(0, testAudio);
    CCnvManager manager;
    ASSERT_EQ(S_OK, PrepareAvi(manager)) << ReadLog();
    EXPECT_TRUE(IsEqualCLSID(CLSID_KvTestAudioCompressor, ClassOf(manager.m_pGraph, L"ACM Codec")));
    EXPECT_TRUE(IsEqualCLSID(GUID_NULL, ClassOf(manager.m_pGraph, L"Lame MP3 Encoder(DS)")));
    // Asked once the compressor is in the graph, under its graph name.
    EXPECT_EQ(std::vector<std::wstring>{L"ACM Codec"}, m_pages.asked);
    manager.Close();
}

TEST_F(CompressorChoice, WithoutTheMp3EncoderTheSelectedCompressorEncodesAtTheNearestRate)
{
    CClassBlock noLame(CLSID_LameMp3Encoder);
    ASSERT_EQ(S_OK, noLame.Result());
    // The AVI chain preselects the compressor named "MPEG Layer-3", which stands in.
    CCnvManager manager;
    ASSERT_TRUE(LoadProfileParams("General AVI", manager.Params()));
    manager.Params().audioBitrate = 100000;  // 12500 B/s: 96 kbit/s lies within 500 B/s
    manager.m_mediaInfo = MediaInfoOf(m_avi);
    const ConversionResult r = Convert(manager, m_src, m_scratch.File("out.AVI"));
    ASSERT_EQ(S_OK, r.prepareHr) << ReadLog();
    EXPECT_EQ(EC_COMPLETE, r.endCode);
    EXPECT_NE(r.filterNames.end(), std::find(r.filterNames.begin(), r.filterNames.end(), L"MP3 ACM Codec"));
    ProbeOptions options;
    options.sumPackets = true;
    const ProbeResult probe = ProbeFile(r.dstFile, options);
    ASSERT_TRUE(probe.Ok()) << probe.errors;
    ASSERT_TRUE(probe.Audio());
    EXPECT_EQ("mp3", probe.Audio()->codecName);
    const double seconds = probe.Audio()->readFrames * 1152.0 / probe.Audio()->sampleRate;
    ASSERT_GT(seconds, 0.5);
    EXPECT_NEAR(96.0, probe.Audio()->packetBytes * 8.0 / seconds / 1000.0, 5.0);
}

TEST_F(CompressorChoice, CompressorWithoutAFittingFormatFailsTheChain)
{
    // Only 80 kbit/s (10000 B/s) against the wanted 128 kbit/s (16000 B/s): beyond every tolerance.
    ASSERT_EQ(S_OK, m_compressors.SetAudioCaps({{44100, 2, 10000}}));
    CClassBlock noLame(CLSID_LameMp3Encoder);
    CCnvManager manager;
    ASSERT_TRUE(LoadProfileParams("General AVI", manager.Params()));
    manager.m_mediaInfo = MediaInfoOf(m_avi);
    const ConversionResult r = Convert(manager, m_src, m_scratch.File("none.AVI"));
    EXPECT_EQ(E_FAIL, r.prepareHr);
    EXPECT_NE(std::string::npos,
              ReadLog().find("CCnvManagerBase::FinishAviGraph [ ChangeMp3Settings(pAudioEncodeFilter) ] - Failed: 0x80004005"));
}

TEST_F(CompressorChoice, NoMp3EncoderAtAllFailsWithoutRenderingTheSound)
{
    CClassBlock noLame(CLSID_LameMp3Encoder);
    CClassBlock noCompressor(CLSID_KvTestAudioCompressor);
    CCnvManager manager;
    ASSERT_TRUE(LoadProfileParams("General MP3", manager.Params()));
    manager.m_mediaInfo = MediaInfoOf(m_avi);
    const ConversionResult r = Convert(manager, m_src, m_scratch.File("none.MP3"));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, r.prepareHr);
    EXPECT_NE(std::string::npos,
              ReadLog().find("CCnvManagerBase::FinishMp3Graph [ ChangeMp3Settings(pAudioEncodeFilter) ] - Failed: 0x80040154"));
    // The sound went to no renderer: the graph held only the source's own filters.
    for (const std::wstring& name : r.filterNames)
        EXPECT_TRUE(name.find(L"Renderer") == std::wstring::npos) << "rendered into a default renderer";
}

} // namespace
