/*
 * Finds the MP3 frames in a byte stream and builds the info frame that is stored ahead of them.
 * ParseMp3Header decodes four bytes; Mp3FrameTracker uses it to hop from header to header and
 * collects offsets, counts and whether the bit rate stays the same. BuildXingFrame turns those
 * totals into a frame, so the pieces must be added in stream order, and the last one before it is
 * called. XingFrameBytes fixes that frame's size, by which the seek table shifts the tracked
 * offsets.
 */
#include "filters/audio/mp3/Mp3Stream.h"

#include <cstring>

namespace kv {

namespace {

// Index 0 means free format, which the parser refuses, so the zero is not used as a rate. The
// second table serves both MPEG-2 and MPEG-2.5.
const int kBitratesV1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const int kBitratesV2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
// The lower versions divide these: 44100 becomes 22050 for MPEG-2 and 11025 for MPEG-2.5.
const int kRatesV1[3] = {44100, 48000, 32000};

uint32_t FrameBytesOf(int version, int bitrateKbps, int sampleRate, bool padding)
{
    // Samples per frame divided by 8 bits: 1152 / 8 = 144, 576 / 8 = 72. At 128 kbps and 44100 Hz
    // the division gives 417 bytes, or 418 with padding.
    const uint32_t slots = version == 1 ? 144u : 72u;
    return slots * uint32_t(bitrateKbps) * 1000u / uint32_t(sampleRate) + (padding ? 1u : 0u);
}

// Side information between the header and the main data, by version and mode.
uint32_t SideInfoBytes(const MpegAudioHeader &h)
{
    const bool mono = h.channelMode == 3;
    if (h.version == 1)
        return mono ? 17 : 32;
    return mono ? 9 : 17;
}

constexpr uint32_t kXingFlags = 0x0F;  // frames, bytes, seek table, quality
constexpr uint32_t kXingBodyBytes = 4 + 4 + 4 + 4 + 100 + 4;

void PutBigEndian(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace

bool ParseMp3Header(const uint8_t *p, MpegAudioHeader *header)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    if (versionBits == 1 || layerBits != 1)
        return false;
    MpegAudioHeader h;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.bitrateIndex = p[2] >> 4;
    h.sampleRateIndex = (p[2] >> 2) & 3;
    // Besides refusing free format and reserved values, this keeps both indexes inside the tables
    // read next.
    if (h.bitrateIndex == 0 || h.bitrateIndex == 15 || h.sampleRateIndex == 3)
        return false;
    h.bitrateKbps = (h.version == 1 ? kBitratesV1 : kBitratesV2)[h.bitrateIndex];
    h.sampleRate = kRatesV1[h.sampleRateIndex] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    h.padding = (p[2] >> 1) & 1;
    h.channelMode = p[3] >> 6;
    h.frameBytes = FrameBytesOf(h.version, h.bitrateKbps, h.sampleRate, h.padding);
    h.samplesPerFrame = h.version == 1 ? 1152 : 576;
    *header = h;
    return true;
}

void Mp3FrameTracker::Add(const uint8_t *data, size_t len)
{
    const uint64_t pieceStart = m_bytes;
    m_bytes += len;
    // Bytes before this piece are the few kept from the one before (a split header).
    auto byteAt = [&](uint64_t offset) {
        return offset < pieceStart ? m_carry[size_t(offset - m_carryStart)] : data[offset - pieceStart];
    };
    // A frame's body need not have arrived. After a 417-byte frame at offset 0 in a 300-byte
    // piece, m_nextFrame is 417 and the loop ends; a second 300-byte piece then has the next
    // header at its byte 117.
    while (m_nextFrame + 4 <= m_bytes) {
        const uint8_t bytes[4] = {byteAt(m_nextFrame), byteAt(m_nextFrame + 1), byteAt(m_nextFrame + 2),
                                  byteAt(m_nextFrame + 3)};
        MpegAudioHeader h;
        if (!ParseMp3Header(bytes, &h)) {
            ++m_nextFrame;  // not a frame: look one byte further
            continue;
        }
        if (m_frames == 0)
            m_first = h;
        else if (h.bitrateIndex != m_first.bitrateIndex)
            m_constant = false;
        ++m_frames;
        m_offsets.push_back(m_nextFrame);
        m_nextFrame += h.frameBytes;
    }
    // Collected in a local array because byteAt may still be reading m_carry. The loop above stops
    // with fewer than four bytes left, so at most three are kept, and none when the next header
    // lies beyond this piece.
    uint8_t carry[4] = {};
    size_t kept = 0;
    for (uint64_t at = m_nextFrame; at < m_bytes; ++at)
        carry[kept++] = byteAt(at);
    std::memcpy(m_carry, carry, kept);
    m_carryStart = m_nextFrame;
}

// For MPEG-1 stereo at 44100 Hz the need is 4 + 32 + 120 = 156 bytes: 32 kbps gives 104, 40 gives
// 130 and 48 gives exactly 156.
uint32_t XingFrameBytes(const MpegAudioHeader &like)
{
    const uint32_t needed = 4 + SideInfoBytes(like) + kXingBodyBytes;
    const int *rates = like.version == 1 ? kBitratesV1 : kBitratesV2;
    for (int index = 1; index < 15; ++index) {
        const uint32_t bytes = FrameBytesOf(like.version, rates[index], like.sampleRate, false);
        if (bytes >= needed)
            return bytes;
    }
    return FrameBytesOf(like.version, rates[14], like.sampleRate, false);
}

std::vector<uint8_t> BuildXingFrame(const Mp3FrameTracker &frames)
{
    if (!frames.HasFirst())
        return {};
    const MpegAudioHeader &like = frames.First();
    const uint32_t size = XingFrameBytes(like);
    const int *rates = like.version == 1 ? kBitratesV1 : kBitratesV2;
    int index = 1;
    // Recovers the bit rate index behind the size; sizes rise with the index, so just one matches.
    while (index < 14 && FrameBytesOf(like.version, rates[index], like.sampleRate, false) != size)
        ++index;
    std::vector<uint8_t> frame(size, 0);
    // The reverse of the version mapping in ParseMp3Header.
    const int versionBits = like.version == 1 ? 3 : like.version == 2 ? 2 : 0;
    frame[0] = 0xFF;
    frame[1] = uint8_t(0xE0 | (versionBits << 3) | (1 << 1) | 1);  // layer III, no CRC
    frame[2] = uint8_t((index << 4) | (like.sampleRateIndex << 2));
    frame[3] = uint8_t(like.channelMode << 6);

    // The tag follows the side information, at byte 36 for MPEG-1 stereo and 21 for mono. The side
    // information itself stays zero, so a decoder that plays the frame gets silence.
    uint8_t *x = frame.data() + 4 + SideInfoBytes(like);
    std::memcpy(x, frames.ConstantBitrate() ? "Info" : "Xing", 4);
    PutBigEndian(x + 4, kXingFlags);
    const uint64_t total = frames.Bytes() + size;
    // The frame count leaves this info frame out, while the byte count includes it.
    PutBigEndian(x + 8, frames.Frames());
    PutBigEndian(x + 12, uint32_t(total > 0xFFFFFFFFull ? 0xFFFFFFFFull : total));
    // Entry i: where the frame i percent of the way through the stream starts, in 256ths of
    // the file.
    const std::vector<uint64_t> &offsets = frames.FrameOffsets();
    for (int i = 0; i < 100; ++i) {
        // With 1000 frames, entry 50 points at frame 500. As i stops at 99, the index stays below
        // the number of frames.
        const size_t frame_i = size_t(uint64_t(i) * offsets.size() / 100);
        const uint64_t at = size + offsets[frame_i];
        // A frame that starts at byte 500000 of 1000000 gets 128.
        const uint64_t entry = at * 256 / total;
        x[16 + i] = uint8_t(entry > 255 ? 255 : entry);
    }
    return frame;
}

}  // namespace kv
