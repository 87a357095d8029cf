/*
 * Turns an MPEG program stream file into one output pin per playable stream. MakePins scans the
 * layout through the reader, finds the earliest time stamp of all streams and gives it to each pin
 * as the common zero, so picture and sound keep their distance. The media type comes from the
 * header found in a stream's first bytes. When a pin runs, Push walks the file from its beginning
 * with a walker of its own, picks the packets of its stream and delivers their payloads with times
 * relative to the segment.
 */
#include "platform/wine/filters/MpegPsSplitter.h"

#include <dvdmedia.h>
#include <mmreg.h>

#include <algorithm>
#include <cwchar>

#include "platform/dshow/FilterHelpers.h"
#include "platform/wine/filters/MpegHeaders.h"
#include "platform/wine/filters/MpegTypes.h"

namespace {

// Packets past the stop still delivered, so pictures shown before it but sent after (in
// decoding order) arrive.
const REFERENCE_TIME kStopMargin = 10000000;

// Where a start code or sync word first appears in the stream's first bytes, or npos.
size_t FindIn(const std::vector<uint8_t> &head, bool (*match)(const uint8_t *, size_t))
{
    // The matcher sees all bytes left from i, so it can check lengths and look ahead. Payloads
    // needn't start at a header, hence the try at each offset.
    for (size_t i = 0; i < head.size(); ++i)
        if (match(head.data() + i, head.size() - i))
            return i;
    return std::string::npos;
}

bool IsSequenceHeader(const uint8_t *p, size_t n)
{
    kv::MpegVideoHeader h;
    return kv::ReadMpegVideoHeader(p, n, &h);
}

// A 417-byte frame needs 421 bytes for the second check. When the gathered bytes end before that,
// the first header alone decides.
bool IsAudioFrame(const uint8_t *p, size_t n)
{
    kv::MpegAudioHeader h, next;
    // a second frame header where the first one ends tells a frame from chance bytes
    return kv::ReadMpegAudioHeader(p, n, &h) &&
           (size_t(h.frameBytes) + 4 > n || kv::ReadMpegAudioHeader(p + h.frameBytes, n - size_t(h.frameBytes), &next));
}

bool IsAc3Frame(const uint8_t *p, size_t n)
{
    kv::Ac3Header h;
    return kv::ReadAc3Header(p, n, &h);
}

// The fields VIDEOINFOHEADER and VIDEOINFOHEADER2 share, from the sequence header.
void FillVideoHeader(const kv::MpegVideoHeader &h, REFERENCE_TIME frameTime, REFERENCE_TIME *avgTimePerFrame,
                     DWORD *bitRate, RECT *source, RECT *target, BITMAPINFOHEADER *bmi)
{
    *avgTimePerFrame = frameTime;
    *bitRate = DWORD(h.bitRate);
    *source = {0, 0, h.width, h.height};
    *target = *source;
    // Fields not set here keep the zeros the caller filled its format block with.
    bmi->biSize = sizeof(BITMAPINFOHEADER);
    bmi->biWidth = h.width;
    bmi->biHeight = h.height;
}

bool VideoType(const kv::MpegPsStream &stream, CMediaType *pmt, REFERENCE_TIME *frameTime, std::string *why)
{
    const size_t at = FindIn(stream.head, IsSequenceHeader);
    kv::MpegVideoHeader h;
    // A zero frame rate is refused because the frame time divides by it: 30000/1001 gives 333666
    // units of 100 ns, 25/1 gives 400000.
    if (at == std::string::npos || !kv::ReadMpegVideoHeader(stream.head.data() + at, stream.head.size() - at, &h) ||
        h.frameRateNum == 0) {
        *why = "video without a sequence header";
        return false;
    }
    *frameTime = REFERENCE_TIME(10000000LL * h.frameRateDen / h.frameRateNum);
    // MPEG-2 follows its sequence header with an extension (00 00 01 B5)
    const uint8_t *ext = stream.head.data() + at + h.size;
    // The length is tested before ext is read. If the gathered bytes end right after the sequence
    // header, the stream is typed as MPEG-1.
    const bool mpeg2 = at + h.size + 4 <= stream.head.size() && ext[0] == 0 && ext[1] == 0 && ext[2] == 1 && ext[3] == 0xb5;
    // Code 1 means square samples, so the picture's own size is its ratio; 2 to 4 name the ratio
    // of the shown picture. Codes outside 1 to 4 are treated as 1. Only the MPEG-2 format block
    // has fields for this.
    const DWORD aspect[][2] = {{0, 0}, {DWORD(h.width), DWORD(h.height)}, {4, 3}, {16, 9}, {221, 100}};
    const int code = h.aspectCode >= 1 && h.aspectCode <= 4 ? h.aspectCode : 1;
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Video);
    pmt->SetTemporalCompression(TRUE);
    pmt->SetVariableSize();
    if (mpeg2) {
        // The structure ends in an array that the sequence header overflows, so the block is sized
        // from the array's offset plus the 12, 76 or 140 header bytes. cbSequenceHeader counts
        // bytes although the array's elements are DWORDs.
        std::vector<BYTE> block(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + h.size, 0);
        MPEG2VIDEOINFO *info = reinterpret_cast<MPEG2VIDEOINFO *>(block.data());
        FillVideoHeader(h, *frameTime, &info->hdr.AvgTimePerFrame, &info->hdr.dwBitRate, &info->hdr.rcSource,
                        &info->hdr.rcTarget, &info->hdr.bmiHeader);
        info->hdr.dwPictAspectRatioX = aspect[code][0];
        info->hdr.dwPictAspectRatioY = aspect[code][1];
        info->cbSequenceHeader = DWORD(h.size);
        memcpy(info->dwSequenceHeader, stream.head.data() + at, h.size);
        pmt->SetSubtype(&kSubtypeMpeg2Video);
        pmt->SetFormatType(&FORMAT_MPEG2Video);
        return pmt->SetFormat(block.data(), ULONG(block.size())) != FALSE;
    }
    std::vector<BYTE> block(offsetof(MPEG1VIDEOINFO, bSequenceHeader) + h.size, 0);
    MPEG1VIDEOINFO *info = reinterpret_cast<MPEG1VIDEOINFO *>(block.data());
    FillVideoHeader(h, *frameTime, &info->hdr.AvgTimePerFrame, &info->hdr.dwBitRate, &info->hdr.rcSource,
                    &info->hdr.rcTarget, &info->hdr.bmiHeader);
    info->cbSequenceHeader = DWORD(h.size);
    memcpy(info->bSequenceHeader, stream.head.data() + at, h.size);
    pmt->SetSubtype(&MEDIASUBTYPE_MPEG1Payload);
    pmt->SetFormatType(&FORMAT_MPEGVideo);
    return pmt->SetFormat(block.data(), ULONG(block.size())) != FALSE;
}

