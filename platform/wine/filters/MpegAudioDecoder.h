// AC3 decoder stand-in over kvlibav.dll: AC-3 and MPEG audio in (elementary stream, or packs
// as a DVD navigator hands them out), 16-bit PCM out at the stream's rate, more than two
// channels folded down to stereo.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "platform/dshow/FilterHelpers.h"
#include "platform/wine/filters/LibavDecodeFilter.h"

// {A753A1EC-973E-4718-AF8E-A3F554D45C44}
static const GUID CLSID_KvAc3Decoder = {0xa753a1ec, 0x973e, 0x4718, {0xaf, 0x8e, 0xa3, 0xf5, 0x54, 0xd4, 0x5c, 0x44}};

// What an audio input type gives: its codec ("ac3", "mp1", "mp2", "mp3") and the PCM it
// decodes to. False for a type the decoder does not take.
struct MpegAudioInput {
    const char *codec = nullptr;
    DWORD sampleRate = 0;
    WORD channels = 0;
};
bool ReadMpegAudioInput(const CMediaType &mt, MpegAudioInput *input);

class CMpegAudioDecoder : public CLibavDecodeFilter {
public:
    template <class T>
    friend CUnknown *WINAPI NewFilter(LPUNKNOWN pUnk, HRESULT *phr);

    HRESULT CheckInputType(const CMediaType *mtIn) override;
    HRESULT CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pmt) override;
    HRESULT StartStreaming() override;

protected:
    CMpegAudioDecoder(LPUNKNOWN pUnk, HRESULT *phr);

    HRESULT DecoderParams(KvAvDecoderParams *params) override;
    HRESULT DeliverFrame(const KvAvFrame &frame) override;

private:
    MpegAudioInput m_input;
    REFERENCE_TIME m_next;  // end of the sound delivered last; -1 before the first
};
