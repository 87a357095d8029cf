// The decoder stand-ins' common half over kvlibav.dll: each input sample (elementary stream
// bytes, or whole packs or PES packets as a DVD navigator hands them out) goes to the decoder
// with its start time, and every picture or block of sound the decoder has ready is delivered
// by the derived filter. End of stream drains the decoder; a flush forgets what it holds.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <kvlibav/KvLibavDecoder.h>

#include <string>
#include <vector>

#include "platform/dshow/dshow_base.h"

class CLibavDecodeFilter : public CTransformFilter {
public:
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT Receive(IMediaSample *pSample) override;
    HRESULT EndOfStream() override;
    HRESULT EndFlush() override;

protected:
    // video: the PES stream a sample of whole packs is read for (else the sound's).
    CLibavDecodeFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, bool video);
    ~CLibavDecodeFilter() override;

    // The decoder for the connected input type; fills params (its strings and extradata stay
    // valid in members of the derived filter).
    virtual HRESULT DecoderParams(KvAvDecoderParams *params) = 0;
    // Delivers one decoded picture or block of sound.
    virtual HRESULT DeliverFrame(const KvAvFrame &frame) = 0;

    // The one output type's position: S_OK for 0 with the input connected, else the answer.
    HRESULT OutputPosition(int iPosition);
    // A delivery buffer with the discontinuity flag of the first sample after a start or flush.
    HRESULT GetOutputBuffer(IMediaSample **ppOut);

private:
    HRESULT OpenDecoder();
    void CloseDecoder();
    HRESULT DeliverReady();

    KvAvDecoder *m_decoder;
    std::vector<uint8_t> m_bytes;
    const bool m_video;
    bool m_discontinuity;
};
