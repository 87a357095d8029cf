// The FLV and SWF byte builders over fuzzed sizes, rates, times, codes and bodies, each result
// read back by a reader of the formats (not the writer's code) and compared with what was
// asked: the SWF stage and frame rate, record headers of both lengths, FLV tags with their
// sizes and times, the VP6 crop and the metadata's duration field.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/flvkit/FlashTags.h"
#include "tests/support/SwfHeaderReader.h"

namespace {

// Cuts the fuzz input into a size, rate, code, time and body, builds SWF and FLV pieces from them,
// and decodes the results independently. Take consumes the fields from the front in a fixed order,
// so changing that order changes the meaning of stored inputs. Le and Be read back SWF and FLV
// integers respectively. A mismatch aborts the process, which the fuzzer reports as a crash.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// With too few bytes left it returns zero and consumes nothing, so short inputs still run and a
// later, narrower read may succeed.
template <typename T> T Take(const uint8_t *&data, size_t &size)
{
    T v{};
    if (size >= sizeof v) {
        std::memcpy(&v, data, sizeof v);
        data += sizeof v;
        size -= sizeof v;
    }
    return v;
}

// There is no bounds check: at + bytes must lie within the vector.
uint32_t Le(const std::vector<uint8_t> &b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b[at + i];
    return v;
}

uint32_t Be(const std::vector<uint8_t> &b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | b[at + i];
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The result is 1 to 65535, never zero and still fitting the 16-bit size fields checked below.
    const int width = 1 + Take<uint16_t>(data, size) % 65535;
    const int height = 1 + Take<uint16_t>(data, size) % 65535;
    const double rate = Take<uint16_t>(data, size) / 100.0;
    const uint16_t code = Take<uint16_t>(data, size) % 1024;
    const uint32_t ms = Take<uint32_t>(data, size);
    const std::vector<uint8_t> body(data, data + size);

    size_t frameCountAt = 0;
    const std::vector<uint8_t> swf = flashtags::SwfHeader(width, height, rate, &frameCountAt);
    kvtest::SwfHeaderFields h;
    Check(kvtest::ReadSwfHeader(swf.data(), swf.size(), &h));
    Check(h.xMin == 0 && h.yMin == 0 && h.xMax == int64_t(width) * 20 && h.yMax == int64_t(height) * 20);
    // Rates run up to 655.35 but the header is expected to stop at 255.99; the tolerance is one
    // step of 1/256.
    Check(std::fabs(h.frameRate - (rate < 255.99 ? rate : 255.99)) <= 1.0 / 256);
    Check(h.headerBytes == swf.size() && frameCountAt == swf.size() - 2);

    const std::vector<uint8_t> tag = flashtags::SwfTag(code, body);
    const uint32_t head = Le(tag, 0, 2);
    Check(head >> 6 == code);
    const bool longForm = (head & 63) == 63;
    // A length field of 63 announces a 32-bit length after it, so a 62-byte body is short and a
    // 63-byte body is already long.
    Check(longForm == (body.size() >= 63));
    const size_t length = longForm ? Le(tag, 2, 4) : (head & 63);
    const size_t at = longForm ? 6 : 2;
    Check(length == body.size() && tag.size() == at + length);
    Check(std::equal(body.begin(), body.end(), tag.begin() + long(at)));

    const std::vector<uint8_t> video = flashtags::SwfDefineVideo(uint16_t(ms), width, height);
    Check(Le(video, 0, 2) >> 6 == 60 && Le(video, 6, 2) == uint16_t(width) && Le(video, 8, 2) == uint16_t(height));

    const std::vector<uint8_t> flv = flashtags::FlvTag(uint8_t(code), ms, body);
    Check(flv[0] == uint8_t(code) && Be(flv, 1, 3) == body.size() % (1u << 24));
    // The time is split: its low 24 bits come first and its top byte follows, so 0x01000000 gives
    // 0 and then 1.
    Check((Be(flv, 4, 3) | uint32_t(flv[7]) << 24) == ms && Be(flv, 8, 3) == 0);
    Check(Be(flv, flv.size() - 4, 4) == 11 + body.size());

    const std::vector<uint8_t> prefix = flashtags::FlvVp6Prefix((ms & 1) != 0, width, height);
    Check(prefix.size() == 2 && (prefix[0] & 15) == 4 && (prefix[0] >> 4) == ((ms & 1) ? 1 : 2));
    // The nibbles hold the padding up to a multiple of 16: height 1080 gives 8, and the outer
    // modulo turns 16 into 0 for width 1920.
    Check((prefix[1] >> 4) == (16 - width % 16) % 16 && (prefix[1] & 15) == (16 - height % 16) % 16);

    size_t durationAt = 0;
    const std::vector<uint8_t> meta =
        flashtags::FlvMetadataTag({{"width", double(width)}, {"framerate", rate}}, &durationAt);
    Check(meta[0] == 18 && durationAt + 8 <= meta.size());
    // One type byte sits between the 8-letter name and the value, hence 9 back.
    Check(std::memcmp(&meta[durationAt - 9], "duration", 8) == 0);
    return 0;
}
