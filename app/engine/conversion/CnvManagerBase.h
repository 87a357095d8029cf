// What every conversion manager shares: completing a built graph for a preview (renderers)
// or for a conversion (the output chain of the file type), removing the filters left
// unconnected, progress, stop with notification and close. The shell drives a prepared task
// only through the virtual operations below, in this slot order.
//
// The output chains are not members: each is an entry of the chain table over the context
// this manager lends them (OutputChain.h).
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>

#include "base/ComRef.h"
#include "app/engine/graph/DSGraphBase.h"
#include "app/engine/analysis/VideoCnvInfo.h"

struct FilterRanges;
struct OutputChainContext;
struct IIPPVideoResizeConfig;
class CCnvTask;
class ICnvPrepareHost;

// The code of a conversion that ended without a single sample delivered ("Reached the end of
// the file."): the source ended before anything of it could be converted.
constexpr HRESULT kNothingDelivered = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);

class CCnvManagerBase : public CDSGraphBase, public CVideoCnvInfo {
public:
    CCnvManagerBase();
    ~CCnvManagerBase() override;

    // IMediaControl::Run, or S_FALSE without a graph.
    [[nodiscard]] virtual HRESULT Run();
    // 0..100 of the task's range passed; 100 once the position reaches the range's end.
    virtual int GetProgressPercent();
    // Stops the graph. With notify it is the user's stop: the own filters' streams first end
    // behind what they have passed on and the graph completes (EndDeliveryBeforeStop), so the
    // file holds everything converted so far, finished by its multiplexer; then the handler
    // gets EC_USERABORT (2, 0, 0) at once. The output is kept when anything reached it;
    // otherwise the handler gets EC_ERRORABORT with kNothingDelivered and the file goes.
    virtual void Stop(bool notify);
    // The user's cancel, and the end of a conversion that failed to start: the graph stops at
    // once, the handler gets EC_USERABORT, and Close removes the file this conversion created.
    void Cancel();
    // Tears the graph down and forgets the handler. An output file this conversion created is
    // removed unless the conversion ended well (see the output's fate below).
    virtual void Close();
    // "hh:mm:ss / hh:mm:ss" of position and duration.
    virtual std::string& GetProgressText(std::string& text);
    // DVD playback control; nothing here.
    virtual void OnDvdEvent(long eventCode, LONG_PTR param1, LONG_PTR param2);

    // Each kind's own preparation of a task (CnvTaskPrepare.cpp): the conversion graph built
    // and ready to Run, the task's destination updated to the name claimed; S_FALSE when the
    // user turned down a choice the host asked for. E_NOTIMPL here.
    [[nodiscard]] virtual HRESULT PrepareTask(CCnvTask& task, ICnvPrepareHost& host);
    // The preview graph of the output settings dialog; a refused choice fails with
    // ERROR_CANCELLED. E_NOTIMPL here.
    [[nodiscard]] virtual HRESULT PrepareTaskPreview(CCnvTask& task, ICnvPrepareHost& host);
    // The title being converted and the disc's title count; false for a source without titles.
    virtual bool GetTitleNumbers(LONG& title, LONG& count) const;
    // The configuration interface of "Vistrel" in the graph, null when it is not there.
    CComRef<IIPPVideoResizeConfig> GetResizerConfig() const;

    // The event pump of the base, except that a range's end is reported only once every
    // stream has reached it (see ArmRangeEnd), and that the end of a conversion that
    // delivered nothing is reported as EC_ERRORABORT (see JudgeGraphEnd).
    void OnGraphNotify() override;

    [[nodiscard]] HRESULT FinishPreviewGraph(IPin* videoPin, IPin* audioPin, bool useNullRenderers);
    [[nodiscard]] HRESULT FinishCnvGraph(IPin* videoPin, IPin* audioPin);
    static void RemoveUnconnectedFilters(IFilterGraph* graph);
    // A filter with input pins none of which is connected, or output pins none of which is.
    static bool IsFilterUnconnected(IBaseFilter* filter);

    // What the output chains work with: this manager's graph, builder, parameters, source
    // description, destination and compressor lists, the shell's compressor pages, and the
    // output's fate noted when the chain names the file. Valid while the manager lives.
    OutputChainContext ChainContext();

    // The destination a conversion may write: the path itself, or with the option Overwrite
    // off and a file already there, the first free "(n)" name beside it.
    static std::string ClaimOutputPath(const std::string& path);

protected:
    // With ranges set, each own filter ends its stream at its range's stop and raises
    // EC_USERABORT; the first of them would end the task while the other stream is still on
    // its way (the audio, cheap to convert, usually gets there first). So the aborts are held
    // until the graph completes, which it does once every stream has ended and its renderer
    // has written it, and that completion is reported as the range's end (EC_USERABORT).
    void ArmRangeEnd(bool armed) { m_bRangeArmed = armed; }
    // The delivery flag of "Vistrel" and "Sonquill" and, with ranges, their ranges; the range's
    // end is armed when a range was given (OwnFilterSettings.cpp).
    void SetOwnFilterDelivery(bool enable, const FilterRanges* ranges);

    // The output's fate (CnvOutputFate.cpp). The file-name step notes whether the destination
    // is new, i.e. this conversion creates it. The graph's end events settle the fate: the
    // end of a conversion whose own filters delivered no sample becomes EC_ERRORABORT with
    // kNothingDelivered, an EC_ERRORABORT fails it, any other end keeps the file; a stop with
    // notification cancels it. After the graph is gone an output this conversion created is
    // removed unless it was kept. A file that was there before is never removed.
    void NoteOutputFile();
    void JudgeGraphEnd(long& code, LONG_PTR& param1, LONG_PTR& param2);
    void CancelOutput();
    void DiscardUnfinishedOutput();
    // The user's stop, before the graph stops: while a conversion runs and has delivered
    // something, both own filters end their streams at once and the graph's completion is
    // awaited (at most a few seconds; events taken meanwhile are this end's). An error the
    // graph reports meanwhile is kept for the stop's notification. Once per run.
    void EndDeliveryBeforeStop();
    // Before a run: where both own filters are in the graph, the sound is held to a second
    // ahead of the pictures passed on, so a stop ends both near one time.
    void PaceSoundBehindPictures();

private:
    bool m_bRangeArmed = false;    // EC_USERABORT from the graph is a filter's range end
    bool m_bRangeEndHeld = false;  // a filter has ended its stream at its range's stop
    enum class OutputFate { None, Pending, Kept, Failed };
    OutputFate m_outputFate = OutputFate::None;
    std::string m_createdOutput;  // the destination when this conversion creates it, else empty
    bool m_bDeliveryEnded = false;  // EndDeliveryBeforeStop ran since the last Run
    HRESULT m_hrStopError = S_OK;   // the graph's error while the stop waited for its completion
};
