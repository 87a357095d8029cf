/*
 * Builds a filter graph, controls it and takes it down, on top of the hidden message window.
 * InitFilterGraph comes first, then the render calls, then QueryGraphInterfaces, since the control
 * interfaces are taken from the graph; until then run, seek and state calls settle for a neutral
 * result. Graph events come in through the window as OnGraphNotify and reach the handler through
 * NotifyHandler, whose stack frames form a chain that the destructor marks. DestroyGraph stops the
 * graph before it lets go of the interfaces, the filters and the graph itself.
 */
#include "app/engine/graph/DSGraphBase.h"

#include "app/engine/graph/BoundedRender.h"
#include "app/services/LogFile.h"
#include "base/log/StepLog.h"
#include "app/engine/graph/GraphHelpers.h"
#include "app/engine/model/VideoPlacement.h"

CDSGraphBase::CDSGraphBase() = default;

CDSGraphBase::~CDSGraphBase()
{
    // Handler calls still on the stack learn that this object is gone.
    for (CallFrame* frame = m_pCallFrames; frame; frame = frame->outer)
        frame->destroyed = true;
    m_pCallFrames = nullptr;
    // The qualified name states what a destructor does anyway: an override in a derived class no
    // longer runs here, so such a class must clean up its own part in its own destructor.
    CDSGraphBase::DestroyGraph();
}

HRESULT CDSGraphBase::InitFilterGraph()
{
    // When a later step fails, what was already created stays in the members until DestroyGraph or
    // the destructor releases it.
    HRESULT hr = KV_STEP(CoCreateInstance(CLSID_FilterGraphNoThread, NULL, CLSCTX_INPROC, IID_IFilterGraph2, (void**)&m_pGraph));
    if (FAILED(hr))
        return hr;
    hr = KV_STEP(CoCreateInstance(CLSID_CaptureGraphBuilder2, NULL, CLSCTX_INPROC, IID_ICaptureGraphBuilder2, (void**)&m_pBuilder));
    if (FAILED(hr))
        return hr;
    return KV_STEP(m_pBuilder->SetFiltergraph(m_pGraph));
}

HRESULT CDSGraphBase::RenderUserFile(LPCWSTR file)
{
    if (!m_pGraph)
        return E_FAIL;
    bool abandoned = false;
    const HRESULT hr = RenderFileWithDeadline(m_pGraph, file, &abandoned);
    // A stream the render could not take is left out with a success code.
    if (SUCCEEDED(hr) && hr != S_OK)
        KV_PROGRESS("Partial render: 0x%08X", static_cast<unsigned>(hr));
    if (abandoned) {
        // The graph's lock is held by the render: a single call would wait with it.
        m_pBuilder.Release();
        // With the graph pointer null, DestroyGraph returns at its first test, so a later teardown
        // does not touch the stuck graph either.
        m_pGraph.Release();
    }
    return hr;
}

void CDSGraphBase::ConnectLeftStreams(IBaseFilter* video, IBaseFilter* audio, const char* where)
{
    const struct {
        IBaseFilter* filter;
        const GUID* majorType;
        const char* call;
    } streams[] = {
        {video, &MEDIATYPE_Video, "ConnectLeftStream(m_pGraph, MEDIATYPE_Video, video)"},
        {audio, &MEDIATYPE_Audio, "ConnectLeftStream(m_pGraph, MEDIATYPE_Audio, audio)"},
    };
    for (const auto& stream : streams) {
        // A filter the render has already connected needs nothing more; only those left over are
        // tried.
        if (!m_pGraph || !stream.filter || IsFilterConnected(stream.filter))
            continue;
        bool rerouted = false;
        const HRESULT hr = ConnectLeftStream(m_pGraph, *stream.majorType, stream.filter, &rerouted);
        if (hr == S_FALSE)
            continue;
        LogProgress(where, "The render %s: %s", rerouted ? "sent a stream into a renderer" : "left a stream out",
                  stream.call);
        LogFailedStep(hr, where, stream.call);
    }
}

void CDSGraphBase::QueryGraphInterfaces()
{
    if (!m_pGraph)
        return;
    m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pControl));
    m_pGraph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_pEvent));
    m_pGraph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_pSeeking));
    m_pGraph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&m_pMediaFilter));
    m_pGraph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&m_pVideoWindow));
    m_pGraph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&m_pBasicVideo));
    m_pGraph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_pBasicAudio));
    // A window left from an earlier graph is used again.
    if (!m_hMsgWnd)
        CreateMsgWindow();
    // The instance data is informational only: the window finds its object in its own data.
    if (m_pEvent && m_hMsgWnd)
        m_pEvent->SetNotifyWindow(reinterpret_cast<OAHWND>(m_hMsgWnd), WM_GRAPHNOTIFY,
                                  reinterpret_cast<LONG_PTR>(this));
}

void CDSGraphBase::ReleaseGraphInterfaces()
{
    // Stop goes through m_pControl, so it has to come before the releases below.
    KV_NOTE(Stop());
    if (m_pVideoWindow) {
        // Hidden before it loses its owner, or the video window would show up for a moment as a
        // top-level window of its own.
        m_pVideoWindow->put_Visible(OAFALSE);
        m_pVideoWindow->put_Owner(0);
    }
    // The graph posts nothing more to the window; a notification already queued finds m_pEvent
    // null, and OnGraphNotify ends without taking an event.
    if (m_pEvent)
        m_pEvent->SetNotifyWindow(0, 0, 0);
    m_pEvent.Release();
    m_pSeeking.Release();
    m_pControl.Release();
    m_pBasicAudio.Release();
    m_pBasicVideo.Release();
    m_pVideoWindow.Release();
    m_pMediaFilter.Release();
    // The next graph needs SetVideoOwner again before PlaceVideoWindow can succeed.
    m_hVideoOwner = nullptr;
}

