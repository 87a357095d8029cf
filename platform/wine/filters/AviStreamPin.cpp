/*
 * Turns one stream of an AVI file into timed samples on a DirectShow output pin. MediaTypeOf
 * checks the stored format and builds the media type; the constructor then reads the picture size,
 * or the block size and byte rate, back out of that type. DecideBufferSize sizes the allocator
 * from those same values, and Push walks the chunk list from the segment start to its stop,
 * passing byte ranges to DeliverChunkPart. Times are worked out afresh from the frame number or
 * byte position rather than summed, so rounding errors do not build up along the stream.
 */
#include "platform/wine/filters/AviStreamPin.h"

#include <mmreg.h>

#include <algorithm>
#include <cstring>

#include "platform/wine/filters/PullSplitter.h"
#include "platform/dshow/FilterHelpers.h"

namespace {

// REFERENCE_TIME counts units of 100 nanoseconds, ten million to the second.
const LONGLONG kUnitsPerSecond = 10000000;
const uint32_t kVids = kv::AviFourCC('v', 'i', 'd', 's');
const uint32_t kAuds = kv::AviFourCC('a', 'u', 'd', 's');

const uint32_t kDvsd = kv::AviFourCC('d', 'v', 's', 'd');

// Bytes of one SD DV frame (25 Mbit/s): ten DIF sequences of 12000 bytes for 525 lines, twelve
// for 625; 0 for any other picture height.
DWORD DvFrameBytes(LONG height)
{
    return height == 480 ? 120000 : height == 576 ? 144000 : 0;
}

bool IsDvsd(uint32_t fourcc)
{
    // Setting bit 5 of each byte turns ASCII capitals into small letters, so 'DVSD' matches as
    // well as 'dvsd'.
    return (fourcc | 0x20202020u) == kDvsd;
}

// a * b / c rounded down, for a, b >= 0 and c > 0, without overflow while (c - 1) * b fits.
int64_t ScaleDown(int64_t a, int64_t b, int64_t c)
{
    // Whole multiples of c are scaled first and the remainder after, which keeps the products
    // small for a large a. With a = 1001, b = 10000000 and c = 30000 the quotient is 0 and the
    // remainder gives 333666.
    return a / c * b + a % c * b / c;
}

}  // namespace

