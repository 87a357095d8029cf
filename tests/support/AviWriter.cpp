/*
 * Plans and writes uncompressed AVI files with predictable content. The layout comes first, by
 * arithmetic alone: PlanAvi derives the frame and sample counts, then PlanMovi gives each chunk
 * its file offset. BuildAvi repeats that plan, writes headers and generated data in the same
 * order, and fills the index from the planned offsets instead of the buffer, so plan and writer
 * must change together. WriteAvi checks the parameters before building, and AviContentWithin uses
 * the same plan to tell what survives a cut.
 */
#include "tests/support/AviWriter.h"

#include <algorithm>

#include "tests/support/WavWriter.h"

namespace kvtest {

namespace {

const uint32_t kAvifHasIndex = 0x10;
const uint32_t kAvifIsInterleaved = 0x100;
const uint32_t kAviifKeyframe = 0x10;
const uint64_t kMaxFileBytes = 0x7FFFFFFFu;  // AVI 1.0 keeps every size in 32 bits

bool HasVideo(const AviParams &p)
{
    return p.video != AviVideo::None;
}

// First sample of the audio that belongs to frame `frame`.
uint64_t AudioSampleAtFrame(const AviParams &p, uint64_t frame, uint64_t total)
{
    // Multiplying before dividing, and counting from frame 0, keeps rounding from adding up. At
    // 48000 Hz and 30000/1001 fps, frames 1 and 2 start at samples 1601 and 3203, so the first two
    // chunks hold 1601 and 1602 samples. fpsNum must not be 0.
    uint64_t s = frame * static_cast<uint64_t>(p.pcm.sampleRate) * p.fpsDen / p.fpsNum;
    return std::min(s, total);
}

// Sample count of every audio chunk in file order.
std::vector<uint64_t> AudioChunkSizes(const AviParams &p, const AviLayout &l)
{
    std::vector<uint64_t> sizes;
    if (!p.audio)
        return sizes;
    if (HasVideo(p) && l.frames > 0) {
        for (uint32_t f = 0; f < l.frames; ++f) {
            uint64_t begin = AudioSampleAtFrame(p, f, l.audioSamples);
            // The last frame takes all samples left, so the chunks add up to audioSamples even
            // when the frames end first. With 44 frames at 30000/1001 fps and 72000 samples at
            // 48000 Hz, it gets samples 68868 to 71999, or 3132.
            uint64_t end = f + 1 == l.frames ? l.audioSamples : AudioSampleAtFrame(p, f + 1, l.audioSamples);
            sizes.push_back(end - begin);
        }
    } else {
        // The lower bound of 1 keeps the loop below moving when audioChunkMs is 0 or the division
        // rounds down to 0.
        uint64_t chunk = std::max<uint64_t>(1, static_cast<uint64_t>(p.pcm.sampleRate) * p.audioChunkMs / 1000);
        for (uint64_t s = 0; s < l.audioSamples; s += chunk)
            sizes.push_back(std::min(chunk, l.audioSamples - s));
    }
    return sizes;
}

struct MoviChunk {
    bool video;
    uint64_t first;   // frame index, or first sample frame of an audio chunk
    uint64_t count;   // sample frames of an audio chunk
    uint32_t bytes;   // payload size
    uint64_t offset;  // file offset of the chunk id
};

// Every movi chunk in file order: each frame followed by its audio, then any audio left.
std::vector<MoviChunk> PlanMovi(const AviParams &p, const AviLayout &l)
{
    std::vector<MoviChunk> chunks;
    std::vector<uint64_t> audio = AudioChunkSizes(p, l);
    uint64_t offset = l.firstChunkOffset, sample = 0;
    size_t nextAudio = 0;
    auto add = [&](bool video, uint64_t first, uint64_t count, uint64_t bytes) {
        chunks.push_back({video, first, count, static_cast<uint32_t>(bytes), offset});
        // RIFF pads odd payloads to an even length, and the pad byte is not part of the chunk's
        // size. A 533-byte audio chunk moves the offset by 8 + 533 + 1 = 542, while its bytes
        // field stays 533.
        offset += 8 + bytes + (bytes & 1);
    };
    auto addAudio = [&]() {
        uint64_t count = audio[nextAudio++];
        // When a frame lasts less than one sample, its audio share can be empty; no chunk is
        // planned for it.
        if (count == 0)
            return;
        add(false, sample, count, count * static_cast<uint64_t>(p.pcm.BlockAlign()));
        sample += count;
    };
    for (uint32_t f = 0; f < l.frames; ++f) {
        add(true, f, 0, l.frameBytes);
        if (nextAudio < audio.size())
            addAudio();
    }
    // Audio is left here only when no frame was planned: otherwise AudioChunkSizes gives one entry
    // per frame and the loop above uses them all.
    while (nextAudio < audio.size())
        addAudio();
    return chunks;
}

void PutBitmapInfoHeader(CByteBuffer &b, const AviParams &p, uint32_t frameBytes)
{
    bool yuy2 = p.video == AviVideo::Yuy2;
    b.PutU32(40);
    b.PutI32(p.width);
    b.PutI32(p.video == AviVideo::Bgr24TopDown ? -p.height : p.height);
    b.PutU16(1);
    b.PutU16(yuy2 ? 16 : 24);
    if (yuy2)
        b.PutFourCC("YUY2");
    else
        b.PutU32(0);  // BI_RGB
    b.PutU32(frameBytes);
    b.PutI32(0);
    b.PutI32(0);
    b.PutU32(0);
    b.PutU32(0);
}

// Writes the 56-byte strh. rate / scale is the number of units per second and length counts those
// units: frames for video, sample frames for audio. For 44.1 kHz 16-bit stereo, 176400 / 4 gives
// 44100. sampleSize is 0 for video, where a chunk is one frame, and the block size for audio.
void PutStreamHeader(CByteBuffer &b, const char *type, const char *handler, uint32_t scale, uint32_t rate,
                     uint32_t length, uint32_t bufferSize, uint32_t sampleSize, int width, int height)
{
    size_t strh = b.BeginChunk("strh");
    b.PutFourCC(type);
    if (handler)
        b.PutFourCC(handler);
    else
        b.PutU32(0);
    b.PutU32(0);  // flags
    b.PutU16(0);  // priority
    b.PutU16(0);  // language
    b.PutU32(0);  // initial frames
    b.PutU32(scale);
    b.PutU32(rate);
    b.PutU32(0);  // start
    b.PutU32(length);
    b.PutU32(bufferSize);
    b.PutU32(0xFFFFFFFFu);  // quality: default
    b.PutU32(sampleSize);
    b.PutU16(0);
    b.PutU16(0);
    b.PutU16(static_cast<uint16_t>(width));
    b.PutU16(static_cast<uint16_t>(height));
    b.EndChunk(strh);
}

}  // namespace

// Returns the first problem found. The size check comes last so that PlanAvi works on values
// already checked, and since planning generates no picture or audio data, an oversized request is
// turned down cheaply.
std::string CheckAviParams(const AviParams &p)
{
    bool video = HasVideo(p);
    if (!video && !p.audio)
        return "an AVI needs a video or an audio stream";
    if (video) {
        if (p.fpsNum == 0 || p.fpsDen == 0)
            return "frame rate must be positive";
        if (!PatternSizeSupported(p.width, p.height) || p.width > 8192 || p.height > 8192)
            return "picture size must be between 32x16 and 8192x8192";
        if (p.video == AviVideo::Yuy2 && (p.width & 1))
            return "YUY2 needs an even width";
    }
    if (p.audio) {
        std::string why = CheckPcmFormat(p.pcm);
        if (!why.empty())
            return why;
        if (!video && p.audioChunkMs == 0)
            return "audio chunk length must be positive";
    }
    if (PlanAvi(p).fileBytes > kMaxFileBytes)
        return "file would exceed the 2 GB an AVI 1.0 index can address";
    return std::string();
}

// PlanMovi reads frames, frameBytes, audioSamples and firstChunkOffset from the half-filled
// layout, so these must be set before it is called. A zero frame rate part leaves the frame count
// at 0 instead of dividing by zero.
AviLayout PlanAvi(const AviParams &p)
{
    AviLayout l;
    if (HasVideo(p) && p.fpsNum && p.fpsDen) {
        l.frames = static_cast<uint32_t>(static_cast<uint64_t>(p.durationMs) * p.fpsNum / (1000ull * p.fpsDen));
        l.frameBytes = p.video == AviVideo::Yuy2 ? static_cast<uint32_t>(p.width * 2 * p.height)
                                                 : static_cast<uint32_t>(DibStride(p.width, 24) * p.height);
    }
    if (p.audio && p.pcm.sampleRate > 0) {
        l.audioSamples = static_cast<uint64_t>(p.durationMs) * static_cast<uint64_t>(p.pcm.sampleRate) / 1000;
        l.audioBytes = l.audioSamples * static_cast<uint64_t>(p.pcm.BlockAlign());
    }
    // RIFF header, hdrl list with avih (56 bytes) and one strl per stream
    // (strh of 56 bytes; strf of 40 bytes for video, 18 for audio), then the movi list.
    uint64_t hdrl = 12 + 8 + 56;
    if (HasVideo(p))
        hdrl += 12 + 8 + 56 + 8 + 40;
    if (p.audio)
        hdrl += 12 + 8 + 56 + 8 + 18;
    // With both streams hdrl is 76 + 124 + 102 = 302 bytes, which puts moviOffset at 322 and the
    // first chunk at 326. A field added to the headers in BuildAvi must be counted above too, or
    // the index offsets go wrong.
    l.moviOffset = 12 + hdrl + 8;
    l.firstChunkOffset = l.moviOffset + 4;
    std::vector<MoviChunk> chunks = PlanMovi(p, l);
    l.audioChunks = 0;
    for (const MoviChunk &c : chunks)
        l.audioChunks += c.video ? 0 : 1;
    l.idx1Offset = chunks.empty() ? l.firstChunkOffset
                                  : chunks.back().offset + 8 + chunks.back().bytes + (chunks.back().bytes & 1);
    l.fileBytes = l.idx1Offset + 8 + 16 * static_cast<uint64_t>(chunks.size());
    return l;
}

std::vector<uint8_t> AviFrameBytes(const AviParams &p, int frame)
{
    if (p.video == AviVideo::Yuy2)
        return MakeYuy2Frame(frame, p.width, p.height);
    return MakeBgr24Frame(frame, p.width, p.height, p.video != AviVideo::Bgr24TopDown);
}

std::vector<uint8_t> BuildAvi(const AviParams &p, AviLayout *layoutOut)
{
    AviLayout l = PlanAvi(p);
    bool video = HasVideo(p);
    std::vector<uint64_t> audioChunks = AudioChunkSizes(p, l);
    audioChunks.erase(std::remove(audioChunks.begin(), audioChunks.end(), 0u), audioChunks.end());
    const char *videoId = "00db";
    const char *audioId = video ? "01wb" : "00wb";
    uint32_t maxAudioChunk = 0;
    for (uint64_t s : audioChunks)
        maxAudioChunk = std::max(maxAudioChunk, static_cast<uint32_t>(s * p.pcm.BlockAlign()));

    CByteBuffer b;
    size_t riff = b.BeginList("RIFF", "AVI ");
    size_t hdrl = b.BeginList("LIST", "hdrl");

    size_t avih = b.BeginChunk("avih");
    // Without video the "frame" is one audio chunk.
    double frameUs = video ? 1e6 * p.fpsDen / p.fpsNum : 1000.0 * p.audioChunkMs;
    uint64_t bytesPerSec = (video ? static_cast<uint64_t>(l.frameBytes) * p.fpsNum / p.fpsDen : 0) +
                           (p.audio ? static_cast<uint64_t>(p.pcm.BytesPerSecond()) : 0);
    // Adding 0.5 rounds to the nearest microsecond: 30000/1001 fps gives 33367.
    b.PutU32(static_cast<uint32_t>(frameUs + 0.5));
    b.PutU32(static_cast<uint32_t>(std::min<uint64_t>(bytesPerSec, 0xFFFFFFFFu)));
    b.PutU32(0);  // padding granularity
    b.PutU32(kAvifHasIndex | (video && p.audio ? kAvifIsInterleaved : 0));
    b.PutU32(video ? l.frames : static_cast<uint32_t>(audioChunks.size()));
    b.PutU32(0);  // initial frames
    b.PutU32((video ? 1 : 0) + (p.audio ? 1 : 0));
    b.PutU32(std::max(l.frameBytes, maxAudioChunk) + 8);
    b.PutU32(video ? static_cast<uint32_t>(p.width) : 0);
    b.PutU32(video ? static_cast<uint32_t>(p.height) : 0);
    b.PutZeros(16);
    b.EndChunk(avih);

    if (video) {
        size_t strl = b.BeginList("LIST", "strl");
        PutStreamHeader(b, "vids", p.video == AviVideo::Yuy2 ? "YUY2" : "DIB ", p.fpsDen, p.fpsNum, l.frames,
                        l.frameBytes, 0, p.width, p.height);
        size_t strf = b.BeginChunk("strf");
        PutBitmapInfoHeader(b, p, l.frameBytes);
        b.EndChunk(strf);
        b.EndChunk(strl);
    }
    if (p.audio) {
        size_t strl = b.BeginList("LIST", "strl");
        uint32_t align = static_cast<uint32_t>(p.pcm.BlockAlign());
        PutStreamHeader(b, "auds", nullptr, align, static_cast<uint32_t>(p.pcm.BytesPerSecond()),
                        static_cast<uint32_t>(l.audioSamples), maxAudioChunk, align, 0, 0);
        size_t strf = b.BeginChunk("strf");
        PutWaveFormat(b, p.pcm, true);
        b.EndChunk(strf);
        b.EndChunk(strl);
    }
    b.EndChunk(hdrl);

    size_t movi = b.BeginList("LIST", "movi");
    std::vector<MoviChunk> chunks = PlanMovi(p, l);
    for (const MoviChunk &c : chunks) {
        std::vector<uint8_t> data;
        if (c.video)
            data = AviFrameBytes(p, static_cast<int>(c.first));
        else
            AppendPcm(p.pcm, c.first, c.count, data);
        size_t chunk = b.BeginChunk(c.video ? videoId : audioId);
        b.PutBytes(data.data(), data.size());
        b.EndChunk(chunk);
    }
    b.EndChunk(movi);

    size_t idx1 = b.BeginChunk("idx1");
    for (const MoviChunk &c : chunks) {
        b.PutFourCC(c.video ? videoId : audioId);
        b.PutU32(kAviifKeyframe);
        // Offsets count from the "movi" form type, not from the start of the file, so the first
        // entry holds 4. They match the buffer only while the chunks are padded there as PlanMovi
        // assumes.
        b.PutU32(static_cast<uint32_t>(c.offset - l.moviOffset));
        b.PutU32(c.bytes);
    }
    b.EndChunk(idx1);
    b.EndChunk(riff);

    if (layoutOut)
        *layoutOut = l;
    // Damage goes on last, over the finished bytes, so surviving headers still describe the whole
    // file, as *layoutOut does.
    ApplyDamage(b.Bytes(), p.damage);
    return std::move(b.Bytes());
}

bool WriteAvi(const std::string &path, const AviParams &params, AviLayout *layout, std::string *error)
{
    // BuildAvi checks nothing itself and divides by both parts of the frame rate, so bad
    // parameters must stop here. *layout then stays untouched.
    std::string why = CheckAviParams(params);
    if (!why.empty()) {
        if (error)
            *error = why;
        return false;
    }
    return WriteFileBytes(path, BuildAvi(params, layout), error);
}

}  // namespace kvtest

namespace kvtest {

AviPrefix AviContentWithin(const AviParams &params, uint64_t bytes)
{
    AviPrefix r;
    AviLayout l = PlanAvi(params);
    for (const MoviChunk &c : PlanMovi(params, l)) {
        uint64_t dataStart = c.offset + 8;
        // A missing pad byte does not make a chunk incomplete. A first frame of 57600 bytes whose
        // chunk starts at 326 ends at 57934: a cut there counts one frame, a cut one byte earlier
        // none.
        if (dataStart + c.bytes <= bytes) {
            if (c.video)
                ++r.frames;
            else
                r.audioBytes += c.bytes;
        } else if (!c.video && dataStart < bytes) {
            // A cut frame counts for nothing, but the bytes left of a cut audio chunk are kept
            // apart, so a test can accept a range. Chunks do not overlap, so at most one adds to
            // this.
            r.partialAudioBytes += bytes - dataStart;
        }
    }
    return r;
}

}  // namespace kvtest
