// One xvidcore encoder instance with the encoder filter's fixed settings: created at the start
// of a streaming run, fed one picture per call, destroyed at its end. Portable (xvid.h only),
// so it is also built and tested natively against the same library.
#pragma once

#include <cstdint>

namespace kv {

// Default settings of the encoder filter.
inline constexpr int kMp4DefaultBitrate = 512000;  // bits per second
inline constexpr int kMp4DefaultFrameRate = 25;    // frames per second

// The whole frame rate of a picture duration in 100-ns units: floor(10^7 / avg + 0.5), at
// least 1 (a longer duration would round to 0, which xvidcore divides by); 25 when the
// duration is unknown (0 or negative).
int Mp4FrameRateFromAvgTime(int64_t avgTimePerFrame);

// Bytes of one DIB row of 24-bit pixels: ((width * 24 + 31) / 32) * 4; 0 for a width <= 0 or
// one whose row does not fit in 31 bits.
uint32_t Mp4Bgr24Stride(int width);

// The largest frame xvidcore can write for a picture of that size: every coefficient of every
// block escape-coded (6 blocks x 64 x 30 bits = 1440 bytes) plus the macroblock header, per
// macroblock, and the stream headers once. 0 for sides <= 0 or a result above 1 GiB.
uint32_t Mp4MaxFrameBytes(int width, int height);

struct Mp4EncodedFrame {
    int length = 0;        // bytes written into the output buffer
    bool keyFrame = false;  // the encoder flagged an intra (key) frame
};

class CXvidSession {
public:
    CXvidSession() = default;
    ~CXvidSession() { Destroy(); }
    CXvidSession(const CXvidSession &) = delete;
    CXvidSession &operator=(const CXvidSession &) = delete;

    // Global initialisation with processor detection, then an encoder of width x height with
    // the single-pass rate control at `bitrate` and `frameRate` frames per second (Advanced
    // Simple Profile level 4, key frame at least every 30 frames, no B-frames, quantisers
    // 1..31). Any earlier instance is destroyed first. Returns xvidcore's result (0 on
    // success, negative on failure); a frame rate below 1 fails with XVID_ERR_FAIL without
    // reaching xvidcore.
    int Create(int width, int height, int bitrate, int frameRate);

    // Encodes one bottom-up BGR24 picture of the created size (rows of `stride` bytes) into
    // `out`, which holds `outCapacity` bytes. Returns xvidcore's byte count or a negative
    // error; without an encoder instance, or with a buffer smaller than Mp4MaxFrameBytes for
    // the size, XVID_ERR_FAIL without calling xvidcore.
    int Encode(const uint8_t *picture, int stride, uint8_t *out, uint32_t outCapacity, Mp4EncodedFrame *frame);

    // Destroys the instance, if there is one.
    void Destroy();

    bool IsOpen() const { return m_handle != nullptr; }

private:
    void *m_handle = nullptr;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace kv
