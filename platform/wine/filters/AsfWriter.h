// ASF writer stand-in over kvlibav.dll. Named through IFileSinkFilter (before it joins a graph,
// as the chain does) and configured with a Windows Media profile: one input per profile stream
// (at most one video and one audio), none before. Inputs take RGB24/RGB32 pictures and 16-bit
// PCM with the profile's channel count; the filter encodes and writes the ASF file itself.
//
// What is written: video at the profile's picture size, frame time, bit rate and key-frame
// spacing; audio at the input's rate with the profile's channels and bit rate. "WMV1" is
// written as WMV1 and "WMV2" as WMV2; "WMV3" (WMV9), for which no encoder exists here, as WMV2.
// Tag 0x160 is written as WMA v1, 0x161 as WMA v2, 0x162 (WMA 9) as WMA v2. The FourCC and tag
// the profile asked for are recorded (IKvCallRecord: "7(<FourCC>,<tag>)").
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wmsdkidl.h>

#include <string>

#include "platform/wine/filters/LibavFileMuxFilter.h"
#include "platform/wine/filters/PlatformFilterIds.h"
#include "base/ComRef.h"

// One stream of the configured profile.
struct AsfProfileStream {
    bool present = false;
    DWORD code = 0;          // video: FourCC; audio: WAVE format tag
    std::string codec;       // the libavcodec encoder written
    DWORD bitrate = 0;       // bit/s
    LONG width = 0, height = 0;
    REFERENCE_TIME frameTime = 0;
    LONGLONG keyFrameSpacing = 0;  // 100-ns units; 0 for the encoder's default
    WORD channels = 0;
};

class CAsfWriter : public CLibavFileMuxFilter, public IConfigAsfWriter, public IKvCallRecord {
public:
    template <class T>
    friend CUnknown *WINAPI NewFilter(LPUNKNOWN pUnk, HRESULT *phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    // Only the inputs the profile made.
    int GetPinCount() override;
    CBasePin *GetPin(int n) override;

    HRESULT CheckInput(bool video, const CMediaType *pmt) override;

    // IConfigAsfWriter: configuration by a profile object only.
    STDMETHODIMP ConfigureFilterUsingProfileId(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentProfileId(DWORD *) override { return E_NOTIMPL; }
    STDMETHODIMP ConfigureFilterUsingProfileGuid(REFGUID) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentProfileGuid(GUID *) override { return E_NOTIMPL; }
    STDMETHODIMP ConfigureFilterUsingProfile(IWMProfile *profile) override;
    STDMETHODIMP GetCurrentProfile(IWMProfile **profile) override;
    STDMETHODIMP SetIndexMode(BOOL indexFile) override;
    STDMETHODIMP GetIndexMode(BOOL *indexFile) override;
    // IKvCallRecord
    STDMETHODIMP GetCalls(LPSTR text, ULONG size) override { return m_record.Copy(text, size); }

protected:
    std::string MuxerFormat() override { return "asf"; }
    HRESULT PlanStream(CLibavMuxInputPin *pPin, LibavStreamPlan *plan) override;

private:
    CAsfWriter(LPUNKNOWN pUnk, HRESULT *phr);
    ~CAsfWriter() override;

    CComRef<IWMProfile> m_pProfile;  // null before configuration
    int m_streamCount;
    AsfProfileStream m_video, m_audio;
    BOOL m_indexFile;
    CCallRecord m_record;
};

// Reads the streams of a profile; E_INVALIDARG for a profile without streams, with more than
// one of a kind or a stream of another kind, VFW_E_UNSUPPORTED_VIDEO/AUDIO for a codec that
// cannot be written.
HRESULT ReadAsfProfile(IWMProfile *profile, AsfProfileStream *video, AsfProfileStream *audio, int *count);
