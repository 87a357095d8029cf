// MPEG encoder and multiplexer stand-in over kvlibav.dll: RGB pictures and 16-bit PCM in, an
// MPEG program stream out to a file writer. The preset chooses the kind of file (1 MPEG-1,
// 2 MPEG-2, 3 VCD, 5 DVD; 10 and 14 write an MPEG-1 stream too); VCD and DVD scale the picture
// to the disc's size and rate for the video standard and convert the sound to the disc's
// (VCD 44.1 kHz stereo, DVD 48 kHz). Outside VCD and DVD the format and bit-rate slots refine
// the choice; pictures are encoded at the size they come in, MPEG-1/2 video at the nearest
// rate of its table. Every settings call is recorded.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "platform/wine/filters/LibavMuxFilter.h"
#include "platform/wine/filters/PlatformFilterIds.h"
#include "platform/dshow/StreamOutputPin.h"

struct MpegEncoderSettings {
    LONG preset = 1;
    LONG videoStandard = 1;  // 3: PAL; anything else NTSC
    LONG videoFormat = 0;    // 0: the preset's
    LONG audioFormat = 0;
    LONG width = 0, height = 0;  // recorded; the picture comes at the size it is to have
    LONG videoBitrate = 0, videoRateMode = 0, videoMaxBitrate = 0;
    LONG audioBitrate = 0, audioRateMode = 0, audioMaxBitrate = 0;
    double frameRate = 0;    // 0: the input's
};

// The codecs and container a setting chooses (empty codec: not supported).
struct MpegOutputChoice {
    std::string muxer, muxerOptions;
    std::string videoCodec, videoOptions;
    LONG videoBitrate = 0;
    int gopSize = 0;
    LONG width = 0, height = 0;              // the disc's picture size; 0: the input's
    LONG frameRateNum = 0, frameRateDen = 0; // the disc's frame rate; 0: the input's
    std::string audioCodec;
    LONG audioBitrate = 0;
    DWORD audioSampleRate = 0;  // the disc's sound: rate and channels it is converted to; 0: kept
    WORD audioChannels = 0;
};
MpegOutputChoice ChooseMpegOutput(const MpegEncoderSettings &s);

class CMpegEncoder : public CLibavMuxFilter,
                     public IMpegEncoderModule,
                     public IMpegEncoderSettings,
                     public IKvCallRecord {
public:
    template <class T>
    friend CUnknown *WINAPI NewFilter(LPUNKNOWN pUnk, HRESULT *phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    HRESULT CheckInput(bool video, const CMediaType *pmt) override;

    // IMpegEncoderModule
    STDMETHODIMP Reserved3(void *) override { return E_NOTIMPL; }
    STDMETHODIMP GetSettings(IMpegEncoderSettings **settings) override;
    // IMpegEncoderSettings (Reserved3 is shared with the module interface)
    STDMETHODIMP Reserved4(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved5(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved6(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetAudioFormat(LONG format) override;
    STDMETHODIMP Reserved8(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetVideoFormat(LONG format) override;
    STDMETHODIMP Reserved10(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetPreset(LONG preset) override;
    STDMETHODIMP Reserved12(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetPresetStandard(LONG preset, LONG videoStandard) override;
    STDMETHODIMP Reserved14(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved15(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved16(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved17(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved18(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved19(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetWidth(LONG width) override;
    STDMETHODIMP Reserved21(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved22(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetHeight(LONG height) override;
    STDMETHODIMP SetVideoBitrate(LONG bitsPerSecond) override;
    STDMETHODIMP Reserved25(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved26(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved27(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetVideoRateMode(LONG mode) override;
    STDMETHODIMP Reserved29(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetVideoMaxBitrate(LONG bitsPerSecond) override;
    STDMETHODIMP Reserved31(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetAudioBitrate(LONG bitsPerSecond) override;
    STDMETHODIMP Reserved33(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetAudioRateMode(LONG mode) override;
    STDMETHODIMP Reserved35(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetAudioMaxBitrate(LONG bitsPerSecond) override;
    STDMETHODIMP Reserved37(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved38(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved39(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved40(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved41(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved42(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved43(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved44(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved45(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved46(void *) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved47(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetFrameRate(double framesPerSecond) override;
    // IKvCallRecord
    STDMETHODIMP GetCalls(LPSTR text, ULONG size) override { return m_record.Copy(text, size); }

protected:
    std::string MuxerFormat() override;
    std::string MuxerOptions() override;
    HRESULT PlanStream(CLibavMuxInputPin *pPin, LibavStreamPlan *plan) override;
    CBasePin *OutputPin() override { return m_pOutput; }
    HRESULT WriteOutput(ULONGLONG offset, const BYTE *data, ULONG len) override;
    bool CanWriteAfterStop() override { return m_pOutput->HasStream(); }

private:
    CMpegEncoder(LPUNKNOWN pUnk, HRESULT *phr);
    ~CMpegEncoder() override;

    CStreamOutputPin *m_pOutput;
    MpegEncoderSettings m_settings;
    CCallRecord m_record;
};
