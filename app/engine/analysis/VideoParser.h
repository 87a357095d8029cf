// File analysis: renders a media file into a graph that already holds Vistrel and Sonquill,
// so the decoders DirectShow picks deliver into them, puts null renderers behind them, runs
// the graph until each has seen its first sample, and reads the formats they were connected
// with, the first sample times and the duration.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <mmreg.h>

#include <functional>

#include "app/engine/model/CnvParams.h"
#include "app/engine/graph/DSGraphBase.h"

class CVideoParser : public CDSGraphBase {
public:
    CVideoParser();
    ~CVideoParser() override;

    // S_OK when the analysis ran to its end, else the failing step's code (logged). The
    // results are the fields below, cleared first. A source whose graph tells no duration, or
    // sound shorter than one sample frame, fails with VFW_E_INVALID_FILE_FORMAT: nothing of
    // it could ever be converted.
    [[nodiscard]] HRESULT ParseVideoFile(const char* szFileName);

    // The results as a task's source description: fields of an absent stream keep what info
    // held; the duration is always taken.
    void FillMediaInfo(CnvMediaInfo& info) const;

    BOOL m_hasVideo = FALSE;
    BOOL m_hasAudio = FALSE;
    VIDEOINFOHEADER m_videoFormat;
    WAVEFORMATEX m_audioFormat;
    BYTE m_audioFormatSpare[2];  // the format field has room for 20 bytes
    REFERENCE_TIME m_videoStart = 0;
    REFERENCE_TIME m_audioStart = 0;
    REFERENCE_TIME m_duration = 0;
    // The source has a video stream that no filter delivered into Vistrel: its picture would
    // be lost, so the analysis says so rather than passing the source as audio only.
    BOOL m_videoRefused = FALSE;

private:
    void ClearResults();
};

// Asks get for the first sample time until it succeeds: at most 102 calls with a wait of
// 10 ms between two of them, during which this thread's messages are dispatched (the graph
// has no thread of its own). Returns the number of calls made.
int PollFirstSampleTime(const std::function<HRESULT(REFERENCE_TIME*)>& get, REFERENCE_TIME* time);

// The analysis's first-sample wait over a filter's IFirstSampleGate: ends once the filter's
// first sample has arrived (its event) or when the poll above would have given up, dispatching
// this thread's messages meanwhile, then asks get once. So a source whose first picture starts
// at 0, which the resizer's GetFirstSampleTime never reports, costs no more than its first
// picture. A filter without the gate is polled as above. True when the first sample arrived in
// time, or for a polled filter when get succeeded; time is written only by get.
bool AwaitFirstSampleTime(IUnknown* filter, const std::function<HRESULT(REFERENCE_TIME*)>& get, REFERENCE_TIME* time);
