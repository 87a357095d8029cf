// The graph helpers on Wine's filter graph with hand-built graph shapes.
#include <gtest/gtest.h>

#include "base/ComRef.h"
#include "app/engine/graph/GraphHelpers.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/graph/PruneTestFilter.h"

using kvtest::CPruneTestFilter;
using kvtest::ConnectFilters;
using kvtest::FilterCount;
using kvtest::GraphHolds;
using kvtest::PruneFaults;

namespace {

// A test filter held by the test (one reference), released at scope end.
class CFilterRef {
public:
    // Takes over the one reference that Create returns, so no AddRef is needed here. The default
    // faults give a filter that behaves.
    CFilterRef(int inputs, int outputs, PruneFaults faults = PruneFaults())
        : m_p(CPruneTestFilter::Create(inputs, outputs, faults))
    {
    }
    // In a test body this runs before TearDown. A filter still in the graph outlives it on the
    // graph's own reference and goes when TearDown empties the graph.
    ~CFilterRef() { m_p->Release(); }
    // A copy would hold the same single reference and release it a second time.
    CFilterRef(const CFilterRef&) = delete;
    CFilterRef& operator=(const CFilterRef&) = delete;
    CPruneTestFilter* operator->() const { return m_p; }
    // Lets a CFilterRef be passed straight to ConnectFilters, which takes CPruneTestFilter
    // pointers. No reference is added, so the pointer is good just as long as this object lives.
    operator CPruneTestFilter*() const { return m_p; }
    IBaseFilter* Base() const { return m_p; }

private:
    CPruneTestFilter* m_p;
};

// A null pin reads as not connected, so a false result also comes from a pin index the filter does
// not have. ConnectedTo hands out a referenced peer, which the local CComRef gives back on return.
bool Connected(IPin* pin)
{
    CComRef<IPin> peer;
    return pin && SUCCEEDED(pin->ConnectedTo(&peer)) && peer;
}

class GraphHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // COM has to be up before CoCreateInstance can work. A failed ASSERT in SetUp skips the
        // test body, but TearDown still runs.
        ASSERT_TRUE(m_com.Ok());
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraphNoThread, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         reinterpret_cast<void**>(&m_graph)));
    }
    void TearDown() override
    {
        // The graph is still null when SetUp stopped early. Filters are taken out while the graph
        // is alive; the result is dropped because the tests that care about it check it
        // themselves.
        if (m_graph)
            static_cast<void>(RemoveAllFilters(m_graph));
        m_graph.Release();
    }

    // ASSERT_EQ leaves just this helper when it fails: the test is marked as failed, but its body
    // goes on with the next line.
    void Add(IBaseFilter* filter, const wchar_t* name) { ASSERT_EQ(S_OK, m_graph->AddFilter(filter, name)); }

    // Declared before m_graph so that it is destroyed after it; the graph must not outlive the COM
    // apartment it was created in.
    kvtest::CComApartment m_com;
    CComRef<IGraphBuilder> m_graph;
};

// The index counts within one direction. The mux enumerates In0, In1, Out0, so its output is third
// in the pin list and still output 0. An index past the end, a negative index and a null filter
// give a null pin.
TEST_F(GraphHelpers, PinLookupCountsByDirectionInEnumerationOrder)
{
    CFilterRef transform(1, 1);
    CFilterRef mux(2, 1);
    EXPECT_EQ(transform->Output(0), GetOutPin(transform.Base(), 0).Get());
    EXPECT_EQ(transform->Input(0), GetInPin(transform.Base(), 0).Get());
    EXPECT_FALSE(GetOutPin(transform.Base(), 1));
    EXPECT_FALSE(GetInPin(transform.Base(), 1));
    EXPECT_EQ(mux->Input(1), GetInPin(mux.Base(), 1).Get());
    EXPECT_EQ(mux->Output(0), GetOutPin(mux.Base(), 0).Get());
    EXPECT_FALSE(GetOutPin(nullptr, 0));
    EXPECT_FALSE(GetInPin(mux.Base(), -1));
}

