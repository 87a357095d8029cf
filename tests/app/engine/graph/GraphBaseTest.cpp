// The graph base on Wine's filter graph: events through the "DsMsgWindow" message window,
// handlers that end the graph or delete its owner, control without interfaces, seeking
// and duration with a real source, the logged creation failure and preview placement.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <tuple>
#include <vector>

#include "app/engine/graph/DSGraphBase.h"
#include "app/engine/graph/GraphHelpers.h"
#include "app/engine/graph/PlainRendererScope.h"
#include "app/services/AppPaths.h"
#include "app/services/LogFile.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/graph/PruneTestFilter.h"
#include "tests/platform/dshow/DShowTestKit.h"
#include "tests/support/MessagePump.h"

namespace {

using kvtest::PumpUntil;

// The graph tests wait three seconds at most.
bool PumpUntil(const std::function<bool()>& done) { return kvtest::PumpUntil(done, 3000); }

// Graph objects live in pages of their own; deleting one makes its pages inaccessible
// instead of freeing them, so any later touch of the object faults at once.
class CPoisonedGraph : public CDSGraphBase {
public:
    // VirtualAlloc hands out whole pages, so nothing else shares the memory that the matching
    // delete locks.
    static void* operator new(size_t size)
    {
        void* p = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    // The destructor has already run when this is called. The pages stay reserved for the rest of
    // the process, so their address is not given to a later object that could hide a stale
    // pointer. Graphs declared as local variables do not pass through here.
    static void operator delete(void* p, size_t size)
    {
        DWORD old = 0;
        if (p)
            VirtualProtect(p, size, PAGE_NOACCESS, &old);
    }

    HWND Window() const { return m_hMsgWnd; }
};

using Event = std::tuple<long, LONG_PTR, LONG_PTR>;

class CRecordingHandler : public CDSGraphEventHandler {
public:
    void OnGraphEvent(long code, LONG_PTR p1, LONG_PTR p2) override
    {
        // The event is stored before the callback runs, so the number passed on includes the
        // current event and is 1 for the first.
        events.emplace_back(code, p1, p2);
        // The callback may delete the graph that is reporting. The handler itself belongs to the
        // fixture and survives that.
        if (onEvent)
            onEvent(events.size());
    }
    std::vector<Event> events;
    std::function<void(size_t)> onEvent;
};

// The condition is never true, so messages are dispatched for the whole time. Tests use it to give
// an event that must not arrive the chance to do so.
void PumpFor(DWORD ms)
{
    PumpUntil([] { return false; }, ms);
}

// Notify on this interface puts an event into the graph's queue, as a filter would. The reference
// also keeps the filter graph alive, so tests drop it before they expect the graph to be gone. It
// is null when the query fails.
CComRef<IMediaEventSink> EventSink(CDSGraphBase& graph)
{
    CComRef<IMediaEventSink> sink;
    graph.m_pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink));
    return sink;
}

class GraphBase : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_com.Ok()); }

    // A graph with its interfaces and message window, reporting to m_handler.
    CPoisonedGraph* MakeArmedGraph()
    {
        // The order matters: the interfaces can be queried only from a graph that exists, and the
        // query also makes the message window. The caller owns the result and deletes it. EXPECT
        // is used because a fatal assertion needs a function that returns void.
        CPoisonedGraph* graph = new CPoisonedGraph;
        EXPECT_EQ(S_OK, graph->InitFilterGraph());
        graph->QueryGraphInterfaces();
        graph->SetEventHandler(&m_handler);
        return graph;
    }

    kvtest::CComApartment m_com;
    CRecordingHandler m_handler;
};

