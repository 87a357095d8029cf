// The clean-up test of the output chains on real filters in Wine's graph: which filters
// count as unconnected, and the walk that removes them (starting over after each removal).
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <algorithm>
#include <functional>

#include "app/engine/conversion/CnvManagerBase.h"
#include "app/engine/graph/GraphHelpers.h"
#include "app/engine/chains/OutputChain.h"
#include "platform/dshow/OutsideFilterIds.h"
#include "filters/include/SonquillIds.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/platform/dshow/DShowTestKit.h"

using namespace kvtest;

namespace {

// A filter without pins.
class CPinlessFilter : public CBaseFilter {
public:
    CPinlessFilter() : CBaseFilter(TEXT("Pinless"), nullptr, &m_lock, GUID_NULL) {}
    // With no pins there is neither an input nor an output kind that could lack a connection,
    // which is the edge case this filter supplies.
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }

private:
    CCritSec m_lock;
};

CMediaType PcmType()
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    // 16-bit stereo at 44100 Hz: a block is 2 * 16 / 8 = 4 bytes, which gives 44100 * 4 = 176400
    // bytes per second.
    WAVEFORMATEX wf = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    mt.SetSampleSize(4);
    mt.SetFormat(reinterpret_cast<const BYTE*>(&wf), sizeof wf);
    return mt;
}

class ChainGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_com.Ok());
        ASSERT_EQ(S_OK, m_manager.InitFilterGraph());
    }
    void TearDown() override
    {
        // The graph is closed while the test still holds its references, so the sources outlive
        // their time in the graph.
        m_manager.Close();
        for (CTestSource* s : m_sources)
            s->Release();
    }

    // The returned pointer is borrowed. The reference from Create stays in m_sources until
    // TearDown, so callers must not release it.
    IBaseFilter* PcmSource(LPCWSTR name = L"Source")
    {
        const CMediaType mt = PcmType();
        CTestSource* source = CTestSource::Create(mt, MakeFrames(mt, 4, 100000), 400000);
        EXPECT_TRUE(source);
        if (!source)
            return nullptr;
        m_sources.push_back(source);
        EXPECT_EQ(S_OK, m_manager.m_pGraph->AddFilter(source, name));
        return source;
    }
    // Returns an empty reference when the class cannot be created; the failure is already reported
    // here, and nothing is added to the graph.
    CComRef<IBaseFilter> Add(const CLSID& clsid, LPCWSTR name)
    {
        CComRef<IBaseFilter> filter;
        EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, (void**)&filter));
        if (filter) {
            EXPECT_EQ(S_OK, m_manager.m_pGraph->AddFilter(filter, name));
        }
        return filter;
    }
    // Joins the first free output of one filter to the first input of the other. A filter without
    // a free output or without an input gives VFW_E_NOT_FOUND.
    HRESULT Connect(IBaseFilter* from, IBaseFilter* to)
    {
        CComRef<IPin> out;
        // Ends either with a free pin in out or by returning once index i is past the last output,
        // so filters with several outputs, such as the tee, are searched in full.
        for (int i = 0; !out; ++i) {
            CComRef<IPin> pin = GetOutPin(from, i);
            if (!pin)
                return VFW_E_NOT_FOUND;
            CComRef<IPin> peer;
            // ConnectedTo fails on a pin that has no peer, so failure is the sign of a free pin.
            if (FAILED(pin->ConnectedTo(&peer)))
                out = pin;
        }
        CComRef<IPin> in = GetInPin(to, 0);
        // ConnectDirect puts no converters in between, so the graph holds exactly the filters that
        // the test added.
        return in ? m_manager.m_pGraph->ConnectDirect(out, in, nullptr) : VFW_E_NOT_FOUND;
    }

    // Source -> Sonquill (output free), an encoder never connected, and a complete path
    // Tee Source -> InfTee (spare output free) -> Audio Null Renderer.
    void BuildGraph()
    {
        m_source = PcmSource();
        // Detach gives up the temporary's reference and Attach takes it over, so the count stays
        // balanced.
        m_decoder.Attach(Add(CLSID_Sonquill, L"Sonquill").Detach());
        m_encoder.Attach(Add(CLSID_LameMp3Encoder, L"Lame MP3 Encoder(DS)").Detach());
        ASSERT_EQ(S_OK, Connect(m_source, m_decoder));
        IBaseFilter* teeSource = PcmSource(L"Tee Source");
        m_tee.Attach(Add(CLSID_InfTee, L"InfTee").Detach());
        m_renderer.Attach(Add(CLSID_NullRenderer, L"Audio Null Renderer").Detach());
        // After this the graph has two separate paths and one loose encoder, six filters in all,
        // so a removal in one path can be seen not to touch the other.
        ASSERT_EQ(S_OK, Connect(teeSource, m_tee));
        ASSERT_EQ(S_OK, Connect(m_tee, m_renderer));
    }

    // Declared first and so destroyed last: the manager and the filter references below are
    // released while the apartment still exists.
    kvtest::CComApartment m_com;
    CCnvManagerBase m_manager;
    IBaseFilter* m_source = nullptr;
    CComRef<IBaseFilter> m_decoder, m_encoder, m_tee, m_renderer;
    std::vector<CTestSource*> m_sources;
};