// One link, a to b, must be seen from both ends, while a filter that merely sits in the graph does
// not count as connected.
TEST_F(GraphHelpers, ConnectionIsSeenOnEitherDirection)
{
    CFilterRef a(0, 1), b(1, 0), lone(1, 1);
    Add(a.Base(), L"A");
    Add(b.Base(), L"B");
    Add(lone.Base(), L"Lone");
    EXPECT_FALSE(IsFilterConnected(a.Base()));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, a, 0, b, 0));
    EXPECT_TRUE(IsFilterConnected(a.Base()));
    EXPECT_TRUE(IsFilterConnected(b.Base()));
    EXPECT_FALSE(IsFilterConnected(lone.Base()));
    EXPECT_FALSE(IsFilterConnected(nullptr));

    // Called on b alone, yet a's output must be free as well. A link has two ends that each hold
    // the peer, and breaking just one would leave a pointing at a pin that no longer knows it.
    DisconnectFilterPins(m_graph, b.Base());
    EXPECT_FALSE(Connected(a->Output(0)));
    EXPECT_FALSE(IsFilterConnected(a.Base()));
}

// Chain source, own, a, b, c. Clearing behind own takes out a, b and c, so 5 filters become 2. The
// walk must go past the direct neighbour, or b and c would stay behind as orphans.
TEST_F(GraphHelpers, ClearingBehindAFilterRemovesTheWholeChainAndKeepsItsInput)
{
    CFilterRef source(0, 1), own(1, 1), a(1, 1), b(1, 1), c(1, 0);
    Add(source.Base(), L"Source");
    Add(own.Base(), L"Vistrel");
    Add(a.Base(), L"Colour");
    Add(b.Base(), L"Mixer");
    Add(c.Base(), L"Renderer");
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, source, 0, own, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, own, 0, a, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, a, 0, b, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, b, 0, c, 0));

    // With false as the last argument the named filter stays in the graph and loses just its
    // output link.
    RemoveDownstream(m_graph, own.Base(), false);

    EXPECT_EQ(2, FilterCount(m_graph));
    EXPECT_TRUE(GraphHolds(m_graph, own.Base()));
    EXPECT_TRUE(GraphHolds(m_graph, source.Base()));
    EXPECT_FALSE(Connected(own->Output(0)));
    EXPECT_TRUE(Connected(own->Input(0)));
    // The removed filters were released by the graph: only our own reference is left.
    EXPECT_EQ(1u, a->RefCount());
    EXPECT_EQ(1u, c->RefCount());
}

// Four filters are added. Removing own with its chain takes own and the renderer, which leaves
// source and the unconnected filter: 4 - 2 = 2. The source stays but its output is free again,
// ready for a new connection.
TEST_F(GraphHelpers, RemovingSelfTakesTheFilterAndItsChainButNothingUpstream)
{
    CFilterRef source(0, 1), own(1, 1), a(1, 0), unconnected(1, 1);
    Add(source.Base(), L"Source");
    Add(own.Base(), L"Sonquill");
    Add(a.Base(), L"Renderer");
    Add(unconnected.Base(), L"Vistrel");
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, source, 0, own, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, own, 0, a, 0));

    RemoveDownstream(m_graph, own.Base(), true);
    EXPECT_EQ(2, FilterCount(m_graph));
    EXPECT_TRUE(GraphHolds(m_graph, source.Base()));
    EXPECT_FALSE(Connected(source->Output(0)));

    // A filter that the render left unconnected simply goes.
    RemoveDownstream(m_graph, unconnected.Base(), true);
    // With no pins connected there is no chain to follow, so the filter itself is the one removal
    // and the count drops from 2 to 1.
    EXPECT_EQ(1, FilterCount(m_graph));
    EXPECT_TRUE(GraphHolds(m_graph, source.Base()));
}

