// Program stream bytes made by code, for the native tests and fuzz seeds of the pack/PES
// reader: MPEG-2 pack headers and PES packets with time stamps, and the stream headers a
// splitter makes its types from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvtest {

// A 14-byte MPEG-2 pack header.
void AppendPackHeader(std::vector<uint8_t> &out);
// A PES packet of streamId with a time stamp (90 kHz) or none (pts < 0); for private stream 1
// the payload starts with its sub-stream header as given.
void AppendPes(std::vector<uint8_t> &out, uint8_t streamId, int64_t pts, const std::vector<uint8_t> &payload);
// An MPEG-2 video sequence header of that size at 25 frames/s, with its extension start code.
std::vector<uint8_t> SequenceHeader(int width, int height);
// An MPEG-1 layer II frame header, 48 kHz stereo 192 kbit/s, then zeros to the frame's size.
std::vector<uint8_t> Mp2Frame();
// An AC-3 frame header, 48 kHz 3/2 with the low-frequency channel at 384 kbit/s, and zeros.
std::vector<uint8_t> Ac3Frame();

// A short program stream: `packs` packs each holding a video PES (the sequence header first)
// and an MPEG audio PES, pictures 40 ms apart from firstPts.
std::vector<uint8_t> SmallProgramStream(int packs, int64_t firstPts);

}  // namespace kvtest