TEST_F(GraphBase, InjectedEventsReachTheHandlerThroughTheMessageWindow)
{
    CPoisonedGraph* graph = MakeArmedGraph();
    ASSERT_NE(nullptr, graph->Window());
    char className[64] = {};
    GetClassNameA(graph->Window(), className, sizeof className);
    EXPECT_STREQ("DsMsgWindow", className);
    // Message-only windows are found under HWND_MESSAGE and not among the top-level windows.
    EXPECT_EQ(graph->Window(), FindWindowExA(HWND_MESSAGE, nullptr, "DsMsgWindow", nullptr));

    CComRef<IMediaEventSink> sink = EventSink(*graph);
    ASSERT_TRUE(sink);
    ASSERT_EQ(S_OK, sink->Notify(EC_USERABORT, 0, 0));
    ASSERT_EQ(S_OK, sink->Notify(EC_VIDEO_SIZE_CHANGED, MAKELONG(320, 240), 0));
    ASSERT_EQ(S_OK, sink->Notify(EC_ERRORABORT, E_FAIL, 0));
    // Waits for at least three events; the comparison of the whole vector then checks their order
    // and parameters and that there is no extra one.
    ASSERT_TRUE(PumpUntil([&] { return m_handler.events.size() >= 3; }));

    const std::vector<Event> expected = {Event(EC_USERABORT, 0, 0), Event(EC_VIDEO_SIZE_CHANGED, MAKELONG(320, 240), 0),
                                         Event(EC_ERRORABORT, E_FAIL, 0)};
    EXPECT_EQ(expected, m_handler.events);
    // Released before the delete, so that the test does not hold the filter graph beyond its
    // owner.
    sink.Release();
    delete graph;
}

