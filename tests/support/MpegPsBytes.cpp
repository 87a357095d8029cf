/*
 * Builds MPEG-2 program stream bytes in memory. Some functions append to the caller's vector,
 * others return one piece of an elementary stream, and SmallProgramStream joins them pack by pack.
 * Arguments are not checked, so sizes and time stamps must fit their bit fields.
 */
#include "tests/support/MpegPsBytes.h"

namespace kvtest {

void AppendPackHeader(std::vector<uint8_t> &out)
{
    // SCR 0, mux rate 0x0ffff, no stuffing
    const uint8_t pack[14] = {0, 0, 1, 0xba, 0x44, 0, 0x04, 0, 0x04, 0x01, 0x03, 0xff, 0xfb, 0xf8};
    out.insert(out.end(), pack, pack + 14);
}

void AppendPes(std::vector<uint8_t> &out, uint8_t streamId, int64_t pts, const std::vector<uint8_t> &payload)
{
    const bool timed = pts >= 0;
    // Counts what follows the length field: 3 header bytes, 5 of time stamp if there is one, and
    // the payload. A timed 576-byte audio frame gives 584, written 02 48. With 16 bits to hold it,
    // a timed payload can have at most 65527 bytes.
    const size_t length = 3 + (timed ? 5 : 0) + payload.size();
    out.insert(out.end(), {0, 0, 1, streamId, uint8_t(length >> 8), uint8_t(length)});
    out.insert(out.end(), {0x81, uint8_t(timed ? 0x80 : 0), uint8_t(timed ? 5 : 0)});
    if (timed) {
        // The 33-bit stamp is split into 3, 15 and 15 bits, each part followed by a marker bit of
        // 1. A pts of 3600 becomes 21 00 01 1c 21.
        out.push_back(uint8_t(0x21 | ((pts >> 29) & 0x0e)));
        out.push_back(uint8_t(pts >> 22));
        out.push_back(uint8_t(0x01 | ((pts >> 14) & 0xfe)));
        out.push_back(uint8_t(pts >> 7));
        out.push_back(uint8_t(0x01 | ((pts << 1) & 0xfe)));
    }
    out.insert(out.end(), payload.begin(), payload.end());
}

std::vector<uint8_t> SequenceHeader(int width, int height)
{
    // aspect 4:3 (2), 25 frames/s (3), bit rate 5 Mbit/s in 400 bit/s units, no matrices
    const int rate = 5000000 / 400;
    // Width and height take 12 bits each and share the middle byte: 176 x 144 gives 0b 00 90. The
    // rate of 12500 is split 8, 8 and 2 bits, giving 0c 35 and then 20, where the 0x20 is a marker
    // bit.
    return {0,
            0,
            1,
            0xb3,
            uint8_t(width >> 4),
            uint8_t((width & 0x0f) << 4 | (height >> 8)),
            uint8_t(height),
            0x23,
            uint8_t(rate >> 10),
            uint8_t(rate >> 2),
            uint8_t((rate & 3) << 6 | 0x20),
            0x00,
            0,
            0,
            1,
            0xb5,
            0x14,
            0x8a,
            0x00,
            0x01};
}

std::vector<uint8_t> Mp2Frame()
{
    // MPEG-1 layer II, 192 kbit/s (index 10), 48 kHz (index 1), stereo: 576 bytes a frame
    std::vector<uint8_t> frame(576, 0);
    frame[0] = 0xff;
    frame[1] = 0xfd;
    frame[2] = 0xa4;
    frame[3] = 0x04;
    return frame;
}

std::vector<uint8_t> Ac3Frame()
{
    // 48 kHz, 384 kbit/s (frame size code 28): 1536 bytes; acmod 7 (3/2), then the mix levels and the LFE flag
    std::vector<uint8_t> frame(1536, 0);
    frame[0] = 0x0b;
    frame[1] = 0x77;
    frame[4] = 28;
    frame[5] = 0x40;  // bsid 8
    frame[6] = 0xe0 | 0x01;  // acmod 7, cmixlev 0, surmixlev 0, lfeon 1
    return frame;
}

std::vector<uint8_t> SmallProgramStream(int packs, int64_t firstPts)
{
    std::vector<uint8_t> out;
    const std::vector<uint8_t> audio = Mp2Frame();
    for (int i = 0; i < packs; ++i) {
        AppendPackHeader(out);
        std::vector<uint8_t> picture = i == 0 ? SequenceHeader(176, 144) : std::vector<uint8_t>();
        picture.insert(picture.end(), {0, 0, 1, 0x00, uint8_t(i), 0x08, 0xff, 0xf8});
        // 3600 ticks of the 90 kHz clock are 40 ms. Picture and audio of a pack carry the same
        // stamp.
        AppendPes(out, 0xe0, firstPts + i * 3600, picture);
        AppendPes(out, 0xc0, firstPts + i * 3600, audio);
    }
    out.insert(out.end(), {0, 0, 1, 0xb9});
    return out;
}

}  // namespace kvtest
