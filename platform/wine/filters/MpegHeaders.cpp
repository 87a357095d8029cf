/*
 * Decodes three kinds of stream header from raw bytes into plain structs. The readers work alone
 * and share nothing but constant tables, and each expects the header to start exactly at the
 * pointer it gets, so a caller that doesn't know the position has to try offsets itself. Each one
 * clears its result, checks length and sync bytes, then unpacks the bit fields. The result counts
 * only when true comes back, because a late rejection can leave some fields filled.
 */
#include "platform/wine/filters/MpegHeaders.h"

namespace kv {

namespace {

const int kFrameRates[][2] = {{0, 0},        {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001},
                              {30, 1},       {50, 1},       {60000, 1001}, {60, 1}};

const int kAudioRates[3] = {44100, 48000, 32000};
const int kAudioBitRates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};

const int kAc3Rates[3] = {48000, 44100, 32000};
const int kAc3BitRates[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
const int kAc3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};

}  // namespace

bool ReadMpegVideoHeader(const uint8_t *p, size_t size, MpegVideoHeader *h)
{
    *h = MpegVideoHeader();
    if (size < 12 || p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xb3)
        return false;
    // Width and height are 12 bits each, packed into three bytes: 2D 02 40 gives 0x2D0 = 720 and
    // 0x240 = 576.
    h->width = p[4] << 4 | p[5] >> 4;
    h->height = (p[5] & 0x0f) << 8 | p[6];
    h->aspectCode = p[7] >> 4;
    const int rate = p[7] & 0x0f;
    if (rate > 0 && rate < 9) {
        h->frameRateNum = kFrameRates[rate][0];
        h->frameRateDen = kFrameRates[rate][1];
    }
    // An 18-bit count of 400 bit/s units: 0E A6 00 gives 15000, so 6000000 bit/s. All ones stands
    // for a variable rate.
    const int bits = p[8] << 10 | p[9] << 2 | p[10] >> 6;
    h->bitRate = bits == 0x3ffff ? 0 : bits * 400;
    size_t len = 12;
    if (p[11] & 2) {  // intra matrix, whose last bit holds the next flag
        len += 64;
        if (len > size)
            return false;
        // Each matrix is 64 bytes but starts one bit early, in the last bit of the byte before it.
        // The size is therefore 12, 76 or 140 bytes.
        if (p[len - 1] & 1)
            len += 64;
    } else if (p[11] & 1) {
        len += 64;
    }
    if (len > size || h->width == 0 || h->height == 0)
        return false;
    h->size = len;
    return true;
}

bool ReadMpegAudioHeader(const uint8_t *p, size_t size, MpegAudioHeader *h)
{
    *h = MpegAudioHeader();
    if (size < 4 || p[0] != 0xff || (p[1] & 0xe0) != 0xe0)
        return false;
    const int version = (p[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layerBits = (p[1] >> 1) & 3;
    const int rateIndex = (p[2] >> 2) & 3;
    const int bitIndex = p[2] >> 4;
    if (version == 1 || layerBits == 0 || rateIndex == 3 || bitIndex == 0 || bitIndex == 15)
        return false;
    h->layer = 4 - layerBits;
    h->mpeg2 = version != 3;
    h->sampleRate = kAudioRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    h->channels = (p[3] >> 6) == 3 ? 1 : 2;
    h->bitRate = kAudioBitRates[h->mpeg2][h->layer - 1][bitIndex] * 1000;
    const int padding = (p[2] >> 1) & 1;
    // Layer 1 counts in slots of four bytes, the others in bytes. Layer 3 at 128000 bit/s and
    // 44100 Hz gives 144 * 128000 / 44100 = 417, or 418 with padding.
    if (h->layer == 1)
        h->frameBytes = (12 * h->bitRate / h->sampleRate + padding) * 4;
    else
        h->frameBytes = (h->layer == 3 && h->mpeg2 ? 72 : 144) * h->bitRate / h->sampleRate + padding;
    return true;
}

bool ReadAc3Header(const uint8_t *p, size_t size, Ac3Header *h)
{
    *h = Ac3Header();
    if (size < 7 || p[0] != 0x0b || p[1] != 0x77)
        return false;
    const int rateCode = p[4] >> 6;
    const int sizeCode = p[4] & 0x3f;
    if (rateCode == 3 || sizeCode >= 38 || (p[5] >> 3) > 10)
        return false;
    h->sampleRate = kAc3Rates[rateCode];
    h->bitRate = kAc3BitRates[sizeCode >> 1] * 1000;
    const int kbps = kAc3BitRates[sizeCode >> 1];
    // Counted in 16-bit words. 448 kbit/s gives 896 words (1792 bytes) at 48 kHz; at 44.1 kHz it
    // gives 975, and an odd size code adds one.
    const int words = rateCode == 0 ? 2 * kbps : rateCode == 2 ? 3 * kbps : kbps * 320 / 147 + (sizeCode & 1);
    h->frameBytes = words * 2;
    // acmod, then the optional mix levels before the low-frequency flag
    const int acmod = p[6] >> 5;
    int bit = 3;
    if ((acmod & 1) && acmod != 1)
        bit += 2;
    if (acmod & 4)
        bit += 2;
    if (acmod == 2)
        bit += 2;
    // With acmod 7 both optional fields are present, so bit is 3 + 2 + 2 = 7, the last one of this
    // byte; it can't run into the next.
    const int lfe = (p[6] >> (7 - bit)) & 1;
    h->channels = kAc3Channels[acmod] + lfe;
    return true;
}

}  // namespace kv