TEST_F(ChainGraph, UnconnectedMeansAKindOfPinWithNoneConnected)
{
    BuildGraph();
    IBaseFilter* source = m_source;
    const CComRef<IBaseFilter>& decoder = m_decoder;
    const CComRef<IBaseFilter>& encoder = m_encoder;
    const CComRef<IBaseFilter>& tee = m_tee;
    const CComRef<IBaseFilter>& renderer = m_renderer;
    // Without a spare output the tee case below would not show that one connected output among
    // several is enough.
    ASSERT_TRUE(GetOutPin(tee, 1));  // the tee's spare output stays free

    CPinlessFilter* pinless = new CPinlessFilter;
    CComRef<IBaseFilter> pinlessRef(static_cast<IBaseFilter*>(pinless));

    struct Case {
        const char* what;
        IBaseFilter* filter;
        bool unconnected;
    };
    // Inputs and outputs are judged separately. The decoder has one input connected but none of
    // its outputs, so it counts as unconnected; the tee has one of its outputs connected, so it
    // does not. A null filter and one without pins give false.
    const Case cases[] = {
        {"null", nullptr, false},
        {"encoder never connected", encoder, true},
        {"decoder with its input connected and its output not", decoder, true},
        {"source with its one output connected", source, false},
        {"tee with its input and one output connected", tee, false},
        {"renderer with its input connected", renderer, false},
        {"filter without pins", pinlessRef, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.unconnected, CCnvManagerBase::IsFilterUnconnected(c.filter)) << c.what;
}

TEST_F(ChainGraph, RemovalStartsOverSoFiltersLeftDanglingGoToo)
{
    BuildGraph();
    ASSERT_EQ(6u, FilterNames(m_manager.m_pGraph).size());

    // One pass would not be enough: the source is still connected until the decoder goes, and only
    // then does its single output become free.
    CCnvManagerBase::RemoveUnconnectedFilters(m_manager.m_pGraph);
    // The encoder and the half-connected decoder go, and with it the source it left dangling;
    // the complete tee path stays.
    const std::vector<std::wstring> names = FilterNames(m_manager.m_pGraph);
    // Six filters less the encoder, the decoder and the source leave three.
    EXPECT_EQ(3u, names.size());
    for (const std::wstring& name : names)
        EXPECT_TRUE(name == L"Tee Source" || name == L"InfTee" || name == L"Audio Null Renderer");
    // The test's own reference keeps the decoder alive after its removal, so it can still be asked
    // about its pins.
    EXPECT_FALSE(IsFilterConnected(m_decoder));
}

TEST_F(ChainGraph, DvdTaskWavChainAddsTeeAndNullRenderer)
{
    IBaseFilter* source = PcmSource();
    m_manager.m_srcFile = "DVD";
    m_manager.m_dstFile = "dvd.WAV";
    // The sound comes from the test source's pin, handed to the chain directly, so no disc or
    // source file is needed.
    CComRef<IPin> audioPin = GetOutPin(source, 0);
    ASSERT_EQ(S_OK, FinishWavGraph(m_manager.ChainContext(), nullptr, audioPin));
    const std::vector<std::wstring> names = FilterNames(m_manager.m_pGraph);
    // Checks only that these four are present; the chain may add other filters without failing the
    // test.
    for (const wchar_t* name : {L"WavDest", L"InfTee", L"Audio Null Renderer", L"File Writer"})
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), std::wstring(name)));
}

} // namespace