// Two branches meet in the mux. Clearing behind video follows outputs alone: video encoder, mux
// and writer go, so 8 filters become 5. The audio encoder feeds the mux from the side, so it stays
// with its input linked and loses just its output, because the filter at the other end is gone.
TEST_F(GraphHelpers, BranchesIntoAMultiplexerGoWithTheFirstPath)
{
    CFilterRef video(1, 1), audio(1, 1), videoEncoder(1, 1), audioEncoder(1, 1), mux(2, 1), writer(1, 0);
    CFilterRef videoSource(0, 1), audioSource(0, 1);
    Add(videoSource.Base(), L"Video source");
    Add(audioSource.Base(), L"Audio source");
    Add(video.Base(), L"Vistrel");
    Add(audio.Base(), L"Sonquill");
    Add(videoEncoder.Base(), L"Video encoder");
    Add(audioEncoder.Base(), L"Audio encoder");
    Add(mux.Base(), L"Mux");
    Add(writer.Base(), L"Writer");
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, videoSource, 0, video, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, audioSource, 0, audio, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, video, 0, videoEncoder, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, audio, 0, audioEncoder, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, videoEncoder, 0, mux, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, audioEncoder, 0, mux, 1));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, mux, 0, writer, 0));

    RemoveDownstream(m_graph, video.Base(), false);

    EXPECT_EQ(5, FilterCount(m_graph));
    EXPECT_FALSE(GraphHolds(m_graph, videoEncoder.Base()));
    EXPECT_FALSE(GraphHolds(m_graph, mux.Base()));
    EXPECT_FALSE(GraphHolds(m_graph, writer.Base()));
    EXPECT_TRUE(GraphHolds(m_graph, audioEncoder.Base()));
    EXPECT_FALSE(Connected(audioEncoder->Output(0)));
    EXPECT_TRUE(Connected(audioEncoder->Input(0)));
    EXPECT_FALSE(Connected(video->Output(0)));
    EXPECT_TRUE(Connected(video->Input(0)));
}

// Seven filters, of which three go. The two renderers have no way on and are not kept; once the
// sound renderer is gone the decoder feeds nothing and follows it, so one pass over the original
// shape would not be enough. The splitter stays because its first output still feeds the kept
// video filter.
TEST_F(GraphHelpers, DeadEndsBesideTheKeptFiltersGoWithWhatFedOnlyThem)
{
    // A splitter's video into the kept resizer (its own output cleared), its sound through a
    // decoder into a renderer, a third stream straight into another renderer.
    CFilterRef splitter(1, 3), reader(0, 1), video(1, 1), audio(1, 1), decoder(1, 1), sound(1, 0), window(1, 0);
    Add(reader.Base(), L"Reader");
    Add(splitter.Base(), L"Splitter");
    Add(video.Base(), L"Vistrel");
    Add(audio.Base(), L"Sonquill");
    Add(decoder.Base(), L"Decoder");
    Add(sound.Base(), L"Sound Renderer");
    Add(window.Base(), L"Video Renderer");
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, reader, 0, splitter, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, splitter, 0, video, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, splitter, 1, decoder, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, decoder, 0, sound, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, splitter, 2, window, 0));

    RemoveDeadEnds(m_graph, video.Base(), audio.Base());

    // The kept filters stay though one is a dead end and the other unconnected.
    EXPECT_EQ(4, FilterCount(m_graph));
    // Naming the survivors matters as well as the count: 4 would also be reached if a wrong filter
    // had gone in place of a right one.
    for (IBaseFilter* kept : {reader.Base(), splitter.Base(), video.Base(), audio.Base()})
        EXPECT_TRUE(GraphHolds(m_graph, kept));
    EXPECT_TRUE(Connected(splitter->Output(0)));
    EXPECT_FALSE(Connected(splitter->Output(1)));
    EXPECT_FALSE(Connected(splitter->Output(2)));
    // The graph's references are gone, so the count is back to the one held by the test.
    EXPECT_EQ(1u, sound->RefCount());

    // Nothing to do, and no graph: nothing changes.
    RemoveDeadEnds(m_graph, video.Base(), audio.Base());
    EXPECT_EQ(4, FilterCount(m_graph));
    RemoveDeadEnds(nullptr, nullptr, nullptr);
}