void CDSGraphBase::DestroyGraph()
{
    if (!m_pGraph)
        return;
    ReleaseGraphInterfaces();
    KV_NOTE(RemoveAllFilters(m_pGraph));
    m_pGraph.Release();
    m_pBuilder.Release();
}

HRESULT CDSGraphBase::Run()
{
    // S_FALSE is a success code, so a caller that tests only with FAILED does not notice that
    // there was nothing to run.
    return m_pGraph && m_pControl ? m_pControl->Run() : S_FALSE;
}

HRESULT CDSGraphBase::Pause()
{
    return m_pGraph && m_pControl ? m_pControl->Pause() : S_FALSE;
}

HRESULT CDSGraphBase::Stop()
{
    return m_pGraph && m_pControl ? m_pControl->Stop() : S_FALSE;
}

bool CDSGraphBase::GetState(OAFilterState& state)
{
    state = State_Stopped;
    if (!m_pGraph || !m_pControl)
        return false;
    // A time-out during a state change is a success code too, so the state reported with it is
    // kept; only a real failure falls back to stopped.
    if (FAILED(m_pControl->GetState(100, &state)))
        state = State_Stopped;
    return true;
}

bool CDSGraphBase::IsRunning()
{
    OAFilterState state;
    return GetState(state) && state == State_Running;
}

bool CDSGraphBase::IsPaused()
{
    OAFilterState state;
    return GetState(state) && state == State_Paused;
}

bool CDSGraphBase::IsStopped()
{
    OAFilterState state;
    // The result can be ignored because GetState sets stopped before anything else: without a
    // graph this answers true, while IsRunning and IsPaused answer false.
    GetState(state);
    return state == State_Stopped;
}

bool CDSGraphBase::Seek(REFERENCE_TIME position)
{
    if (!m_pGraph || !m_pSeeking)
        return false;
    // SetPositions takes a pointer it may write through, hence the copy. The stop position is left
    // as it is.
    LONGLONG current = position;
    return m_pSeeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning) ==
           S_OK;
}

REFERENCE_TIME CDSGraphBase::GetCurrentPosition()
{
    // A result of 0 can mean the very start as well as no answer.
    LONGLONG position = 0;
    if (!m_pGraph || !m_pSeeking || FAILED(m_pSeeking->GetCurrentPosition(&position)))
        return 0;
    return position;
}

REFERENCE_TIME CDSGraphBase::GetDuration()
{
    LONGLONG duration = 0;
    if (!m_pGraph || !m_pSeeking || FAILED(m_pSeeking->GetDuration(&duration)))
        return 0;
    return duration;
}

bool CDSGraphBase::PlaceVideoWindow(bool keepAspect)
{
    if (!m_hVideoOwner || !IsWindow(m_hVideoOwner) || !m_pVideoWindow || !m_pBasicVideo)
        return false;
    // The owner repaints its whole area at once, so nothing old remains around a picture that does
    // not fill it.
    InvalidateRect(m_hVideoOwner, nullptr, TRUE);
    UpdateWindow(m_hVideoOwner);
    m_pVideoWindow->put_Owner(reinterpret_cast<OAHWND>(m_hVideoOwner));
    m_pVideoWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    // Mouse and keyboard messages of the video window go to the owner's parent.
    m_pVideoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(GetParent(m_hVideoOwner)));

    RECT area = {};
    GetClientRect(m_hVideoOwner, &area);
    long videoWidth = 0, videoHeight = 0;
    // An unreadable size is passed on as 0 by 0, never as a half-filled pair.
    if (FAILED(m_pBasicVideo->GetVideoSize(&videoWidth, &videoHeight)))
        videoWidth = videoHeight = 0;
    const VideoPlacement place = ComputeVideoPlacement(area.right - area.left, area.bottom - area.top, videoWidth,
                                                       videoHeight, keepAspect);
    m_pVideoWindow->SetWindowPosition(place.left, place.top, place.width, place.height);
    return true;
}

bool CDSGraphBase::NotifyHandler(long eventCode, LONG_PTR param1, LONG_PTR param2)
{
    if (!m_pEventHandler)
        return true;
    // Calls can nest when a handler dispatches messages and another event comes in. The destructor
    // then marks both frames, and each level returns false in turn.
    CallFrame frame = {false, m_pCallFrames};
    m_pCallFrames = &frame;
    m_pEventHandler->OnGraphEvent(eventCode, param1, param2);
    // The frame lives on this stack, so it can be read even when the object is gone; m_pCallFrames
    // cannot, which is why the unlinking comes after this test.
    if (frame.destroyed)
        return false;
    m_pCallFrames = frame.outer;
    return true;
}

void CDSGraphBase::OnGraphNotify()
{
    // Tested anew for each event, because the handler may have closed the graph. The zero time-out
    // below makes GetEvent fail at once on an empty queue.
    while (m_pEvent) {
        long code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        if (FAILED(m_pEvent->GetEvent(&code, &param1, &param2, 0)))
            return;
        // Freed before the handler runs, since the handler may release the event interface or
        // delete this object. Parameters that were strings or pointers are therefore dead when it
        // sees them.
        m_pEvent->FreeEventParams(code, param1, param2);
        if (!NotifyHandler(code, param1, param2))
            return;
    }
}