TEST_F(GraphBase, HandlerDeletingItsGraphOnTheFirstOfThreeEventsEndsThePumpCleanly)
{
    CPoisonedGraph* graph = MakeArmedGraph();
    // Kept aside because the graph's memory can no longer be read once the handler has deleted it.
    const HWND window = graph->Window();
    // The graph variable is captured by reference. Setting it to null tells the waiting loop below
    // that the handler has run.
    m_handler.onEvent = [&](size_t n) {
        if (n == 1) {
            graph->DestroyGraph();
            delete graph;
            graph = nullptr;
        }
    };
    {
        // The sink lives in a block of its own, so no test reference to the filter graph remains
        // when the handler destroys it.
        CComRef<IMediaEventSink> sink = EventSink(*graph);
        ASSERT_TRUE(sink);
        // All three events are queued before any message is dispatched, so two are still waiting
        // when the first one deletes the graph. Code that went on reading events from the object
        // would then fault.
        for (long code : {EC_USERABORT, EC_ERRORABORT, EC_VIDEO_SIZE_CHANGED})
            ASSERT_EQ(S_OK, sink->Notify(code, 0, 0));
    }
    ASSERT_TRUE(PumpUntil([&] { return graph == nullptr; }));
    // Gives messages still in the queue time to reach the deleted object, if anything could still
    // lead there.
    PumpFor(200);
    ASSERT_EQ(1u, m_handler.events.size());
    EXPECT_EQ(EC_USERABORT, std::get<0>(m_handler.events[0]));
    // Deleting the graph must also destroy its window, or later messages would be delivered for an
    // object that is gone.
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(GraphBase, HandlerDeletingWithoutClosingIsAsSafe)
{
    CPoisonedGraph* graph = MakeArmedGraph();
    // DestroyGraph is left out here, so the destructor alone has to release the interfaces and the
    // window from within the event callback.
    m_handler.onEvent = [&](size_t) {
        delete graph;
        graph = nullptr;
    };
    {
        CComRef<IMediaEventSink> sink = EventSink(*graph);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(S_OK, sink->Notify(EC_USERABORT, i, 0));
    }
    ASSERT_TRUE(PumpUntil([&] { return graph == nullptr; }));
    PumpFor(200);
    EXPECT_EQ(1u, m_handler.events.size());
}

TEST_F(GraphBase, HandlerClosingTheGraphDiscardsTheQueuedEvents)
{
    CPoisonedGraph* graph = MakeArmedGraph();
    // Here the graph object stays and only its contents are released. The two events still queued
    // belong to the old filter graph and must go with it.
    m_handler.onEvent = [&](size_t n) {
        if (n == 1)
            graph->DestroyGraph();
    };
    {
        CComRef<IMediaEventSink> sink = EventSink(*graph);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(S_OK, sink->Notify(EC_USERABORT, i, 0));
    }
    PumpUntil([&] { return !m_handler.events.empty(); });
    PumpFor(200);
    EXPECT_EQ(1u, m_handler.events.size());
    EXPECT_FALSE(graph->m_pGraph);
    EXPECT_FALSE(graph->m_pEvent);
    // S_FALSE says that there was nothing to control; it is a success code, so a FAILED check
    // would not notice it.
    EXPECT_EQ(S_FALSE, graph->Run());
    // The window stays for the next graph, which reports through it again.
    const HWND window = graph->Window();
    ASSERT_EQ(S_OK, graph->InitFilterGraph());
    graph->QueryGraphInterfaces();
    EXPECT_EQ(window, graph->Window());
    // The parameter 7 does not occur in the earlier events, so the comparison below proves that
    // this event came from the new graph.
    EventSink(*graph)->Notify(EC_ERRORABORT, 7, 0);
    ASSERT_TRUE(PumpUntil([&] { return m_handler.events.size() == 2; }));
    EXPECT_EQ(Event(EC_ERRORABORT, 7, 0), m_handler.events[1]);
    delete graph;
}

TEST_F(GraphBase, ForgedGraphNotifyMessagesAreHarmless)
{
    CPoisonedGraph* graph = MakeArmedGraph();
    const HWND window = graph->Window();
    // Any process can post this message with any lParam; it must not be taken as an object.
    PostMessageA(window, WM_GRAPHNOTIFY, 0, static_cast<LPARAM>(0xDEADBEEF));
    PostMessageA(window, WM_GRAPHNOTIFY, 0, 0);
    PumpFor(100);
    EXPECT_TRUE(m_handler.events.empty());

    // After the interfaces are released a late notification finds nothing to do.
    EventSink(*graph)->Notify(EC_USERABORT, 0, 0);
    graph->ReleaseGraphInterfaces();
    PostMessageA(window, WM_GRAPHNOTIFY, 0, reinterpret_cast<LPARAM>(graph));
    PumpFor(100);
    EXPECT_TRUE(m_handler.events.empty());
    delete graph;
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(GraphBase, WithoutAGraphEveryOperationDegrades)
{
    // A local object, so the page-locking operators above are not involved and the destructor runs
    // at the end of the test.
    CPoisonedGraph graph;
    EXPECT_EQ(S_FALSE, graph.Run());
    EXPECT_EQ(S_FALSE, graph.Pause());
    EXPECT_EQ(S_FALSE, graph.Stop());
    // Without a control interface the state counts as stopped, so exactly one of the three state
    // queries is true.
    EXPECT_FALSE(graph.IsRunning());
    EXPECT_FALSE(graph.IsPaused());
    EXPECT_TRUE(graph.IsStopped());
    EXPECT_FALSE(graph.Seek(0));
    EXPECT_EQ(0, graph.GetDuration());
    EXPECT_EQ(0, graph.GetCurrentPosition());
    EXPECT_FALSE(graph.PlaceVideoWindow(true));
    // With no filter graph to ask, the query leaves the object as it was and creates no window.
    graph.QueryGraphInterfaces();
    EXPECT_EQ(nullptr, graph.Window());
    // Closing must be harmless when nothing was opened, and the object must be usable again
    // afterwards.
    graph.DestroyGraph();

    // Built but not yet queried: nothing runs.
    ASSERT_EQ(S_OK, graph.InitFilterGraph());
    EXPECT_TRUE(graph.m_pBuilder);
    // Creating the graph does not fetch the control interface; until QueryGraphInterfaces has run,
    // Run still answers S_FALSE.
    EXPECT_EQ(S_FALSE, graph.Run());
    EXPECT_TRUE(graph.IsStopped());
}

TEST_F(GraphBase, EmptyGraphRunsButCannotSeekOrTellItsLength)
{
    CPoisonedGraph graph;
    ASSERT_EQ(S_OK, graph.InitFilterGraph());
    graph.QueryGraphInterfaces();
    // The seeking interface is there even in an empty graph, so its presence does not prove that
    // seeking works. With no filter to seek, Seek returns false and the length is 0.
    EXPECT_TRUE(graph.m_pControl && graph.m_pEvent && graph.m_pSeeking && graph.m_pMediaFilter);
    EXPECT_EQ(0, graph.GetDuration());
    EXPECT_FALSE(graph.Seek(0));
    // Checked with SUCCEEDED because DirectShow may answer S_FALSE while a change of state is
    // still under way.
    EXPECT_TRUE(SUCCEEDED(graph.Run()));
    EXPECT_TRUE(graph.IsRunning());
    EXPECT_FALSE(graph.IsStopped());
    EXPECT_TRUE(SUCCEEDED(graph.Pause()));
    EXPECT_TRUE(graph.IsPaused());
    EXPECT_TRUE(SUCCEEDED(graph.Stop()));
    EXPECT_TRUE(graph.IsStopped());
}

TEST_F(GraphBase, AGraphWhoseStateCannotBeReadCountsAsStopped)
{
    kvtest::PruneFaults faults;
    faults.failState = true;
    CComRef<IBaseFilter> filter;
    // Attach takes over the reference that Create returns without adding one, so the filter is
    // released just once by the smart pointer.
    filter.Attach(kvtest::CPruneTestFilter::Create(0, 0, faults));
    CPoisonedGraph graph;
    ASSERT_EQ(S_OK, graph.InitFilterGraph());
    ASSERT_EQ(S_OK, graph.m_pGraph->AddFilter(filter, L"Mute"));
    graph.QueryGraphInterfaces();
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    OAFilterState raw = State_Running;
    // Confirms that the failure really comes out of the filter graph; otherwise the three checks
    // below would pass or fail for another reason. The timeout is 100 ms.
    ASSERT_TRUE(FAILED(graph.m_pControl->GetState(100, &raw)));
    EXPECT_FALSE(graph.IsRunning());
    EXPECT_FALSE(graph.IsPaused());
    EXPECT_TRUE(graph.IsStopped());
    // What Stop returns does not matter with this filter, so the result is discarded openly.
    static_cast<void>(graph.Stop());
}

TEST_F(GraphBase, SourceGraphSeeksTellsItsLengthCompletesAndIsTornDown)
{
    // 400000 units of 100 ns are 40 ms, so five frames make 2000000 units, or 0.2 s, the length
    // expected below.
    const REFERENCE_TIME frame = 400000;
    const int frames = 5;
    CMediaType type = kvtest::MakeVideoInfoType(MEDIASUBTYPE_RGB24, 32, 24, 24, frame);
    kvtest::CTestSource* source = kvtest::CTestSource::Create(type, kvtest::MakeFrames(type, frames, frame), frames * frame);
    kvtest::CTestSink* sink = nullptr;
    ASSERT_EQ(S_OK, kvtest::CTestSink::Create(CMediaType(&MEDIATYPE_Video), &sink));
    ASSERT_TRUE(source);

    CPoisonedGraph* graph = MakeArmedGraph();
    ASSERT_EQ(S_OK, graph->m_pGraph->AddFilter(source, L"Source"));
    ASSERT_EQ(S_OK, graph->m_pGraph->AddFilter(sink, L"Sink"));
    ASSERT_EQ(S_OK, kvtest::ConnectPins(graph->m_pGraph, source, sink));

    EXPECT_EQ(frames * frame, graph->GetDuration());
    // Seeks one frame in and asks the source which position reached it. The return to 0 that
    // follows lets the run start from the beginning.
    EXPECT_TRUE(graph->Seek(frame));
    EXPECT_EQ(frame, source->LastSetCurrent());
    EXPECT_TRUE(graph->Seek(0));

    ASSERT_TRUE(SUCCEEDED(graph->Run()));
    // Other events may arrive before the end of the stream, so the whole record is searched. The
    // limit is 5 s instead of the usual three, which leaves room for starting the graph.
    ASSERT_TRUE(PumpUntil([&] {
        for (const Event& e : m_handler.events)
            if (std::get<0>(e) == EC_COMPLETE)
                return true;
        return false;
    }, 5000));

    graph->DestroyGraph();
    EXPECT_FALSE(graph->m_pGraph);
    EXPECT_FALSE(graph->m_pBuilder);
    EXPECT_FALSE(graph->m_pControl);
    // The graph let go of both filters: only the test's references remain.
    source->AddRef();
    EXPECT_EQ(1u, source->Release());
    sink->AddRef();
    EXPECT_EQ(1u, sink->Release());
    // Source and sink are plain pointers holding the reference from their creation, so they are
    // given back by hand.
    source->Release();
    sink->Release();
    delete graph;
}

// The class id a filter category's moniker names; GUID_NULL when it names none.
CLSID MonikerClass(IMoniker* moniker)
{
    CComRef<IPropertyBag> bag;
    CLSID clsid = GUID_NULL;
    // Binding to storage opens the entry's properties without creating the filter, which keeps the
    // walk through the category cheap.
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, (void**)&bag)))
        return clsid;
    VARIANT value;
    VariantInit(&value);
    // The type is tested before bstrVal is read, since the field means nothing for other types.
    // VariantClear frees the string afterwards.
    if (SUCCEEDED(bag->Read(L"CLSID", &value, nullptr)) && value.vt == VT_BSTR)
        CLSIDFromString(value.bstrVal, &clsid);
    VariantClear(&value);
    return clsid;
}

