// FLV tags, the onMetaData record and SWF records.
#include "platform/flvkit/FlashTags.h"

#include <cstring>

namespace flashtags {

namespace {

// FLV and AMF fields are big-endian and use Put16, Put24 and Put32; SWF fields are little-endian
// and use the PutLe pair. Bits above a field's width are dropped, which lets the wider ones pass v
// on unmasked.
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void Put24(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 16));
    Put16(out, v);
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    Put24(out, v);
}

void PutLe16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v)
{
    PutLe16(out, v);
    PutLe16(out, v >> 16);
}

// An AMF key: a 16-bit length, then the characters without a terminator.
void PutName(std::vector<uint8_t>& out, const std::string& name)
{
    Put16(out, uint32_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

void PutNumber(std::vector<uint8_t>& out, double v)
{
    out.push_back(0);  // AMF number
    // The room is made first and the address taken afterwards, because resize may move the buffer.
    out.resize(out.size() + 8);
    PutDoubleBE(&out[out.size() - 8], v);
}

// MSB-first bit packing for the SWF rectangle.
struct BitWriter {
    std::vector<uint8_t>& out;
    // 8 means no byte is open, so the first bit appends one. Unused low bits of the last byte stay
    // zero, and whatever is appended to out next starts on a byte boundary.
    int used = 8;
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (used == 8) {
                out.push_back(0);
                used = 0;
            }
            if ((value >> i) & 1)
                out.back() |= uint8_t(0x80 >> used);
            ++used;
        }
    }
};

}  // namespace

// A twip is a twentieth of a pixel: 320 pixels give 6400. The product is 64-bit so it cannot
// overflow before it is clamped.
int32_t SwfTwips(int pixels)
{
    const int64_t twips = int64_t(pixels) * 20;
    return twips < 0 ? 0 : (twips > kSwfMaxTwips ? kSwfMaxTwips : int32_t(twips));
}

// Smallest signed field that holds the value: 6400 takes 13 bits and the sign, so 14. Negative
// values are complemented first; 0 and -1 both need 1.
int SwfSignedBits(int32_t value)
{
    int bits = 1;  // the sign bit
    for (uint32_t v = uint32_t(value < 0 ? ~value : value); v; v >>= 1)
        ++bits;
    return bits;
}

// Shifting the copied bits gives the same order on any host: 1.0 is stored as 3F F0 and six zero
// bytes.
void PutDoubleBE(uint8_t* at, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i)
        at[i] = uint8_t(bits >> (56 - 8 * i));
}

// Writes 13 bytes. The flags are 5 for audio with video; 9 is the header's own length, and the 0
// is the previous-tag size that stands before the first tag.
std::vector<uint8_t> FlvHeader(bool video, bool audio)
{
    std::vector<uint8_t> out = {'F', 'L', 'V', 1, uint8_t((audio ? 4 : 0) | (video ? 1 : 0))};
    Put32(out, 9);
    Put32(out, 0);
    return out;
}

std::vector<uint8_t> FlvMetadataTag(const std::vector<std::pair<std::string, double>>& numbers, size_t* durationAt)
{
    std::vector<uint8_t> body;
    body.push_back(2);  // AMF string
    PutName(body, "onMetaData");
    body.push_back(8);  // ECMA array
    // One more than the caller's numbers, for the duration entry that comes first.
    Put32(body, uint32_t(numbers.size() + 1));
    PutName(body, "duration");
    PutNumber(body, 0);
    // The double starts at body offset 29; with the 11-byte tag header before it, the caller gets
    // 40.
    const size_t duration = body.size() - 8;
    for (const auto& n : numbers) {
        PutName(body, n.first);
        PutNumber(body, n.second);
    }
    Put24(body, 9);  // object end
    *durationAt = 11 + duration;
    return FlvTag(18, 0, body);
}

// The time is split: its low 24 bits come first, then the top 8, so 0x01234567 is written 23 45 67
// 01. The closing size counts the 11 header bytes and the body but not itself.
std::vector<uint8_t> FlvTag(uint8_t type, uint32_t ms, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out;
    out.reserve(body.size() + 15);
    out.push_back(type);
    Put24(out, uint32_t(body.size()));
    Put24(out, ms & 0xFFFFFF);
    out.push_back(uint8_t(ms >> 24));
    Put24(out, 0);
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, uint32_t(11 + body.size()));
    return out;
}

// VP6 codes whole 16-pixel blocks, and the second byte says how much to crop: 320x180 is coded as
// 320x192, giving 0x0C. The first byte is 0x14 for a key frame, 0x24 otherwise.
std::vector<uint8_t> FlvVp6Prefix(bool key, int width, int height)
{
    const int cols = (width + 15) / 16, rows = (height + 15) / 16;
    return {uint8_t(((key ? 1 : 2) << 4) | 4), uint8_t(((16 * cols - width) << 4) | (16 * rows - height))};
}

