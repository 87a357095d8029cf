// Bytes of the FLV and SWF files the kit's multiplexers write (portable, no Windows headers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace flashtags {

// The FLV header and the first previous-tag size.
std::vector<uint8_t> FlvHeader(bool video, bool audio);

// An "onMetaData" script tag holding "duration" first (0, to be patched at `*durationAt`,
// counted from the tag's first byte, as a big-endian double), then the numbers in order.
std::vector<uint8_t> FlvMetadataTag(const std::vector<std::pair<std::string, double>>& numbers, size_t* durationAt);

// A tag of `type` (8 audio, 9 video) at `ms` with its body, followed by its previous-tag size.
std::vector<uint8_t> FlvTag(uint8_t type, uint32_t ms, const std::vector<uint8_t>& body);

// The VP6 video tag's first two bytes: frame type with codec id 4, then the crop of the
// coded size down to width x height.
std::vector<uint8_t> FlvVp6Prefix(bool key, int width, int height);

// The MP3 audio tag's first byte for a rate (Hz) and channel count.
uint8_t FlvMp3Flags(int sampleRate, int channels);

void PutDoubleBE(uint8_t* at, double value);

// The largest coordinate a RECT holds: 31 bits and the sign in a field of at most 31 bits.
constexpr int32_t kSwfMaxTwips = (1 << 30) - 1;
// Pixels as twips (20 each), held to 0..kSwfMaxTwips.
int32_t SwfTwips(int pixels);
// The bits a signed field needs for `value` (sign included), 1..32.
int SwfSignedBits(int32_t value);

// SWF: the uncompressed header up to the frame count (file length and frame count 0, to be
// patched at 4 and at `*frameCountAt`), for a stage of width x height pixels.
std::vector<uint8_t> SwfHeader(int width, int height, double frameRate, size_t* frameCountAt);
// A tag with its record header (long form when the body is 63 bytes or more).
std::vector<uint8_t> SwfTag(uint16_t code, const std::vector<uint8_t>& body);
// DefineVideoStream of character 1 with VP6 (codec 4).
std::vector<uint8_t> SwfDefineVideo(uint16_t frames, int width, int height);
// PlaceObject2 putting character 1 at depth 1.
std::vector<uint8_t> SwfPlaceVideo();
// VideoFrame of character 1.
std::vector<uint8_t> SwfVideoFrame(uint16_t frame, const uint8_t* data, size_t bytes);
// SoundStreamHead2 for MP3 at a rate and channel count, with `samplesPerFrame` per SWF frame.
std::vector<uint8_t> SwfMp3StreamHead(int sampleRate, int channels, uint16_t samplesPerFrame);
// SoundStreamBlock of MP3 frames holding `samples` samples.
std::vector<uint8_t> SwfMp3Block(uint16_t samples, const uint8_t* data, size_t bytes);
std::vector<uint8_t> SwfShowFrame();
std::vector<uint8_t> SwfEnd();

}  // namespace flashtags