// The format bytes come from the file, so their length is checked before each copy. Scale, rate,
// block size and sample rate are refused when zero, because the pin later divides by them or by
// values made from them.
bool CAviStreamPin::MediaTypeOf(const kv::AviStream &stream, CMediaType *pmt, std::string *why)
{
    if (stream.type == kVids) {
        BITMAPINFOHEADER bih = {};
        if (stream.format.size() < sizeof(bih)) {
            *why = "video format too short";
            return false;
        }
        std::memcpy(&bih, stream.format.data(), sizeof(bih));
        // A negative height marks a top-down picture; the size checks need only its magnitude.
        const LONG height = bih.biHeight < 0 ? -bih.biHeight : bih.biHeight;
        if (stream.scale == 0 || stream.rate == 0) {
            *why = "video has no frame rate";
            return false;
        }
        // A camcorder's DV goes out as stored, one frame a chunk, for a DV decoder to weave
        // both fields of each frame into one picture at the stream's own rate.
        if (IsDvsd(bih.biCompression) && bih.biWidth == 720 && DvFrameBytes(height)) {
            VIDEOINFOHEADER *vih =
                reinterpret_cast<VIDEOINFOHEADER *>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
            if (!vih) {
                *why = "out of memory";
                return false;
            }
            std::memset(vih, 0, sizeof(*vih));
            vih->bmiHeader = bih;
            vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            // The height goes out positive and the FourCC in small letters, whatever the file
            // holds.
            vih->bmiHeader.biHeight = height;
            vih->bmiHeader.biCompression = kDvsd;
            vih->bmiHeader.biSizeImage = DvFrameBytes(height);
            vih->AvgTimePerFrame = ScaleDown(stream.scale, kUnitsPerSecond, stream.rate);
            // Worked in 64 bits and capped at the largest DWORD. A 144000-byte frame at rate 25,
            // scale 1 gives 28800000 bits a second.
            vih->dwBitRate = DWORD(std::min<uint64_t>(
                0xFFFFFFFFu, uint64_t(vih->bmiHeader.biSizeImage) * 8 * stream.rate / stream.scale));
            pmt->SetType(&MEDIATYPE_Video);
            pmt->SetSubtype(&MEDIASUBTYPE_dvsd);
            pmt->SetFormatType(&FORMAT_VideoInfo);
            pmt->SetSampleSize(vih->bmiHeader.biSizeImage);
            pmt->SetTemporalCompression(FALSE);
            return true;
        }
        // The limit of 16384 on each side keeps the picture size within a signed 32-bit LONG, as
        // DecideBufferSize needs: 16384 * 4 * 16384 is 1073741824.
        if (bih.biCompression != BI_RGB || (bih.biBitCount != 24 && bih.biBitCount != 32) || bih.biWidth <= 0 ||
            bih.biWidth > 16384 || height == 0 || height > 16384) {
            *why = "video is not uncompressed 24- or 32-bit RGB or SD DV";
            return false;
        }
        // Rows are padded to a multiple of four bytes: a 24-bit row of 322 pixels has 966 bytes
        // and takes 968.
        const DWORD stride = (DWORD(bih.biWidth) * (bih.biBitCount / 8) + 3) & ~DWORD(3);
        VIDEOINFOHEADER *vih = reinterpret_cast<VIDEOINFOHEADER *>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        if (!vih) {
            *why = "out of memory";
            return false;
        }
        std::memset(vih, 0, sizeof(*vih));
        // The sign of biHeight is kept here, so a top-down picture is still described as one. The
        // image size is computed, not taken from the file.
        vih->bmiHeader = bih;
        vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih->bmiHeader.biSizeImage = stride * DWORD(height);
        // No colour table is allocated behind the header, so the count must not announce one.
        vih->bmiHeader.biClrUsed = 0;
        vih->AvgTimePerFrame = ScaleDown(stream.scale, kUnitsPerSecond, stream.rate);
        vih->dwBitRate = DWORD(std::min<uint64_t>(0xFFFFFFFFu, uint64_t(vih->bmiHeader.biSizeImage) * 8 * stream.rate /
                                                                   stream.scale));
        pmt->SetType(&MEDIATYPE_Video);
        pmt->SetSubtype(bih.biBitCount == 24 ? &MEDIASUBTYPE_RGB24 : &MEDIASUBTYPE_RGB32);
        pmt->SetFormatType(&FORMAT_VideoInfo);
        pmt->SetSampleSize(vih->bmiHeader.biSizeImage);
        pmt->SetTemporalCompression(FALSE);
        return true;
    }
    if (stream.type == kAuds) {
        WAVEFORMATEX wfx = {};
        // Sixteen bytes reach up to and including wBitsPerSample. A stored PCM format may end
        // there, without cbSize, which then stays zero.
        if (stream.format.size() < 16) {
            *why = "sound format too short";
            return false;
        }
        std::memcpy(&wfx, stream.format.data(), 16);
        // Sound of more than two channels is stored as extensible PCM, with its speakers.
        WAVEFORMATEXTENSIBLE ext = {};
        const bool extensible = wfx.wFormatTag == WAVE_FORMAT_EXTENSIBLE && stream.format.size() >= sizeof(ext);
        if (extensible)
            std::memcpy(&ext, stream.format.data(), sizeof(ext));
        const bool pcm = wfx.wFormatTag == WAVE_FORMAT_PCM || (extensible && ext.SubFormat == MEDIASUBTYPE_PCM);
        // The block must be exactly one sample of every channel in whole bytes: 4 for 16-bit
        // stereo, 3 for 20-bit mono. PushAudio cuts the stream at multiples of it, so a wrong
        // value would split samples.
        if (!pcm || wfx.nChannels == 0 || wfx.nSamplesPerSec == 0 || wfx.wBitsPerSample == 0 ||
            wfx.nBlockAlign != wfx.nChannels * ((wfx.wBitsPerSample + 7) / 8)) {
            *why = "sound is not PCM";
            return false;
        }
        // The stored byte rate is replaced, since every sound time is derived from it: 48000
        // blocks of 4 bytes make 192000 a second.
        wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
        wfx.cbSize = 0;
        ext.Format = wfx;
        // The extension behind WAVEFORMATEX is 22 bytes: the valid bits, the speaker mask and the
        // subformat.
        ext.Format.cbSize = sizeof(ext) - sizeof(WAVEFORMATEX);
        const bool stored = extensible ? pmt->SetFormat(reinterpret_cast<const BYTE *>(&ext), sizeof(ext))
                                       : pmt->SetFormat(reinterpret_cast<const BYTE *>(&wfx), sizeof(wfx));
        if (!stored) {
            *why = "out of memory";
            return false;
        }
        pmt->SetType(&MEDIATYPE_Audio);
        pmt->SetSubtype(&MEDIASUBTYPE_PCM);
        pmt->SetFormatType(&FORMAT_WaveFormatEx);
        pmt->SetSampleSize(wfx.nBlockAlign);
        pmt->SetTemporalCompression(FALSE);
        return true;
    }
    *why = "neither video nor sound";
    return false;
}