// byteTime is how long one byte lasts in 100 ns units, from the constant bit rate: at 192000 bit/s
// it is about 416.67. The header readers accept no zero bit rate, so the division holds.
bool AudioType(const kv::MpegPsStream &stream, CMediaType *pmt, double *byteTime, std::string *why)
{
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Audio);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    pmt->SetVariableSize();
    if (stream.kind == kv::MpegStreamKind::Ac3) {
        const size_t at = FindIn(stream.head, IsAc3Frame);
        kv::Ac3Header h;
        if (at == std::string::npos || !kv::ReadAc3Header(stream.head.data() + at, stream.head.size() - at, &h)) {
            *why = "AC-3 without a frame header";
            return false;
        }
        WAVEFORMATEX wf = {};
        wf.wFormatTag = kWaveFormatAc3;
        wf.nChannels = WORD(h.channels);
        wf.nSamplesPerSec = DWORD(h.sampleRate);
        wf.nAvgBytesPerSec = DWORD(h.bitRate / 8);
        wf.nBlockAlign = WORD(h.frameBytes);
        *byteTime = 1e7 * 8 / h.bitRate;
        pmt->SetSubtype(&kSubtypeDolbyAc3);
        return pmt->SetFormat(reinterpret_cast<const BYTE *>(&wf), sizeof(wf)) != FALSE;
    }
    const size_t at = FindIn(stream.head, IsAudioFrame);
    kv::MpegAudioHeader h;
    if (at == std::string::npos || !kv::ReadMpegAudioHeader(stream.head.data() + at, stream.head.size() - at, &h)) {
        *why = "MPEG audio without a frame header";
        return false;
    }
    MPEG1WAVEFORMAT wf = {};
    wf.wfx.wFormatTag = WAVE_FORMAT_MPEG;
    wf.wfx.nChannels = WORD(h.channels);
    wf.wfx.nSamplesPerSec = DWORD(h.sampleRate);
    wf.wfx.nAvgBytesPerSec = DWORD(h.bitRate / 8);
    wf.wfx.nBlockAlign = 1;
    // Counts the bytes after the WAVEFORMATEX part, 22 for the MPEG fields.
    wf.wfx.cbSize = sizeof(wf) - sizeof(WAVEFORMATEX);
    wf.fwHeadLayer = h.layer == 1 ? ACM_MPEG_LAYER1 : h.layer == 2 ? ACM_MPEG_LAYER2 : ACM_MPEG_LAYER3;
    wf.dwHeadBitrate = DWORD(h.bitRate);
    // The header reader keeps only a channel count, so joint stereo and dual channel are given as
    // plain stereo too.
    wf.fwHeadMode = h.channels == 1 ? ACM_MPEG_SINGLECHANNEL : ACM_MPEG_STEREO;
    wf.wHeadEmphasis = 1;
    wf.fwHeadFlags = h.mpeg2 ? 0 : ACM_MPEG_ID_MPEG1;
    *byteTime = 1e7 * 8 / h.bitRate;
    // The MPEG-2 audio subtype, as DVD sources give it: the system's MPEG-1 decoders leave it
    // to the decoder stand-in beside the video's.
    pmt->SetSubtype(&kSubtypeMpeg2Audio);
    return pmt->SetFormat(reinterpret_cast<const BYTE *>(&wf), sizeof(wf)) != FALSE;
}

}  // namespace

