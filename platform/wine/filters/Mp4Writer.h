// MP4 writer stand-in over kvlibav.dll: RGB pictures and 16-bit PCM in, encoded and written by
// the filter itself into the file named through IFileSinkFilter (no output pin). The container
// follows the file's extension (.3gp, .3g2, .m4a, else .mp4); the configuration chooses the
// codings: video 0 H.263, 1 H.264, 2 MPEG-4 Part 2 (the default); audio 0 AMR-NB (8000 Hz mono
// only), 1 AAC (the default). Every configuration call is recorded.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>

#include "platform/wine/filters/LibavFileMuxFilter.h"
#include "platform/wine/filters/PlatformFilterIds.h"

// The container libavformat writes for a file name: "3gp", "3g2", "ipod" (.m4a) or "mp4".
std::string Mp4ContainerOf(const std::wstring &fileName);

class CMp4Writer : public CLibavFileMuxFilter, public IMp4MuxerConfig, public IKvCallRecord {
public:
    template <class T>
    friend CUnknown *WINAPI NewFilter(LPUNKNOWN pUnk, HRESULT *phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    HRESULT CheckInput(bool video, const CMediaType *pmt) override;

    // IMp4MuxerConfig
    STDMETHODIMP Reserved3(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetVideoCoding(LONG coding) override;
    STDMETHODIMP Reserved5(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetVideoBitrate(LONG bitsPerSecond) override;
    STDMETHODIMP Reserved7(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetAudioCoding(LONG coding) override;
    STDMETHODIMP Reserved9(void *) override { return E_NOTIMPL; }
    STDMETHODIMP SetAudioBitrate(LONG bitsPerSecond) override;
    // IKvCallRecord
    STDMETHODIMP GetCalls(LPSTR text, ULONG size) override { return m_record.Copy(text, size); }

protected:
    std::string MuxerFormat() override;
    HRESULT PlanStream(CLibavMuxInputPin *pPin, LibavStreamPlan *plan) override;

private:
    CMp4Writer(LPUNKNOWN pUnk, HRESULT *phr);

    LONG m_videoCoding, m_videoBitrate, m_audioCoding, m_audioBitrate;
    CCallRecord m_record;
};