CAviStreamPin::CAviStreamPin(CPullSplitter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName,
                             const kv::AviStream &stream, const CMediaType &mt, IAsyncReader *pReader)
    : CPullStreamPin(NAME("AVI splitter output"), pFilter, pLock, phr, pName, mt, pReader),
      m_stream(stream), m_bVideo(*mt.Type() == MEDIATYPE_Video)
{
    // Without a format block the sizes keep their defaults from the class.
    const bool typed = m_type.Format() != nullptr;
    if (typed && m_bVideo) {
        m_frameBytes = reinterpret_cast<const VIDEOINFOHEADER *>(m_type.Format())->bmiHeader.biSizeImage;
    } else if (typed) {
        const WAVEFORMATEX *wfx = reinterpret_cast<const WAVEFORMATEX *>(m_type.Format());
        m_blockAlign = wfx->nBlockAlign;
        m_bytesPerSecond = wfx->nAvgBytesPerSec;
    }
}

HRESULT CAviStreamPin::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    if (m_bVideo)
        return SizeAllocator(pAlloc, pProp, 3, LONG(m_frameBytes));
    // The largest chunk sets the buffer size, capped at one second and rounded down to whole
    // blocks. At 192000 bytes a second and 4-byte blocks, 500000 gives 192000 and 9602 gives 9600;
    // a stream without chunks still gets one block.
    uint32_t largest = 0;
    for (const kv::AviChunkRef &chunk : m_stream.chunks)
        largest = std::max(largest, chunk.size);
    // Chunks larger than a second of sound are handed out in parts.
    const uint32_t part = std::max(m_blockAlign, std::min(largest, m_bytesPerSecond) / m_blockAlign * m_blockAlign);
    return SizeAllocator(pAlloc, pProp, 4, LONG(part));
}

HRESULT CAviStreamPin::Push()
{
    return m_bVideo ? PushVideo() : PushAudio();
}

REFERENCE_TIME CAviStreamPin::FrameTime(uint64_t frame) const
{
    // At rate 30000 and scale 1001, frame 30 starts at 10010000, which is 1.001 seconds. The start
    // of the next frame serves as the stop of this one, so frames meet without gaps.
    return ScaleDown(int64_t(frame) * m_stream.scale, kUnitsPerSecond, m_stream.rate);
}

REFERENCE_TIME CAviStreamPin::ByteTime(uint64_t bytes) const
{
    return ScaleDown(int64_t(bytes), kUnitsPerSecond, m_bytesPerSecond);
}