// Rates between two steps take the lower one, so 32000 is marked as 22050; 44100 stereo gives
// 0x2F.
uint8_t FlvMp3Flags(int sampleRate, int channels)
{
    const int rate = sampleRate >= 44100 ? 3 : (sampleRate >= 22050 ? 2 : (sampleRate >= 11025 ? 1 : 0));
    return uint8_t((2 << 4) | (rate << 2) | (1 << 1) | (channels > 1 ? 1 : 0));
}

// The rectangle's length varies with the stage, so the frame count's offset is reported rather
// than fixed. At 320x240 the fields take 14 bits: 5 + 4 * 14 = 61 bits fill 8 bytes, and the count
// is at offset 18.
std::vector<uint8_t> SwfHeader(int width, int height, double frameRate, size_t* frameCountAt)
{
    std::vector<uint8_t> out = {'F', 'W', 'S', 8};
    PutLe32(out, 0);
    // The stage in twips as a RECT: 5 bits of field width, then Xmin, Xmax, Ymin, Ymax as
    // signed fields of that width, as few bits as the larger side needs.
    const int32_t xMax = SwfTwips(width), yMax = SwfTwips(height);
    const int nbits = SwfSignedBits(xMax > yMax ? xMax : yMax);
    BitWriter bits{out};
    bits.Put(uint32_t(nbits), 5);
    bits.Put(0, nbits);
    bits.Put(uint32_t(xMax), nbits);
    bits.Put(0, nbits);
    bits.Put(uint32_t(yMax), nbits);
    // 8.8 fixed point: held to what the field holds.
    const double fps = frameRate > 0 ? (frameRate < 255.99 ? frameRate : 255.99) : 0.0;
    const uint32_t rate = uint32_t(fps * 256 + 0.5);
    PutLe16(out, rate);
    *frameCountAt = out.size();
    PutLe16(out, 0);
    return out;
}

// The length shares 16 bits with the code, and 63 there announces a 32-bit length, so a body of
// exactly 63 bytes already takes the long form. Code 61 with 10 bytes is 0x0F4A, written 4A 0F.
std::vector<uint8_t> SwfTag(uint16_t code, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out;
    if (body.size() < 63) {
        PutLe16(out, uint32_t(code) << 6 | uint32_t(body.size()));
    } else {
        PutLe16(out, uint32_t(code) << 6 | 63);
        PutLe32(out, uint32_t(body.size()));
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The leading 1 is the character id, which SwfPlaceVideo and SwfVideoFrame repeat; all three must
// agree.
std::vector<uint8_t> SwfDefineVideo(uint16_t frames, int width, int height)
{
    std::vector<uint8_t> body;
    PutLe16(body, 1);
    PutLe16(body, frames);
    PutLe16(body, uint32_t(width));
    PutLe16(body, uint32_t(height));
    body.push_back(0);  // no deblocking, no smoothing
    body.push_back(4);  // VP6
    return SwfTag(60, body);
}

std::vector<uint8_t> SwfPlaceVideo()
{
    std::vector<uint8_t> body = {0x06};  // has character, has matrix
    PutLe16(body, 1);                    // depth
    PutLe16(body, 1);                    // character
    body.push_back(0);                   // identity matrix
    return SwfTag(26, body);
}

std::vector<uint8_t> SwfVideoFrame(uint16_t frame, const uint8_t* data, size_t bytes)
{
    std::vector<uint8_t> body;
    PutLe16(body, 1);
    PutLe16(body, frame);
    body.insert(body.end(), data, data + bytes);
    return SwfTag(61, body);
}

// The format is given twice, for playback and for the stream, and only the second carries the MP3
// codec number: 44100 stereo gives 0x0F and 0x2F.
std::vector<uint8_t> SwfMp3StreamHead(int sampleRate, int channels, uint16_t samplesPerFrame)
{
    const int rate = sampleRate >= 44100 ? 3 : (sampleRate >= 22050 ? 2 : (sampleRate >= 11025 ? 1 : 0));
    const uint8_t format = uint8_t((rate << 2) | (1 << 1) | (channels > 1 ? 1 : 0));
    std::vector<uint8_t> body = {format, uint8_t((2 << 4) | format)};
    PutLe16(body, samplesPerFrame);
    PutLe16(body, 0);  // latency seek
    return SwfTag(45, body);
}

std::vector<uint8_t> SwfMp3Block(uint16_t samples, const uint8_t* data, size_t bytes)
{
    std::vector<uint8_t> body;
    PutLe16(body, samples);
    PutLe16(body, 0);
    body.insert(body.end(), data, data + bytes);
    return SwfTag(19, body);
}

std::vector<uint8_t> SwfShowFrame()
{
    return SwfTag(1, {});
}

std::vector<uint8_t> SwfEnd()
{
    return SwfTag(0, {});
}

}  // namespace flashtags