CMpegPsSplitter::CMpegPsSplitter(LPUNKNOWN pUnk, HRESULT *phr)
    : CPullSplitter(NAME("MPEG-2 splitter"), pUnk, CLSID_KvMpegPsSplitter, phr)
{
}

bool CMpegPsSplitter::AcceptsSubtype(const GUID &subtype) const
{
    return subtype == kSubtypeMpeg2Program;
}

HRESULT CMpegPsSplitter::MakePins(IAsyncReader *pReader, std::vector<std::unique_ptr<CPullStreamPin>> *pins)
{
    LONGLONG total = 0, available = 0;
    HRESULT hr = KV_STEP(pReader->Length(&total, &available));
    if (FAILED(hr))
        return hr;
    // A read is all or nothing: any result but S_OK counts as zero bytes, which the walker takes
    // for the end of the file.
    const kv::MpegReadFn read = [pReader](uint64_t offset, size_t size, uint8_t *dst) -> size_t {
        return size == 0 || pReader->SyncRead(LONGLONG(offset), LONG(size), dst) == S_OK ? size : 0;
    };
    kv::MpegPsLayout layout;
    if (!kv::ReadMpegPsLayout(read, uint64_t(std::min(total, available)), &layout))
        return LogFailedStep(VFW_E_INVALID_FILE_FORMAT, KV_HERE, "no program stream");
    // With first stamps of 45000 for video and 54000 for sound, the base is 45000 and the sound
    // starts 9000 ticks, or 100 ms, in. If no stream has a stamp, the start value is left and the
    // file is refused.
    int64_t base = INT64_MAX;
    for (const kv::MpegPsStream &s : layout.streams)
        if (s.hasPts)
            base = std::min(base, s.firstPts);
    if (base == INT64_MAX)
        return LogFailedStep(VFW_E_INVALID_FILE_FORMAT, KV_HERE, "no time stamps");
    int videos = 0, sounds = 0;
    for (const kv::MpegPsStream &s : layout.streams) {
        CMediaType mt;
        REFERENCE_TIME frameTime = 0;
        double byteTime = 0;
        std::string why;
        // hasPts is tested first: a stream without stamps can't be placed in time, so no type is
        // made for it.
        if (!s.hasPts || !CMpegPsStreamPin::MediaTypeOf(s, &mt, &frameTime, &byteTime, &why)) {
            LogFailedStep(VFW_E_TYPE_NOT_ACCEPTED, KV_HERE, why.c_str());
            continue;  // the others still play
        }
        const bool video = s.kind == kv::MpegStreamKind::Video;
        wchar_t name[32];
        // MPEG audio and AC-3 share one counter. Numbers start at 0 and are taken only by streams
        // that got a type, so skipped ones leave no gap.
        swprintf(name, 32, video ? L"Video %d" : L"Audio %d", video ? videos++ : sounds++);
        hr = S_OK;
        std::unique_ptr<CPullStreamPin> pin(new (std::nothrow) CMpegPsStreamPin(
            this, &m_lock, &hr, name, s, mt, pReader, base, frameTime, byteTime));
        // Unlike a stream of unknown type, a pin that can't be made fails the whole call.
        if (!pin || FAILED(hr))
            return pin ? hr : E_OUTOFMEMORY;
        pins->push_back(std::move(pin));
    }
    if (pins->empty())
        return LogFailedStep(VFW_E_INVALID_FILE_FORMAT, KV_HERE, "no stream to hand out");
    return S_OK;
}

// On success exactly one of the two times is non-zero: frameTime for video, byteTime for sound.
// Duration and Push tell the two kinds apart by that, so a new kind of stream has to keep to it.
bool CMpegPsStreamPin::MediaTypeOf(const kv::MpegPsStream &stream, CMediaType *pmt, REFERENCE_TIME *frameTime,
                                   double *byteTime, std::string *why)
{
    *frameTime = 0;
    *byteTime = 0;
    if (stream.kind == kv::MpegStreamKind::Video)
        return VideoType(stream, pmt, frameTime, why);
    return AudioType(stream, pmt, byteTime, why);
}