// The render of a conversion passes over the default video renderer (under Wine the costly
// one to make) for the plain one, which the conversion removes anyway; switched off, or never
// switched on, the graph's own choice stands. Judged on the real monikers of the filter
// category, through the site the graph holds, and on the render that follows.
TEST_F(GraphBase, RenderPassesOverTheDirect3DRenderersOnlyWhileAsked)
{
    const REFERENCE_TIME frame = 400000;
    // The last case switches off what was never on; that call must also succeed and must not leave
    // the renderer refused.
    const struct {
        const char* what;
        bool on, off;
        bool refused;
    } cases[] = {{"asked", true, false, true}, {"switched off", true, true, false}, {"off only", false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CDSGraphBase graph;
        ASSERT_EQ(S_OK, graph.InitFilterGraph());
        if (c.on) {
            ASSERT_EQ(S_OK, PassOverDirect3DRenderers(graph.m_pGraph, true));
        }
        if (c.off) {
            ASSERT_EQ(S_OK, PassOverDirect3DRenderers(graph.m_pGraph, false));
        }
        CComRef<IObjectWithSite> site;
        ASSERT_EQ(S_OK, graph.m_pGraph->QueryInterface(IID_IObjectWithSite, (void**)&site));
        CComRef<IAMGraphBuilderCallback> callback;
        // The callback is expected in all three cases, so switching off does not take the site
        // away: it is still there and accepts the default renderer again.
        ASSERT_EQ(S_OK, site->GetSite(IID_IAMGraphBuilderCallback, (void**)&callback));

        CComRef<ICreateDevEnum> devices;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum,
                                         (void**)&devices));
        CComRef<IEnumMoniker> monikers;
        // For an empty category this call returns S_FALSE and a null enumerator, so S_OK is
        // demanded before the loop uses it.
        ASSERT_EQ(S_OK, devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, &monikers, 0));
        int defaultSeen = 0, plainSeen = 0;
        for (;;) {
            // Declared inside the loop so that each moniker is released before the next one is
            // fetched.
            CComRef<IMoniker> moniker;
            if (monikers->Next(1, &moniker, nullptr) != S_OK)
                break;
            const CLSID clsid = MonikerClass(moniker);
            if (clsid == CLSID_VideoRendererDefault) {
                ++defaultSeen;
                // A failure code from SelectedFilter is the refusal: the graph then tries another
                // filter. The plain renderer below must be accepted in every case.
                EXPECT_EQ(c.refused, FAILED(callback->SelectedFilter(moniker)));
            } else if (clsid == CLSID_VideoRenderer) {
                ++plainSeen;
                EXPECT_EQ(S_OK, callback->SelectedFilter(moniker));
            }
        }
        // The checks in the loop are skipped for a renderer that is not listed. The two counters
        // prove that both were really judged.
        EXPECT_EQ(1, defaultSeen);
        EXPECT_EQ(1, plainSeen);

        // The render still ends in a video renderer.
        CMediaType type = kvtest::MakeVideoInfoType(MEDIASUBTYPE_RGB24, 32, 24, 24, frame);
        kvtest::CTestSource* source = kvtest::CTestSource::Create(type, kvtest::MakeFrames(type, 1, frame), frame);
        ASSERT_TRUE(source);
        ASSERT_EQ(S_OK, graph.m_pGraph->AddFilter(source, L"Source"));
        CComRef<IPin> out = GetOutPin(source, 0);
        EXPECT_EQ(S_OK, graph.m_pGraph->Render(out));
        CComRef<IPin> peer;
        // Render reporting success is not enough; the pin must also have a partner.
        EXPECT_EQ(S_OK, out->ConnectedTo(&peer));
        // The graph lets go of the source first, then the test gives back its own reference from
        // Create.
        graph.DestroyGraph();
        source->Release();
    }
}