// Covers both ways a stream can miss its own filter: a decoder output left free, which is simply
// joined, and one that ends in a renderer, which has to be taken away first. The rerouted flag
// tells the two apart.
TEST_F(GraphHelpers, AStreamTheRenderLeftOutOrSentRoundTheOwnFilterIsTakenIntoIt)
{
    // The splitter's sound decoded and left free, its picture decoded straight into a renderer.
    CFilterRef reader(0, 1), splitter(1, 2), audioDecoder(1, 1), videoDecoder(1, 1), renderer(1, 0);
    CFilterRef ownAudio(1, 1), ownVideo(1, 1), another(1, 1);
    // Set before the connections are made, because the output pin offers this type when it is
    // connected and the later lookup goes by major type.
    audioDecoder->SetOutputType(MEDIATYPE_Audio);
    videoDecoder->SetOutputType(MEDIATYPE_Video);
    Add(reader.Base(), L"Reader");
    Add(splitter.Base(), L"Splitter");
    Add(audioDecoder.Base(), L"Audio Decoder");
    Add(videoDecoder.Base(), L"Video Decoder");
    Add(renderer.Base(), L"Video Renderer");
    Add(ownAudio.Base(), L"Sonquill");
    Add(ownVideo.Base(), L"Vistrel");
    Add(another.Base(), L"Another");
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, reader, 0, splitter, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, splitter, 0, audioDecoder, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, splitter, 1, videoDecoder, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, videoDecoder, 0, renderer, 0));

    // Starts as true so that the false expected below must have been written by the call.
    bool rerouted = true;
    EXPECT_EQ(S_OK, ConnectLeftStream(m_graph, MEDIATYPE_Audio, ownAudio.Base(), &rerouted));
    EXPECT_FALSE(rerouted);
    CComRef<IPin> peer;
    ASSERT_EQ(S_OK, ownAudio->Input(0)->ConnectedTo(&peer));
    // The own filter has to be fed by the decoder. The splitter's output carries the default
    // stream type and is already in use.
    EXPECT_EQ(audioDecoder->Output(0), peer.Get());
    EXPECT_TRUE(GraphHolds(m_graph, renderer.Base()));

    // The picture is taken from the renderer, which leaves the graph.
    EXPECT_EQ(S_OK, ConnectLeftStream(m_graph, MEDIATYPE_Video, ownVideo.Base(), &rerouted));
    EXPECT_TRUE(rerouted);
    // The pin from the audio check is given back first, since ConnectedTo writes a new pointer
    // over the old one.
    peer.Release();
    ASSERT_EQ(S_OK, ownVideo->Input(0)->ConnectedTo(&peer));
    EXPECT_EQ(videoDecoder->Output(0), peer.Get());
    EXPECT_FALSE(GraphHolds(m_graph, renderer.Base()));
    // The renderer must be cut loose as well as removed: a pin that kept its link would still hold
    // the decoder's output, and the count below would not come down to 1.
    EXPECT_FALSE(Connected(renderer->Input(0)));
    EXPECT_EQ(1u, renderer->RefCount());

    // A connected own filter stays as it is; a stream into a filter that passes it on is no
    // render's end and is not taken; without a graph nothing is done.
    EXPECT_EQ(S_FALSE, ConnectLeftStream(m_graph, MEDIATYPE_Video, ownVideo.Base(), &rerouted));
    // The one audio output now feeds ownAudio, which has an output pin of its own and so is not a
    // renderer. It must not be pulled out of there.
    EXPECT_EQ(S_FALSE, ConnectLeftStream(m_graph, MEDIATYPE_Audio, another.Base(), &rerouted));
    // The flag was true after the picture was rerouted, so false shows that it is also written
    // when nothing is done.
    EXPECT_FALSE(rerouted);
    EXPECT_FALSE(Connected(another->Input(0)));
    EXPECT_TRUE(Connected(ownAudio->Input(0)));
    // The flag argument is optional and is left out here.
    EXPECT_EQ(E_POINTER, ConnectLeftStream(nullptr, MEDIATYPE_Audio, another.Base()));
}