CMpegPsStreamPin::CMpegPsStreamPin(CPullSplitter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName,
                                   const kv::MpegPsStream &stream, const CMediaType &mt, IAsyncReader *pReader,
                                   int64_t basePts, REFERENCE_TIME frameTime, double byteTime)
    : CPullStreamPin(NAME("MPEG-2 splitter output"), pFilter, pLock, phr, pName, mt, pReader), m_stream(stream),
      m_basePts(basePts), m_frameTime(frameTime), m_byteTime(byteTime)
{
}

HRESULT CMpegPsStreamPin::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp)
{
    // a PES payload is below 64 KiB
    return SizeAllocator(pAlloc, pProp, 16, 65536);
}

// A time stamp marks where a packet starts, so the length of the last one is added: one frame for
// video, its bytes times byteTime for sound. 2000 bytes at 192000 bit/s add about 833333 units, or
// 83 ms.
REFERENCE_TIME CMpegPsStreamPin::Duration() const
{
    const REFERENCE_TIME last = kv::MpegTicksTo100ns(m_stream.lastPts - m_basePts);
    if (m_frameTime > 0)
        return last + m_frameTime;
    return last + REFERENCE_TIME(double(m_stream.lastPayload) * m_byteTime);
}

HRESULT CMpegPsStreamPin::Push()
{
    LONGLONG total = 0, available = 0;
    HRESULT hr = KV_STEP(m_pReader->Length(&total, &available));
    if (FAILED(hr))
        return hr;
    IAsyncReader *reader = m_pReader;
    kv::CMpegPsWalker walker(
        [reader](uint64_t offset, size_t size, uint8_t *dst) -> size_t {
            return reader->SyncRead(LONGLONG(offset), LONG(size), dst) == S_OK ? size : 0;
        },
        uint64_t(std::min(total, available)));
    // When the segment reaches the end of the file, the stop test below is left out and every
    // packet up to the last is read.
    const bool toEnd = m_segStop >= m_pSplitter->Duration();
    bool discontinuity = true;
    // Sound before the segment's start is left out here: its frames stand alone, and no
    // decoder downstream drops them, so the sound would start at the file's start while the
    // pictures (which need their group's earlier ones, and whose decoder drops them) start at
    // the segment's.
    const bool sound = m_frameTime == 0;
    // Kept between packets: one without a time stamp continues the stamped one before it and is
    // dropped or delivered along with it.
    bool beforeStart = false;
    kv::MpegItem item;
    const uint8_t *packet = nullptr;
    while (walker.NextPes(&item, &packet)) {
        // Both ids must match, as all AC-3 tracks share stream id 0xBD and differ only in the
        // sub-stream.
        if (item.streamId != m_stream.streamId || item.subStreamId != m_stream.subStreamId || item.payloadSize == 0)
            continue;
        REFERENCE_TIME start = 0;
        if (item.hasPts) {
            // Times count from the segment's start and can be negative: in a segment from 5 s, a
            // picture at 4 s gets -10000000. The stop is made relative in the same way; for a
            // segment of 5 s to 8 s the loop ends at the first stamp of 9 s or more.
            start = kv::MpegTicksTo100ns(item.pts - m_basePts) - m_segStart;
            if (!toEnd && start >= m_segStop - m_segStart + kStopMargin)
                break;
            // Sound is dropped only if it ends by the segment's start. A packet of 833333 units
            // starting at -900000 goes; one starting at -800000 reaches past zero and is delivered
            // whole.
            beforeStart = sound && start + REFERENCE_TIME(double(item.payloadSize) * m_byteTime) <= 0;
        }
        if (beforeStart)
            continue;
        const uint8_t *payload = packet + item.payloadOffset;
        const size_t bytes = item.payloadSize;
        // payload points into the walker's buffer, so the copy has to be done before NextPes is
        // called again. Packets without a stamp are passed on with no time rather than a made-up
        // one.
        hr = DeliverPart(
            uint32_t(bytes), [payload, bytes](BYTE *dst) { memcpy(dst, payload, bytes); return S_OK; },
            item.hasPts ? &start : nullptr, item.hasPts ? &start : nullptr, true, discontinuity);
        // Anything but S_OK, S_FALSE included, ends the run and is handed to the caller as it is.
        if (hr != S_OK)
            return hr;
        // Cleared only after a delivery, so packets skipped before the segment don't use up the
        // mark meant for the first delivered one.
        discontinuity = false;
    }
    return S_OK;
}