// Whether the graph's site, asked as its intelligent connect asks, refuses the default video
// renderer's moniker; false when the graph has no site.
bool DefaultRendererRefused(IFilterGraph2* graph)
{
    CComRef<IObjectWithSite> site;
    CComRef<IAMGraphBuilderCallback> callback;
    // The order inside the condition matters: the site is used only if the query for it succeeded.
    if (FAILED(graph->QueryInterface(IID_IObjectWithSite, (void**)&site)) ||
        FAILED(site->GetSite(IID_IAMGraphBuilderCallback, (void**)&callback)))
        return false;
    CComRef<ICreateDevEnum> devices;
    CComRef<IEnumMoniker> monikers;
    // The enumerator is compared with S_OK, not tested with FAILED, because S_FALSE for an empty
    // category leaves the pointer null.
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum,
                                (void**)&devices)) ||
        devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, &monikers, 0) != S_OK)
        return false;
    for (;;) {
        CComRef<IMoniker> moniker;
        // Reaching the end without meeting the default renderer also gives false, so false alone
        // does not prove that the renderer was accepted.
        if (monikers->Next(1, &moniker, nullptr) != S_OK)
            return false;
        if (MonikerClass(moniker) == CLSID_VideoRendererDefault)
            return FAILED(callback->SelectedFilter(moniker));
    }
}