// An empty graph and a null graph both count as success. The chain of five guards against a walk
// that ends early: a filter enumerator goes out of step when the graph's filter list changes, so
// going on with it after a removal could leave filters behind.
TEST_F(GraphHelpers, RemoveAllFiltersEmptiesAGraph)
{
    EXPECT_EQ(S_OK, RemoveAllFilters(m_graph));
    EXPECT_EQ(S_OK, RemoveAllFilters(nullptr));

    CFilterRef s(0, 1), t1(1, 1), t2(1, 1), t3(1, 1), r(1, 0);
    Add(s.Base(), L"S");
    Add(t1.Base(), L"T1");
    Add(t2.Base(), L"T2");
    Add(t3.Base(), L"T3");
    Add(r.Base(), L"R");
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, s, 0, t1, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, t1, 0, t2, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, t2, 0, t3, 0));
    ASSERT_EQ(S_OK, ConnectFilters(m_graph, t3, 0, r, 0));

    EXPECT_EQ(S_OK, RemoveAllFilters(m_graph));
    EXPECT_EQ(0, FilterCount(m_graph));
    // The conversions are spelled out because a braced list of CFilterRef objects would have to
    // copy them, and copying is deleted.
    for (CPruneTestFilter* f : {s.operator CPruneTestFilter*(), t2.operator CPruneTestFilter*(), r.operator CPruneTestFilter*()})
        EXPECT_EQ(1u, f->RefCount());
    EXPECT_FALSE(Connected(t2->Input(0)));
}

// The fault makes the filter fail when it is told to leave, so the graph's own RemoveFilter fails.
// The helper must pass that failure on and end, not try the same filter for ever.
TEST_F(GraphHelpers, AFilterThatRefusesRemovalIsReportedAndNotLeaked)
{
    PruneFaults stubborn;
    stubborn.refuseLeaveGraph = true;
    CFilterRef f(1, 1, stubborn);
    Add(f.Base(), L"Stubborn");
    // Taken after Add, so it includes the graph's references as well as the test's.
    const ULONG before = f->RefCount();

    const HRESULT hr = RemoveAllFilters(m_graph);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_TRUE(GraphHolds(m_graph, f.Base()));
    // The enumerator's reference went back: the graph's and ours remain.
    EXPECT_EQ(before, f->RefCount());

    // The fault has to be lifted before the test ends, or TearDown could not take the filter out
    // either.
    f->SetFaults(PruneFaults());
    EXPECT_EQ(S_OK, RemoveAllFilters(m_graph));
    EXPECT_EQ(0, FilterCount(m_graph));
}

// Three ways to have nothing to show: a filter without ISpecifyPropertyPages, one whose calls
// fail, and no filter. None may crash or open a window that would block the test.
TEST_F(GraphHelpers, PropertyPagesOfFiltersWithoutOrWithBrokenPagesShowNothing)
{
    CFilterRef plain(1, 1);
    ShowFilterPropertyPages(nullptr, plain.Base());

    PruneFaults broken;
    // The interface must be offered, or the failing GetPages would not be reached.
    broken.offerPages = true;
    broken.failPages = true;
    broken.failFilterInfo = true;
    CFilterRef bad(1, 1, broken);
    // The filter joins no graph, so the count is just the test's own reference; a helper that
    // forgot to release an interface would raise it.
    const ULONG before = bad->RefCount();
    // Garbage left behind by the failed calls must be neither freed nor released.
    ShowFilterPropertyPages(nullptr, bad.Base());
    EXPECT_EQ(before, bad->RefCount());

    ShowFilterPropertyPages(nullptr, nullptr);
}

}  // namespace
