// Reads the stream headers a media type is made from: an MPEG video sequence header, an MPEG
// audio frame header and an AC-3 sync frame header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

struct MpegVideoHeader {
    int width = 0, height = 0;
    int frameRateNum = 0, frameRateDen = 0;  // 0 when the code is not one of the table's
    int aspectCode = 0;
    int bitRate = 0;                          // bit/s, 0 when variable
    size_t size = 0;                          // of the sequence header, matrices included
};

struct MpegAudioHeader {
    int layer = 0;      // 1, 2 or 3
    int mpeg2 = 0;      // 1 for MPEG-2/2.5 sampling rates
    int sampleRate = 0, channels = 0;
    int bitRate = 0;    // bit/s
    int frameBytes = 0;
};

struct Ac3Header {
    int sampleRate = 0, channels = 0;  // full-band channels plus the low-frequency one
    int bitRate = 0;
    int frameBytes = 0;
};

// The sequence header (00 00 01 B3) at data.
bool ReadMpegVideoHeader(const uint8_t *data, size_t size, MpegVideoHeader *header);
// The frame header (sync 0xFFE) at data.
bool ReadMpegAudioHeader(const uint8_t *data, size_t size, MpegAudioHeader *header);
// The sync frame header (0B 77) at data.
bool ReadAc3Header(const uint8_t *data, size_t size, Ac3Header *header);

}  // namespace kv