// The render's scope: the default renderer is passed over inside it and taken again once it
// has ended, whichever way it was left; an inactive scope leaves the graph's choice alone, and
// a graph its owner let go of inside the scope is not touched at its end.
TEST_F(GraphBase, PlainRendererScopeHoldsOnlyForItsSpan)
{
    CDSGraphBase graph;
    ASSERT_EQ(S_OK, graph.InitFilterGraph());
    // Both ways out of the lambda run the scope's destructor, so the checks after each call see
    // the graph after the scope has ended. The calls follow one another on the same graph, which
    // also shows that the refusal can be switched on again.
    auto renderInScope = [&](bool leaveEarly) {
        CPlainRendererScope scope(graph.m_pGraph, "GraphBaseTest");
        EXPECT_EQ(S_OK, scope.Result());
        EXPECT_TRUE(DefaultRendererRefused(graph.m_pGraph));
        if (leaveEarly)
            return;
        EXPECT_TRUE(DefaultRendererRefused(graph.m_pGraph));
    };
    renderInScope(true);
    EXPECT_FALSE(DefaultRendererRefused(graph.m_pGraph)) << "left by a return";
    renderInScope(false);
    EXPECT_FALSE(DefaultRendererRefused(graph.m_pGraph)) << "left at its end";
    {
        // With false as the last argument the scope does nothing and says so with S_FALSE, which
        // callers can tell from the S_OK of an active one.
        CPlainRendererScope inactive(graph.m_pGraph, "GraphBaseTest", false);
        EXPECT_EQ(S_FALSE, inactive.Result());
        EXPECT_FALSE(DefaultRendererRefused(graph.m_pGraph));
    }
    {
        // The second reference keeps the filter graph alive after the member is released inside
        // the scope, so its state can still be looked at.
        CComRef<IFilterGraph2> kept = graph.m_pGraph;
        {
            CPlainRendererScope scope(graph.m_pGraph, "GraphBaseTest");
            graph.m_pGraph.Release();
        }
        // Still refused, because the end of the scope found no graph in the member and therefore
        // had nothing to switch back.
        EXPECT_TRUE(DefaultRendererRefused(kept)) << "a graph let go of is left as it was";
        // Handed back so that DestroyGraph closes the graph in the usual way.
        graph.m_pGraph = kept;
    }
    graph.DestroyGraph();
}

