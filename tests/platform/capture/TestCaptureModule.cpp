// kvtestcapture.ax: capture hardware for the engine's capture paths, registered in the video
// and audio input device categories only while a test asks for them (see TestCaptureDevices.h).
// The video device delivers the moving RGB24 test pattern through its crossbars (and answers
// IAMTVTuner when the layout says so); the audio device delivers a tone and treats its input
// pins as mixer lines. Both follow the layout given last, and record every call made on them.
#include <windows.h>
#include <dshow.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/dshow/dshow_base.h"
#include "tests/platform/capture/CapturePin.h"
#include "tests/platform/capture/CaptureRecord.h"
#include "tests/platform/capture/TestCrossbar.h"
#include "tests/platform/dshow/DShowTestKit.h"
#include "tests/support/MediaPattern.h"

using namespace kvcapture;

namespace {

// Derives each frame's picture and times from its index alone, using a private copy of the layout
// so that a later SetLayout does not change a pin already made.
class CVideoCapturePin : public CCapturePin {
public:
    // The base is constructed before m_layout, so the media type has to come from the parameter l,
    // and FrameTime is static for the same reason.
    CVideoCapturePin(CBaseFilter *filter, CCritSec *lock, const KvCaptureLayout &l)
        : CCapturePin(filter, lock,
                      kvtest::MakeVideoInfoType(MEDIASUBTYPE_RGB24, l.width, l.height, 24, FrameTime(l)), "video.capture"),
          m_layout(l)
    {
    }

    static REFERENCE_TIME FrameTime(const KvCaptureLayout &l)
    {
        // In units of 100 ns: 25 frames per second gives 400000, and 30 gives 333333 because the
        // division truncates. A rate of 0 or less counts as 25, which also avoids dividing by
        // zero.
        return 10000000 / (l.framesPerSecond > 0 ? l.framesPerSecond : 25);
    }

protected:
    bool FillBuffer(LONG n, IMediaSample *sample, REFERENCE_TIME &start, REFERENCE_TIME &stop) override
    {
        // With videoFrames at 50, frames 0 to 49 are filled and n = 50 ends the stream.
        if (n >= m_layout.videoFrames)
            return false;
        const std::vector<uint8_t> frame = kvtest::MakeBgr24Frame(n, m_layout.width, m_layout.height);
        BYTE *data = nullptr;
        // Returning false here ends the loop in CCapturePin::Deliver just as a met quota does.
        if (FAILED(sample->GetPointer(&data)) || sample->GetSize() < LONG(frame.size()))
            return false;
        memcpy(data, frame.data(), frame.size());
        sample->SetActualDataLength(LONG(frame.size()));
        // Each stop equals the next start, so the stamps leave no gaps: at 25 frames per second,
        // frame 3 runs from 1200000 to 1600000.
        start = n * FrameTime(m_layout);
        stop = start + FrameTime(m_layout);
        return true;
    }
    void CountDelivered() override { AddDeliveredVideoFrame(); }
    // A 24-bit row of 320 pixels takes 960 bytes, so 240 rows need 230400.
    LONG BufferSize() const override { return kvtest::DibStride(m_layout.width, 24) * m_layout.height; }

private:
    KvCaptureLayout m_layout;
};

// What both devices share: a live source's state answers and the record of Run and Stop.
class CTestCaptureFilter : public CBaseFilter {
public:
    // CBaseFilter gets the address of m_csFilter before that member is constructed, which works
    // because it only stores the pointer. recordName is also kept as a pointer, so it must outlive
    // the filter; the subclasses pass literals.
    CTestCaptureFilter(LPCTSTR objectName, LPUNKNOWN pUnk, const CLSID &clsid, const char *recordName)
        : CBaseFilter(objectName, pUnk, &m_csFilter, clsid), m_recordName(recordName)
    {
        Record("%s.Create", recordName);
    }

