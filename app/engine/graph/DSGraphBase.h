// The owner of one DirectShow graph: creation, control interfaces, run/pause/stop/seek,
// the preview's video window, teardown, and the event pump that feeds a
// CDSGraphEventHandler. Conversion managers and source analysers derive from it.
//
// What a handler may do from inside OnGraphEvent (the rule every caller relies on):
//  - It may end the graph: call the manager's Close (DestroyGraph), which releases the
//    event interface; the pump then stops taking events, and events still queued go with
//    the graph.
//  - It may delete the graph object itself (through its virtual destructor). The pump and
//    every other caller of a handler go through NotifyHandler, which learns of the
//    destruction from a flag on its own stack frame and returns false; after that the
//    caller returns at once and touches no member.
//  - It must not replace the current conversion manager (delete it and start the next
//    task) directly: the shell posts itself a message and replaces the manager from that
//    message, after the pump has returned. Deleting is safe for the pump; the rule keeps
//    the shell's own frames (Stop with notify, its progress code) from running on a freed
//    manager.
//
// A graph object lives on one thread: the one that created its graph and message window,
// which must dispatch messages while the graph runs.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "base/ComRef.h"
#include "app/engine/graph/DSMsgWindow.h"
#include "app/engine/graph/GraphEventHandler.h"
#include "app/engine/model/TimeCode.h"

class CDSGraphBase : public CDSMsgWindow {
public:
    CDSGraphBase();
    ~CDSGraphBase() override;

    // The event pump: takes every queued event, frees its parameters and hands it to the
    // handler as plain numbers; ends when the queue is empty, the graph was closed or the
    // object destroyed by the handler.
    void OnGraphNotify() override;

    // Stops, releases the control interfaces, removes every filter and releases the graph
    // and the builder. The message window stays for the next graph.
    virtual void DestroyGraph();
    // Absolute seek of the current position; true only for S_OK.
    virtual bool Seek(REFERENCE_TIME position);
    // Media time in 100-ns units; 0 without a graph or when the graph cannot tell.
    virtual REFERENCE_TIME GetCurrentPosition();
    virtual REFERENCE_TIME GetDuration();

    // Creates the graph without its own thread and the capture graph builder, and joins
    // them. A failed creation is logged and its HRESULT returned.
    [[nodiscard]] HRESULT InitFilterGraph();
    // RenderFile of a user's file into the graph, bounded by the render deadline
    // (BoundedRender.h). A render that does not return in time leaves the graph to the worker
    // thread: the graph and the builder are dropped here without a call, and the result is
    // kRenderTimedOut.
    [[nodiscard]] HRESULT RenderUserFile(LPCWSTR file);
    // After RenderUserFile: a video or audio stream the render backed out is connected to
    // the own filter of its kind (ConnectLeftStream); each such stream is logged under where,
    // with the failed connection when it fails again. Null filters are skipped.
    void ConnectLeftStreams(IBaseFilter* video, IBaseFilter* audio, const char* where);
    // Takes the control interfaces of the built graph, creates the message window once and
    // arms notifications. Refused interfaces stay null.
    void QueryGraphInterfaces();
    // Stops and disarms the graph and releases the control interfaces.
    void ReleaseGraphInterfaces();

    // IMediaControl's call, or S_FALSE without a graph and its control interface.
    [[nodiscard]] HRESULT Run();
    [[nodiscard]] HRESULT Pause();
    [[nodiscard]] HRESULT Stop();
    // The state asked with a 100 ms time-out. A graph whose state cannot be read (or no
    // graph) counts as stopped.
    bool IsRunning();
    bool IsPaused();
    bool IsStopped();

    void SetVideoOwner(HWND owner) { m_hVideoOwner = owner; }
    void SetEventHandler(CDSGraphEventHandler* handler) { m_pEventHandler = handler; }

    // Makes the video window a child of the owner and places it in the owner's client
    // area, fitted to the native aspect and centred with keepAspect. False without an owner
    // window, a video window or basic video.
    bool PlaceVideoWindow(bool keepAspect);

    HWND m_hVideoOwner = nullptr;
    CDSGraphEventHandler* m_pEventHandler = nullptr;  // not owned
    CComRef<ICaptureGraphBuilder2> m_pBuilder;
    CComRef<IFilterGraph2> m_pGraph;
    CComRef<IMediaControl> m_pControl;
    CComRef<IMediaEventEx> m_pEvent;
    CComRef<IMediaSeeking> m_pSeeking;
    CComRef<IMediaFilter> m_pMediaFilter;
    CComRef<IVideoWindow> m_pVideoWindow;
    CComRef<IBasicAudio> m_pBasicAudio;
    CComRef<IBasicVideo> m_pBasicVideo;

protected:
    // Calls the handler, if any. False when the handler destroyed this object: the caller
    // must then return without touching any member.
    bool NotifyHandler(long eventCode, LONG_PTR param1, LONG_PTR param2);

private:
    struct CallFrame {
        bool destroyed;
        CallFrame* outer;
    };
    bool GetState(OAFilterState& state);

    // The handler calls in progress on this object, innermost first.
    CallFrame* m_pCallFrames = nullptr;
};