// A parent window with a bordered child as the preview area, whose client area is w x h.
struct PreviewWindows {
    PreviewWindows(int w, int h)
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "EnginePreviewTest";
        // Registration fails from the second instance on because the class already exists; the
        // result is ignored since the existing class serves as well.
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, "EnginePreviewTest", "preview", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        RECT r = {0, 0, w, h};
        // Enlarges the rectangle by the border, so that the client area, not the outer window,
        // measures w by h. The expected positions below depend on that.
        AdjustWindowRectEx(&r, WS_CHILD | WS_BORDER, FALSE, 0);
        owner = CreateWindowExA(0, "EnginePreviewTest", nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10,
                                r.right - r.left, r.bottom - r.top, parent, nullptr, wc.hInstance, nullptr);
    }
    // Destroying the parent destroys its child windows too, so the owner needs no call of its own.
    ~PreviewWindows() { DestroyWindow(parent); }
    HWND parent = nullptr;
    HWND owner = nullptr;
};

TEST_F(GraphBase, PreviewIsPlacedInTheOwnersClientAreaWithTheVideosAspect)
{
    const REFERENCE_TIME frame = 400000;
    CMediaType type = kvtest::MakeVideoInfoType(MEDIASUBTYPE_RGB24, 720, 480, 24, frame);
    CComRef<IBaseFilter> source;
    source.Attach(kvtest::CTestSource::Create(type, kvtest::MakeFrames(type, 2, frame), 2 * frame));
    ASSERT_TRUE(source);

    CPoisonedGraph graph;
    ASSERT_EQ(S_OK, graph.InitFilterGraph());
    ASSERT_EQ(S_OK, graph.m_pGraph->AddFilter(source, L"Source"));
    CComRef<IPin> out = GetOutPin(source, 0);
    ASSERT_TRUE(out);
    const HRESULT rendered = graph.m_pGraph->Render(out);
    // A machine without a usable video renderer cannot show a placement, so the test is skipped
    // there and does not fail.
    if (FAILED(rendered))
        GTEST_SKIP() << "no video renderer here: " << std::hex << rendered;
    // Queried after the render, so that a renderer stands behind the video interfaces when they
    // are used.
    graph.QueryGraphInterfaces();
    ASSERT_TRUE(graph.m_pVideoWindow && graph.m_pBasicVideo);

    struct Case {
        int w, h;
        bool keepAspect;
        long left, top, width, height;
    };
    // The video is 720x480, or 3:2. In 320x180 the height is the limit: 180 * 3 / 2 = 270 wide,
    // with (320 - 270) / 2 = 25 to the left. In 320x240 the width is the limit: 320 * 2 / 3 = 213
    // high, with (240 - 213) / 2 = 13 above, both rounded down. Without the aspect the whole area
    // is filled.
    for (const Case& c : {Case{320, 180, true, 25, 0, 270, 180}, Case{320, 240, true, 0, 13, 320, 213},
                          Case{320, 180, false, 0, 0, 320, 180}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " keepAspect " << c.keepAspect);
        PreviewWindows windows(c.w, c.h);
        ASSERT_TRUE(windows.owner);
        // The owner is set first, because the placement is worked out from its client area.
        graph.SetVideoOwner(windows.owner);
        ASSERT_TRUE(graph.PlaceVideoWindow(c.keepAspect));
        // The renderer's window is now the owner's child; read where it really is.
        const HWND video = FindWindowExA(windows.owner, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, video);
        RECT placed = {};
        GetWindowRect(video, &placed);
        // GetWindowRect answers in screen coordinates. The rectangle is converted as two points
        // into the owner's client coordinates, in which the expected values are given.
        MapWindowPoints(HWND_DESKTOP, windows.owner, reinterpret_cast<POINT*>(&placed), 2);
        EXPECT_EQ(c.left, placed.left);
        EXPECT_EQ(c.top, placed.top);
        EXPECT_EQ(c.width, placed.right - placed.left);
        EXPECT_EQ(c.height, placed.bottom - placed.top);
        EXPECT_TRUE(GetWindowLongA(video, GWL_STYLE) & WS_CHILD);
        OAHWND owner = 0, drain = 0;
        graph.m_pVideoWindow->get_Owner(&owner);
        graph.m_pVideoWindow->get_MessageDrain(&drain);
        EXPECT_EQ(reinterpret_cast<OAHWND>(windows.owner), owner);
        // Mouse and keyboard messages of the video go to the owner's parent, not to the small
        // preview area itself.
        EXPECT_EQ(reinterpret_cast<OAHWND>(windows.parent), drain);
        // The video window is hidden and detached before the test windows are destroyed; as a
        // child it would otherwise be destroyed with them, and the graph is used again in the next
        // pass.
        graph.m_pVideoWindow->put_Visible(OAFALSE);
        graph.m_pVideoWindow->put_Owner(0);
    }
    graph.DestroyGraph();
}

