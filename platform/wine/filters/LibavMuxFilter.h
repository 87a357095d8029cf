// CLibavMuxFilter: what the stand-ins over kvlibav.dll share (the MPEG encoder, the MP4 writer
// and the MKV multiplexer): two inputs, one for video and one for audio, each either encoded by a libav
// encoder (raw pictures and PCM) or handed over as packets (already encoded), one libav
// multiplexer, and the container's bytes passed to the subclass's sink at their file offsets.
//
// The streams are decided when the filter leaves Stopped: every connected input becomes one.
// Either input takes either kind (the one not taken by the other), so a graph builder that
// tries only the first free input connects them in any order.
// The file is finished once every such input has ended, or at Stop (a ranged conversion ends
// without end of stream). Both inputs deliver on threads of their own; one lock serialises
// everything that reaches the bridge.
// Beside pictures, sound is written only up to the pictures' end: the sound's thread may run
// far ahead of the pictures', and a stop must leave a file whose streams end together. What
// runs ahead is held (encoded) until the pictures catch up or end, and dropped at Stop.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <deque>
#include <string>
#include <vector>

#include <kvlibav/KvLibav.h>

#include "platform/dshow/dshow_base.h"
#include "platform/dshow/FilterHelpers.h"

class CLibavMuxFilter;

// How one input becomes a stream: encoded (encoder filled) or passed as packets (stream filled).
struct LibavStreamPlan {
    bool encode = false;
    KvAvEncoderParams encoder = {};
    KvAvStreamDesc stream = {};
    std::string codec;    // the strings the records point at
    std::string options;
    // Video of a constant-rate codec: frames the source's timing leaves empty repeat the
    // picture before them, so the stream keeps the encoder's rate.
    bool fillFrameGaps = false;
};

class CLibavMuxInputPin : public CBaseInputPin {
public:
    CLibavMuxInputPin(CLibavMuxFilter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName);

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    STDMETHODIMP Receive(IMediaSample *pSample) override;
    STDMETHODIMP EndOfStream() override;

    // The kind of the connected stream.
    bool IsVideo() { return *CurrentMediaType().Type() == MEDIATYPE_Video; }

    // Held while this input encodes: each input encodes on its own streaming thread, beside
    // the other. Taken before the filter's mux lock, inputs in pin order.
    CCritSec m_csEncode;
    // Streaming state: the encoder and the picture times under m_csEncode, the rest under the
    // filter's mux lock; opening and closing take both.
    KvAvEncoder *m_encoder = nullptr;
    int m_index = -1;          // stream index in the file; -1 when not part of it
    bool m_ended = false;
    LONGLONG m_lastPts = 0;    // video: frames of the encoder's rate, kept rising
    bool m_havePts = false;
    REFERENCE_TIME m_origin = 0;  // video: the time that is frame 0
    LONG m_frameRateNum = 0, m_frameRateDen = 0;
    bool m_fillFrameGaps = false;
    // Seconds of one unit of the packets' times: m_timeNum / m_timeDen (0: not known).
    LONG m_timeNum = 0, m_timeDen = 0;

private:
    CLibavMuxFilter *m_pMux;
};

class CLibavMuxFilter : public CBaseFilter {
public:
    int GetPinCount() override;
    // Pins 0 and 1 are the inputs, then the subclass's output if it has one.
    CBasePin *GetPin(int n) override;

    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;

