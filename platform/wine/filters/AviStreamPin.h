// CAviStreamPin: one stream of the AVI splitter. Hands the stream's chunks out as stored,
// timed from the stream header (video) or the byte rate (sound) and relative to the segment
// start.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>

#include "platform/dshow/dshow_base.h"
#include "platform/wine/filters/AviIndex.h"
#include "platform/wine/filters/PullStreamPin.h"

class CAviStreamPin : public CPullStreamPin {
public:
    // The output type of a stream: uncompressed RGB video (24 or 32 bits), SD DV video
    // ('dvsd', 720x576 or 720x480, as stored) or PCM sound; false with *why set for any other.
    static bool MediaTypeOf(const kv::AviStream &stream, CMediaType *pmt, std::string *why);

    CAviStreamPin(CPullSplitter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName, const kv::AviStream &stream,
                  const CMediaType &mt, IAsyncReader *pReader);

    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
    REFERENCE_TIME Duration() const override;

protected:
    HRESULT Push() override;

private:
    HRESULT PushVideo();
    HRESULT PushAudio();
    REFERENCE_TIME FrameTime(uint64_t frame) const;
    REFERENCE_TIME ByteTime(uint64_t bytes) const;

    kv::AviStream m_stream;
    bool m_bVideo;
    uint32_t m_frameBytes = 0;  // video: bytes of one picture
    uint32_t m_blockAlign = 1, m_bytesPerSecond = 0;  // sound
};