    STDMETHODIMP GetState(DWORD ms, FILTER_STATE *state) override
    {
        const HRESULT hr = CBaseFilter::GetState(ms, state);
        // A live source has nothing to cue while paused.
        return SUCCEEDED(hr) && *state == State_Paused ? VFW_S_CANT_CUE : hr;
    }
    STDMETHODIMP Run(REFERENCE_TIME start) override
    {
        Record("%s.Run", m_recordName);
        return CBaseFilter::Run(start);
    }
    STDMETHODIMP Stop() override
    {
        Record("%s.Stop", m_recordName);
        return CBaseFilter::Stop();
    }

protected:
    CCritSec m_csFilter;
    const char *m_recordName;
};

// Builds its pins and crossbars once, from the layout current at creation. The links run from
// crossbar 1, if present, through crossbar 0 to the analog input, which is what an upstream search
// from this filter follows.
class CTestVideoCapture : public CTestCaptureFilter, public IAMTVTuner {
public:
    static CUnknown *WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT *phr)
    {
        CUnknown *p = new (std::nothrow) CTestVideoCapture(pUnk);
        // The class factory may pass a null phr, so it is tested before the error is stored.
        if (!p && phr)
            *phr = E_OUTOFMEMORY;
        return p;
    }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override
    {
        if (riid == IID_IAMTVTuner || riid == IID_IAMTuner) {
            // Recorded even when the layout has no tuner, so a test can see that one was asked
            // for. Both interface ids leave the same text. Without a tuner the query falls through
            // to the base class.
            Record("video.QueryInterface(IAMTVTuner)");
            if (m_layout.tuner)
                return GetInterface(static_cast<IAMTVTuner *>(this), ppv);
        }
        return CTestCaptureFilter::NonDelegatingQueryInterface(riid, ppv);
    }

    // The analog input exists only when there is at least one crossbar; otherwise GetPin(1)
    // returns null from the empty pointer, in step with a count of 1.
    int GetPinCount() override { return m_pAnalog ? 2 : 1; }
    CBasePin *GetPin(int n) override
    {
        if (n == 0)
            return m_pCapture.get();
        return n == 1 ? m_pAnalog.get() : nullptr;
    }