// Runs on a new thread that never initialises COM, which makes creating the filter graph fail
// reliably. The result goes back through the pointer passed in.
DWORD WINAPI InitWithoutCom(LPVOID param)
{
    CDSGraphBase graph;
    *static_cast<HRESULT*>(param) = graph.InitFilterGraph();
    return 0;
}

TEST_F(GraphBase, FailedCreationIsLoggedWithTheCallsText)
{
    // The log has to be open before the failure happens, or there would be no line to find.
    g_Log.Open();
    HRESULT hr = S_OK;
    HANDLE thread = CreateThread(nullptr, 0, InitWithoutCom, &hr, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    // The thread writes into hr on this stack, so the function must not go on or return before the
    // thread has ended.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(CO_E_NOTINITIALIZED, hr);

    std::ifstream in(MakeDataPath("\\LOG\\Kinovar.log"));
    std::stringstream text;
    text << in.rdbuf();
    // The expected line contains the source text of the failing call and its result; 0x800401F0 is
    // the value of CO_E_NOTINITIALIZED checked above. Rewording that call in InitFilterGraph
    // therefore changes the log line and this test with it.
    EXPECT_NE(std::string::npos,
              text.str().find("CDSGraphBase::InitFilterGraph [ CoCreateInstance(CLSID_FilterGraphNoThread, NULL, "
                              "CLSCTX_INPROC, IID_IFilterGraph2, (void**)&m_pGraph) ] - Failed: 0x800401F0"))
        << text.str();
}

}  // namespace
