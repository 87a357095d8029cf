// CMpegPsSplitter: an MPEG-2 program stream splitter pulling from an IAsyncReader. Hands out
// MPEG-1/2 video, MPEG audio and AC-3 as PES payloads, timed from the packets' time stamps
// rebased to the first one, so a stream that starts above 0 starts at 0 and its length counts
// every picture. Files it cannot read are refused at connection.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>

#include "platform/wine/filters/MpegPes.h"
#include "platform/wine/filters/PullSplitter.h"

// {5C3F1F0A-8E2B-4D55-A4C1-3B9E7D6A2F18}
static const GUID CLSID_KvMpegPsSplitter = {0x5c3f1f0a, 0x8e2b, 0x4d55, {0xa4, 0xc1, 0x3b, 0x9e, 0x7d, 0x6a, 0x2f, 0x18}};

class CMpegPsSplitter : public CPullSplitter {
public:
    template <class T>
    friend CUnknown *WINAPI NewFilter(LPUNKNOWN pUnk, HRESULT *phr);

    bool AcceptsSubtype(const GUID &subtype) const override;

protected:
    CMpegPsSplitter(LPUNKNOWN pUnk, HRESULT *phr);
    HRESULT MakePins(IAsyncReader *pReader, std::vector<std::unique_ptr<CPullStreamPin>> *pins) override;
};

class CMpegPsStreamPin : public CPullStreamPin {
public:
    // The output type of a stream from its first bytes and the length (100 ns) of the media
    // one PES payload byte holds (sound at a constant rate; 0 for video); false with *why set
    // when its header cannot be read.
    static bool MediaTypeOf(const kv::MpegPsStream &stream, CMediaType *pmt, REFERENCE_TIME *frameTime,
                            double *byteTime, std::string *why);

    CMpegPsStreamPin(CPullSplitter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName,
                     const kv::MpegPsStream &stream, const CMediaType &mt, IAsyncReader *pReader, int64_t basePts,
                     REFERENCE_TIME frameTime, double byteTime);

    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
    REFERENCE_TIME Duration() const override;

protected:
    HRESULT Push() override;

private:
    kv::MpegPsStream m_stream;
    int64_t m_basePts;              // 90 kHz: the file's first time stamp, time 0 of every stream
    REFERENCE_TIME m_frameTime;     // video: one picture
    double m_byteTime;              // sound: media time of one payload byte
};
