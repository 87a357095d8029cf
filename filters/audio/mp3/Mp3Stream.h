// A plain MP3 file's bookkeeping: MPEG audio layer III frame headers, the frames of a byte
// stream handed over in pieces, and the Xing/Info frame that opens the file and tells a player
// its length (frames, bytes and a seek table). Portable: no Windows headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv {

struct MpegAudioHeader {
    int version = 0;           // 1 (MPEG-1), 2 (MPEG-2), 25 (MPEG-2.5)
    int bitrateIndex = 0;      // 1..14
    int bitrateKbps = 0;
    int sampleRateIndex = 0;   // 0..2
    int sampleRate = 0;        // Hz
    int channelMode = 0;       // 0 stereo, 1 joint, 2 dual, 3 mono
    bool padding = false;
    uint32_t frameBytes = 0;       // header included
    uint32_t samplesPerFrame = 0;  // 1152 (MPEG-1) or 576
};

// The four bytes at p as a layer III header without free-format bit rate; false for anything
// else (no sync, reserved values, other layers).
bool ParseMp3Header(const uint8_t *p, MpegAudioHeader *header);

// Follows the frames of a stream written in pieces: where each frame starts and how long the
// stream is. Bytes before the first header and between frames that do not start a frame are
// skipped over (counted as bytes, not frames).
class Mp3FrameTracker {
public:
    void Add(const uint8_t *data, size_t len);
    bool HasFirst() const { return m_frames > 0; }
    const MpegAudioHeader &First() const { return m_first; }
    uint32_t Frames() const { return m_frames; }
    uint64_t Bytes() const { return m_bytes; }
    bool ConstantBitrate() const { return m_constant; }
    // Stream offset of every frame's first byte, in order.
    const std::vector<uint64_t> &FrameOffsets() const { return m_offsets; }

private:
    uint64_t m_bytes = 0;
    uint64_t m_nextFrame = 0;  // stream offset where the next header is expected
    uint8_t m_carry[4] = {};   // the stream's bytes from m_carryStart on: a header split over pieces
    uint64_t m_carryStart = 0;
    uint32_t m_frames = 0;
    bool m_constant = true;
    MpegAudioHeader m_first;
    std::vector<uint64_t> m_offsets;
};

// The size of the info frame for a stream whose frames look like `like`: the smallest layer III
// frame of its version, rate and mode that holds the whole Xing header.
uint32_t XingFrameBytes(const MpegAudioHeader &like);
// The info frame ("Info" for a constant bit rate, else "Xing") for the frames the tracker saw,
// stored ahead of them: frame count, byte count (this frame included), the 100-entry seek
// table and a quality of 0. Empty when the tracker saw no frame.
std::vector<uint8_t> BuildXingFrame(const Mp3FrameTracker &frames);

}  // namespace kv