    // IAMTuner / IAMTVTuner: a tuner on channel 4, recorded.
    STDMETHODIMP put_Channel(LONG channel, LONG, LONG) override
    {
        // Only the channel is kept. The two subchannel arguments are ignored, and get_Channel
        // reports both as 0.
        Record("tuner.put_Channel(%ld)", long(channel));
        m_channel = channel;
        return S_OK;
    }
    STDMETHODIMP get_Channel(LONG *channel, LONG *video, LONG *audio) override
    {
        Record("tuner.get_Channel");
        if (!channel || !video || !audio)
            return E_POINTER;
        *channel = m_channel;
        *video = *audio = 0;
        return S_OK;
    }
    // Unlike put_Channel and get_Channel, this leaves no line in the call record.
    STDMETHODIMP ChannelMinMax(LONG *min, LONG *max) override
    {
        if (!min || !max)
            return E_POINTER;
        *min = 1;
        *max = 99;
        return S_OK;
    }
    // From here to the private section the methods only complete the interface: they answer
    // E_NOTIMPL and record nothing.
    STDMETHODIMP put_CountryCode(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_CountryCode(LONG *) override { return E_NOTIMPL; }
    STDMETHODIMP put_TuningSpace(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_TuningSpace(LONG *) override { return E_NOTIMPL; }
    STDMETHODIMP Logon(HANDLE) override { return E_NOTIMPL; }
    STDMETHODIMP Logout() override { return E_NOTIMPL; }
    STDMETHODIMP SignalPresent(LONG *) override { return E_NOTIMPL; }
    STDMETHODIMP put_Mode(AMTunerModeType) override { return E_NOTIMPL; }
    STDMETHODIMP get_Mode(AMTunerModeType *) override { return E_NOTIMPL; }
    STDMETHODIMP GetAvailableModes(LONG *) override { return E_NOTIMPL; }
    STDMETHODIMP RegisterNotificationCallBack(IAMTunerNotification *, LONG) override { return E_NOTIMPL; }
    STDMETHODIMP UnRegisterNotificationCallBack(IAMTunerNotification *) override { return E_NOTIMPL; }
    STDMETHODIMP get_AvailableTVFormats(LONG *) override { return E_NOTIMPL; }
    STDMETHODIMP get_TVFormat(LONG *) override { return E_NOTIMPL; }
    STDMETHODIMP AutoTune(LONG, LONG *) override { return E_NOTIMPL; }
    STDMETHODIMP StoreAutoTune() override { return E_NOTIMPL; }
    STDMETHODIMP get_NumInputConnections(LONG *) override { return E_NOTIMPL; }
    STDMETHODIMP put_InputType(LONG, TunerInputType) override { return E_NOTIMPL; }
    STDMETHODIMP get_InputType(LONG, TunerInputType *) override { return E_NOTIMPL; }
    STDMETHODIMP put_ConnectInput(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_ConnectInput(LONG *) override { return E_NOTIMPL; }
    STDMETHODIMP get_VideoFrequency(LONG *) override { return E_NOTIMPL; }
    STDMETHODIMP get_AudioFrequency(LONG *) override { return E_NOTIMPL; }

private:
    explicit CTestVideoCapture(LPUNKNOWN pUnk)
        : CTestCaptureFilter(NAME("Test video capture"), pUnk, CLSID_KvTestVideoCapture, "video"), m_layout(Layout())
    {
        m_pCapture.reset(new CVideoCapturePin(this, &m_csFilter, m_layout));
        // Clamped to the two elements of the crossbars array, so a count of 5 builds 2 and a
        // negative one builds none.
        const int count = m_layout.crossbarCount < 0 ? 0 : (m_layout.crossbarCount > 2 ? 2 : m_layout.crossbarCount);
        if (count == 0)
            return;
        m_pAnalog.reset(new CAnalogPin(this, &m_csFilter, L"Analog Video In", PINDIR_INPUT, PIN_CATEGORY_ANALOGVIDEOIN,
                                       "video.analog"));
        // All crossbars are created before any wiring, because the links below need both ends to
        // exist.
        for (int i = 0; i < count; ++i)
            m_crossbars.push_back(CTestCrossbar::Create(i, m_layout.crossbars[i]));
        Wire(m_crossbars[0]->Output(0), m_pAnalog.get());
        if (count == 2) {
            const int feed = m_layout.feedInput;
            // An index outside crossbar 0's video inputs makes no link, which leaves crossbar 1
            // created but feeding nothing.
            if (feed >= 0 && feed < m_layout.crossbars[0].inputCount)
                Wire(m_crossbars[1]->Output(0), m_crossbars[0]->Input(feed));
            const int cycle = m_layout.cycleInput;
            // This link closes a loop: going upstream from crossbar 0 leads to crossbar 1 and from
            // there back to crossbar 0. The default of -1 fails the range test and leaves it out.
            if (cycle >= 0 && cycle < m_layout.crossbars[1].inputCount)
                Wire(m_crossbars[0]->Output(2), m_crossbars[1]->Input(cycle));
        }
    }

    ~CTestVideoCapture() override
    {
        // Wire links both ends, and the cycle layout links them in a loop, so the links are cut
        // explicitly here rather than left to the members' destructors. The analog pin goes first,
        // while crossbar 0 is still held.
        if (m_pAnalog)
            m_pAnalog->Wire(nullptr);
        for (CTestCrossbar *crossbar : m_crossbars) {
            crossbar->Unwire();
            crossbar->Release();
        }
    }

    // Each end is told about the other, so the link can be followed upstream as well as
    // downstream.
    static void Wire(CAnalogPin *out, CAnalogPin *in)
    {
        out->Wire(static_cast<IPin *>(in));
        in->Wire(static_cast<IPin *>(out));
    }

    KvCaptureLayout m_layout;
    std::unique_ptr<CVideoCapturePin> m_pCapture;
    std::unique_ptr<CAnalogPin> m_pAnalog;
    // Raw pointers, each standing for a reference that the destructor gives up with Release; they
    // are not deleted like the pins above.
    std::vector<CTestCrossbar *> m_crossbars;
    LONG m_channel = 4;
};

// 16-bit stereo at 44.1 kHz, 100 ms a buffer.
constexpr LONG kAudioBufferMs = 100;

// The one source for the tone's format: the media type, the samples and the buffer size are all
// computed from it, so they stay in agreement.
kvtest::PcmFormat ToneFormat()
{
    return kvtest::PcmFormat{44100, 2, 16};
}

CMediaType ToneType()
{
    const kvtest::PcmFormat f = ToneFormat();
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    WAVEFORMATEX wf = {};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = WORD(f.channels);
    wf.nSamplesPerSec = DWORD(f.sampleRate);
    wf.wBitsPerSample = WORD(f.bitsPerSample);
    wf.nBlockAlign = WORD(f.BlockAlign());
    wf.nAvgBytesPerSec = DWORD(f.BytesPerSecond());
    // SetFormat copies the block, so the local wf may go out of scope.
    mt.SetFormat(reinterpret_cast<BYTE *>(&wf), sizeof wf);
    mt.SetSampleSize(wf.nBlockAlign);
    return mt;
}

// Delivers the tone in fixed 100 ms buffers, each computed from its index. Only the duration is
// taken from the layout; the sample format is fixed.
class CAudioCapturePin : public CCapturePin {
public:
    CAudioCapturePin(CBaseFilter *filter, CCritSec *lock, LONG audioMs)
        : CCapturePin(filter, lock, ToneType(), "audio.capture"), m_audioMs(audioMs)
    {
    }

protected:
    bool FillBuffer(LONG n, IMediaSample *sample, REFERENCE_TIME &start, REFERENCE_TIME &stop) override
    {
        // The test looks at where a buffer starts, so the duration is rounded up to whole buffers:
        // 2000 ms gives 20, and 250 ms gives 3, starting at 0, 100 and 200.
        if (n * kAudioBufferMs >= m_audioMs)
            return false;
        const kvtest::PcmFormat f = ToneFormat();
        const uint64_t frames = uint64_t(f.sampleRate) * kAudioBufferMs / 1000;
        std::vector<uint8_t> pcm;
        // The start position counts from the beginning of the stream, which carries the tone on
        // across buffers. Each holds 4410 frames, so buffer 3 starts at 13230, where buffer 2
        // ended.
        kvtest::AppendPcm(f, uint64_t(n) * frames, frames, pcm);
        BYTE *data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || sample->GetSize() < LONG(pcm.size()))
            return false;
        memcpy(data, pcm.data(), pcm.size());
        sample->SetActualDataLength(LONG(pcm.size()));
        // Widened before multiplying: one buffer spans 1000000 units of 100 ns, and a 32-bit
        // product would overflow from n = 2148. Buffer 3 runs from 3000000 to 4000000.
        start = REFERENCE_TIME(n) * kAudioBufferMs * 10000;
        stop = start + kAudioBufferMs * 10000;
        return true;
    }
    // Counts a full buffer per accepted sample, so the total moves in steps of 100 ms.
    void CountDelivered() override { AddDeliveredAudioMs(kAudioBufferMs); }
    // At 176400 bytes per second this is 17640, the same as 4410 frames of 4 bytes in FillBuffer.
    LONG BufferSize() const override { return ToneFormat().BytesPerSecond() * kAudioBufferMs / 1000; }

private:
    LONG m_audioMs;
};

// Presents one output pin and a row of mixer lines as input pins, all fixed at creation from the
// layout of that moment.
class CTestAudioCapture : public CTestCaptureFilter {
public:
    static CUnknown *WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT *phr)
    {
        CUnknown *p = new (std::nothrow) CTestAudioCapture(pUnk);
        if (!p && phr)
            *phr = E_OUTOFMEMORY;
        return p;
    }

    int GetPinCount() override { return 1 + static_cast<int>(m_lines.size()); }
    CBasePin *GetPin(int n) override
    {
        if (n == 0)
            return m_pCapture.get();
        // Pin 0 is the output, so line i is pin i + 1: pin 1 returns m_lines[0]. Numbers outside
        // the range give null.
        return n > 0 && n <= int(m_lines.size()) ? m_lines[n - 1].get() : nullptr;
    }

private:
    explicit CTestAudioCapture(LPUNKNOWN pUnk)
        : CTestCaptureFilter(NAME("Test audio capture"), pUnk, CLSID_KvTestAudioCapture, "audio")
    {
        // Read once, so that all the pins follow the same layout even if another is set meanwhile.
        const KvCaptureLayout l = Layout();
        m_pCapture.reset(new CAudioCapturePin(this, &m_csFilter, l.audioMs));
        // Clamped to the size of the name and level arrays that the loop indexes.
        const int lines = l.mixerLines < 0 ? 0 : (l.mixerLines > kKvMaxMixerLines ? kKvMaxMixerLines : l.mixerLines);
        // A lineWithoutMixer or enabledLine of -1 matches no i, so then each line has its mixer
        // and none starts enabled.
        for (int i = 0; i < lines; ++i)
            m_lines.emplace_back(new CMixerLinePin(this, &m_csFilter, l.mixerNames[i], i, i != l.lineWithoutMixer,
                                                   l.mixLevels[i], i == l.enabledLine));
    }

    std::unique_ptr<CAudioCapturePin> m_pCapture;
    std::vector<std::unique_ptr<CMixerLinePin>> m_lines;
};

}  // namespace