REFERENCE_TIME CAviStreamPin::Duration() const
{
    // Each chunk counts as one frame time, even one PushVideo skips as too short.
    if (m_bVideo)
        return FrameTime(m_stream.chunks.size());
    uint64_t total = 0;
    for (const kv::AviChunkRef &chunk : m_stream.chunks)
        total += chunk.size;
    return ByteTime(total);
}

HRESULT CAviStreamPin::PushVideo()
{
    const uint64_t count = m_stream.chunks.size();
    uint64_t k = 0;
    if (m_segStart > 0) {
        // The floating-point result is only an estimate; the two loops settle it with FrameTime,
        // so that k is the last frame starting at or before the segment start. At 25 frames a
        // second a start of 1000000 gives 2.5, so k is 2, whose picture lasts from 800000 to
        // 1200000.
        k = uint64_t(double(m_segStart) * m_stream.rate / (double(m_stream.scale) * kUnitsPerSecond));
        while (k > 0 && FrameTime(k) > m_segStart)
            --k;
        while (k < count && FrameTime(k + 1) <= m_segStart)
            ++k;
    }
    bool discontinuity = true;
    for (; k < count; ++k) {
        const REFERENCE_TIME start = FrameTime(k);
        if (start >= m_segStop)
            break;
        const kv::AviChunkRef &chunk = m_stream.chunks[size_t(k)];
        if (chunk.size < m_frameBytes)
            continue;  // a dropped or damaged picture: its time passes without one
        // Exactly one picture goes out, and surplus bytes at the end of the chunk are left behind.
        // The first start may be negative: frame 2 in the example above runs from -200000 to
        // 200000.
        const HRESULT hr = DeliverChunkPart(chunk.offset, m_frameBytes, start - m_segStart,
                                            FrameTime(k + 1) - m_segStart, chunk.key, discontinuity);
        // S_FALSE ends the push just as a failure does, and the caller gets the code unchanged.
        if (hr != S_OK)
            return hr;
        discontinuity = false;
    }
    return S_OK;
}

HRESULT CAviStreamPin::PushAudio()
{
    const uint64_t block = m_blockAlign;
    // The start is rounded down and the stop up to whole blocks. At 176400 bytes a second with
    // 4-byte blocks, time 1000 falls on byte 17, which becomes 16 as a start and 20 as a stop.
    const uint64_t first = uint64_t(ScaleDown(m_segStart, m_bytesPerSecond, kUnitsPerSecond)) / block * block;
    // A stop at or past the end lifts the limit, so rounding cannot cut off the last bytes.
    const uint64_t last = m_segStop >= Duration()
                              ? UINT64_MAX
                              : (uint64_t(ScaleDown(m_segStop, m_bytesPerSecond, kUnitsPerSecond)) + block - 1) / block * block;
    // The agreed buffers may differ from those asked for, so the parts are cut to the real size,
    // in whole blocks.
    ALLOCATOR_PROPERTIES props = {};
    if (FAILED(KV_STEP(m_pAllocator->GetProperties(&props))) || props.cbBuffer < LONG(block))
        return VFW_E_SIZENOTSET;
    const uint64_t most = uint64_t(props.cbBuffer) / block * block;
    bool discontinuity = true;
    // pos is where the current chunk begins if all the sound is laid end to end, and from counts
    // on the same scale, so from - pos is the offset inside the chunk. Chunks wholly before first
    // deliver nothing but still move pos on.
    uint64_t pos = 0;
    for (const kv::AviChunkRef &chunk : m_stream.chunks) {
        const uint64_t end = pos + chunk.size, until = std::min(end, last);
        for (uint64_t from = std::max(pos, first); from < until;) {
            const uint32_t bytes = uint32_t(std::min(until - from, most));
            const HRESULT hr = DeliverChunkPart(chunk.offset + (from - pos), bytes, ByteTime(from) - m_segStart,
                                                ByteTime(from + bytes) - m_segStart, true, discontinuity);
            if (hr != S_OK)
                return hr;
            discontinuity = false;
            from += bytes;
        }
        if (end >= last)
            break;
        pos = end;
    }
    return S_OK;
}