    // Called by the inputs. The pin takes a kind the other input does not carry already.
    HRESULT CheckPinType(CLibavMuxInputPin *pPin, const CMediaType *pmt);
    virtual HRESULT CheckInput(bool video, const CMediaType *pmt) = 0;
    HRESULT OnSample(CLibavMuxInputPin *pPin, IMediaSample *pSample);
    HRESULT OnEndOfStream(CLibavMuxInputPin *pPin);

protected:
    CLibavMuxFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT *phr);
    ~CLibavMuxFilter() override;

    // The container ("mpeg", "mp4", ...) and its options ("key=value:...", may be empty).
    virtual std::string MuxerFormat() = 0;
    virtual std::string MuxerOptions() { return std::string(); }
    // How a connected input becomes a stream.
    virtual HRESULT PlanStream(CLibavMuxInputPin *pPin, LibavStreamPlan *plan) = 0;
    // The subclass's output pin, or null when it writes the file itself.
    virtual CBasePin *OutputPin() { return nullptr; }
    // Writes container bytes at an offset; whether that still works after Stop.
    virtual HRESULT WriteOutput(ULONGLONG offset, const BYTE *data, ULONG len) = 0;
    virtual bool CanWriteAfterStop() = 0;
    // The file is begun (before the first write) and finished (after the last one, with
    // whether that was at end of stream).
    virtual HRESULT OnFileBegin() { return S_OK; }
    virtual HRESULT OnFileEnd(bool endOfStream) { (void)endOfStream; return S_OK; }

    CLibavMuxInputPin *FirstInput() { return m_pInputs[0]; }
    // The input carrying the kind, or null.
    CLibavMuxInputPin *InputOf(bool video);

    CCritSec m_csFilter;

private:
    HRESULT BeginFile();
    HRESULT Finish(bool endOfStream);
    HRESULT WritePackets(CLibavMuxInputPin *pPin);
    // Writes a packet of the input, or holds it while it lies beyond the pictures' end.
    HRESULT WriteOrHold(CLibavMuxInputPin *pPin, const KvAvPacket &packet);
    // Writes the held sound the pictures have reached (all of it with `all`).
    HRESULT ReleaseSound(bool all);
    HRESULT DrainOutput();
    // Keeps the run's first failure for every later call and ends the graph with it.
    void NoteFailure(HRESULT hr);
    void CloseAll();

    struct HeldPacket {
        int index;
        KvAvPacket packet;  // data points into bytes
        std::vector<BYTE> bytes;
        REFERENCE_TIME time;
    };

    CCritSec m_csMux;
    CLibavMuxInputPin *m_pInputs[2];
    KvAvMuxer *m_muxer;
    bool m_active;    // streams open since the last Pause from Stopped
    bool m_finished;
    HRESULT m_failure;  // the first failed step of this run, reported to every later call
    // Under m_csMux: whether sound waits for the pictures, the end of the pictures passed on so
    // far (sent to the encoder or written) and the sound that lies beyond it.
    bool m_holdSound;
    REFERENCE_TIME m_picturesEnd;
    std::deque<HeldPacket> m_heldSound;
    size_t m_heldBytes;
};

// The bridge's step: the call's HRESULT unchanged, with the bridge's text in the log line.
HRESULT LibavStep(HRESULT hr, const char *where, const char *call);
#define KV_AV_HR(expr) LibavStep((expr), KV_HERE, #expr)

// A frame rate as a fraction: the NTSC rates (29.97, 23.976, 59.94) as n*1000/1001, others to
// a thousandth. False for a rate not above 0.
bool FrameRateFraction(double framesPerSecond, LONG *num, LONG *den);
// The rate of a picture type's AvgTimePerFrame, 25 when it gives none.
double FramesPerSecondOf(REFERENCE_TIME avgTimePerFrame);
// The format of a 16-bit PCM type (what the encoders take), or null.
const WAVEFORMATEX *Pcm16Format(const CMediaType &mt);
// The layout of an uncompressed RGB24 or RGB32 picture type, or -1.
int PictureLayoutOf(const CMediaType &mt);
// Text of every configuration call a stand-in took, in order: "slot(value,...) slot(...)".
class CCallRecord {
public:
    void Add(int slot, const std::string &values);
    HRESULT Copy(LPSTR text, ULONG size) const;

private:
    mutable CCritSec m_lock;
    std::string m_text;
};