// Null restores the default layout. Devices that already exist keep the one they were created
// with.
extern "C" __declspec(dllexport) HRESULT WINAPI KvSetCaptureLayout(const KvCaptureLayout *layout)
{
    SetLayout(layout ? *layout : DefaultLayout());
    return S_OK;
}

extern "C" __declspec(dllexport) int WINAPI KvReadCaptureCalls(char *buffer, int size)
{
    // Taken as one copy, so the size and the bytes below describe the same text even while devices
    // go on recording.
    const std::string calls = Calls();
    // Includes the terminator, so an empty record needs 1. The size is returned in either case,
    // but a buffer that is too small receives nothing.
    const int needed = int(calls.size()) + 1;
    if (buffer && size >= needed)
        memcpy(buffer, calls.c_str(), size_t(needed));
    return needed;
}

extern "C" __declspec(dllexport) void WINAPI KvClearCaptureCalls()
{
    ClearCalls();
    // The counts are reset together with the record, so both cover the same stretch of a test.
    ResetDelivered();
}

extern "C" __declspec(dllexport) void WINAPI KvReadCaptureDelivered(KvCaptureDelivered *delivered)
{
    if (delivered)
        *delivered = Delivered();
}

// No setup records: the test puts the devices into the input device categories itself.
CFactoryTemplate g_Templates[] = {
    {L"Test video capture", &CLSID_KvTestVideoCapture, CTestVideoCapture::CreateInstance, nullptr, nullptr},
    {L"Test audio capture", &CLSID_KvTestAudioCapture, CTestAudioCapture::CreateInstance, nullptr, nullptr},
};
// The base classes find the class table through these two global names, both to create objects and
// to register them, so the names must stay.
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

// The base classes' entry point keeps the module handle, which registration later uses to find the
// file's path.
BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID pv) { return DllEntryPoint(h, reason, pv); }

// As the templates carry no setup records, this registers the COM classes but puts nothing into a
// device category.
STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
