// MKV multiplexer stand-in over kvlibav.dll: encoded video (MPEG-4 Part 2 or H.264 by FourCC)
// and encoded audio (MP3, MPEG Layer II, AAC) or PCM in, a Matroska byte stream out to a file
// writer. Sample times become block times; nothing is re-encoded.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "platform/wine/filters/LibavMuxFilter.h"
#include "platform/wine/filters/PlatformFilterIds.h"
#include "platform/dshow/StreamOutputPin.h"

// The libavcodec name of a stream the multiplexer carries ("mpeg4", "h264", "mp3", "mp2",
// "aac", "pcm_s16le"), or "" for one it refuses.
std::string MkvCodecOf(const CMediaType &mt);

class CMkvMuxer : public CLibavMuxFilter {
public:
    template <class T>
    friend CUnknown *WINAPI NewFilter(LPUNKNOWN pUnk, HRESULT *phr);

    HRESULT CheckInput(bool video, const CMediaType *pmt) override;

protected:
    std::string MuxerFormat() override { return "matroska"; }
    HRESULT PlanStream(CLibavMuxInputPin *pPin, LibavStreamPlan *plan) override;
    CBasePin *OutputPin() override { return m_pOutput; }
    HRESULT WriteOutput(ULONGLONG offset, const BYTE *data, ULONG len) override;
    bool CanWriteAfterStop() override { return m_pOutput->HasStream(); }

private:
    CMkvMuxer(LPUNKNOWN pUnk, HRESULT *phr);
    ~CMkvMuxer() override;

    CStreamOutputPin *m_pOutput;
};
