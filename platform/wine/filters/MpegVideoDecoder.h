// MPEG-2 video decoder stand-in over kvlibav.dll: MPEG-1 and MPEG-2 video in (elementary
// stream, or packs as a DVD navigator hands them out), RGB24 bottom-up out at the sequence's
// size, each picture timed from the stream's time stamps.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <vector>

#include "platform/dshow/FilterHelpers.h"
#include "platform/wine/filters/LibavDecodeFilter.h"

// {83E15854-DF2E-4476-A2A0-A6D2484F6B52}
static const GUID CLSID_KvMpeg2VideoDecoder = {0x83e15854, 0xdf2e, 0x4476, {0xa2, 0xa0, 0xa6, 0xd2, 0x48, 0x4f, 0x6b, 0x52}};

// What a video input type gives: its codec ("mpeg1video"/"mpeg2video"), picture size, frame
// time and the sequence header it carries. False for a type the decoder does not take.
struct MpegVideoInput {
    const char *codec = nullptr;
    LONG width = 0, height = 0;
    REFERENCE_TIME frameTime = 0;
    std::vector<BYTE> sequenceHeader;
};
bool ReadMpegVideoInput(const CMediaType &mt, MpegVideoInput *input);

class CMpegVideoDecoder : public CLibavDecodeFilter {
public:
    template <class T>
    friend CUnknown *WINAPI NewFilter(LPUNKNOWN pUnk, HRESULT *phr);

    HRESULT CheckInputType(const CMediaType *mtIn) override;
    HRESULT CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;

protected:
    CMpegVideoDecoder(LPUNKNOWN pUnk, HRESULT *phr);
    // A decoder of another codec with the same RGB output.
    CMpegVideoDecoder(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid);

    // What the input type gives; false for a type the decoder does not take.
    virtual bool ReadInput(const CMediaType &mt, MpegVideoInput *input) const { return ReadMpegVideoInput(mt, input); }

    HRESULT DecoderParams(KvAvDecoderParams *params) override;
    HRESULT DeliverFrame(const KvAvFrame &frame) override;

private:
    MpegVideoInput m_input;  // of the connected input, read when streaming starts
};
