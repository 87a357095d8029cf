/*
 * Checks the MP3 header parser, the frame tracker and the builder of the leading info frame
 * against values worked by hand. Synthetic frames get their length from the parser itself, so the
 * tracker and info frame tests depend on the header test holding. The tracker is fed raw bytes,
 * and the info frame is then built from what it counted.
 */
#include "filters/audio/mp3/Mp3Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// A layer III frame: MPEG-1, 44.1 kHz, joint stereo, no CRC, with its body filled by `fill`.
std::vector<uint8_t> Frame(int bitrateIndex, bool padding, uint8_t fill)
{
    kv::MpegAudioHeader h;
    // The third byte holds the bitrate index in its upper four bits and the padding flag in bit 1:
    // index 9 with padding gives 0x92.
    const uint8_t header[4] = {0xFF, 0xFB, uint8_t((bitrateIndex << 4) | (padding ? 2 : 0)), 0x40};
    EXPECT_TRUE(kv::ParseMp3Header(header, &h));
    // frameBytes includes the header, so the copy below overwrites the first four fill bytes
    // instead of adding to them.
    std::vector<uint8_t> frame(h.frameBytes, fill);
    std::memcpy(frame.data(), header, 4);
    return frame;
}

TEST(Mp3Stream, HeaderSizesAsWorkedByHand)
{
    // 144 x 128000 / 44100 = 417.96: 417 bytes, 418 with padding.
    const uint8_t plain[4] = {0xFF, 0xFB, 0x90, 0x40};
    const uint8_t padded[4] = {0xFF, 0xFB, 0x92, 0x40};
    kv::MpegAudioHeader h;
    ASSERT_TRUE(kv::ParseMp3Header(plain, &h));
    EXPECT_EQ(1, h.version);
    EXPECT_EQ(128, h.bitrateKbps);
    EXPECT_EQ(44100, h.sampleRate);
    EXPECT_EQ(417u, h.frameBytes);
    EXPECT_EQ(1152u, h.samplesPerFrame);
    ASSERT_TRUE(kv::ParseMp3Header(padded, &h));
    EXPECT_EQ(418u, h.frameBytes);
    // MPEG-2, 24 kHz, 64 kbit/s mono: 72 x 64000 / 24000 = 192.
    const uint8_t v2[4] = {0xFF, 0xF3, 0x84, 0xC0};
    // The factor is 72 rather than 144 because such a frame carries 576 samples, half of 1152.
    ASSERT_TRUE(kv::ParseMp3Header(v2, &h));
    EXPECT_EQ(2, h.version);
    EXPECT_EQ(24000, h.sampleRate);
    EXPECT_EQ(192u, h.frameBytes);
    EXPECT_EQ(576u, h.samplesPerFrame);

    // Each array spoils one thing: the layer bits say Layer II, the bitrate index is 0 so no
    // length follows from it, or the sync bits are broken.
    const uint8_t layer2[4] = {0xFF, 0xFD, 0x90, 0x40};
    const uint8_t freeFormat[4] = {0xFF, 0xFB, 0x00, 0x40};
    const uint8_t noSync[4] = {0xFF, 0x1B, 0x90, 0x40};
    EXPECT_FALSE(kv::ParseMp3Header(layer2, &h));
    EXPECT_FALSE(kv::ParseMp3Header(freeFormat, &h));
    EXPECT_FALSE(kv::ParseMp3Header(noSync, &h));
}

TEST(Mp3Stream, FramesFoundWhateverThePieces)
{
    std::vector<uint8_t> stream = {0x00, 0x12};  // not a frame: skipped
    std::vector<uint64_t> offsets;
    for (int i = 0; i < 40; ++i) {
        // Frames 0, 3, 6 and so on are padded, so the offsets begin 2, 420, 837.
        offsets.push_back(stream.size());
        // Bodies of 0xFF bytes would look like sync words: the tracker must jump over them.
        const std::vector<uint8_t> f = Frame(9, i % 3 == 0, 0xFF);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // Pieces of 1, 3 and 5 bytes split headers across calls, 417 drifts against the padded frames,
    // and the last size passes everything at once.
    for (size_t piece : {size_t(1), size_t(3), size_t(5), size_t(417), size_t(1000), stream.size()}) {
        SCOPED_TRACE(piece);
        kv::Mp3FrameTracker tracker;
        for (size_t at = 0; at < stream.size(); at += piece)
            tracker.Add(stream.data() + at, std::min(piece, stream.size() - at));
        EXPECT_EQ(40u, tracker.Frames());
        // The byte count includes the two skipped bytes. Padding changes frame lengths but must
        // not count as a change of bitrate.
        EXPECT_EQ(stream.size(), tracker.Bytes());
        EXPECT_TRUE(tracker.ConstantBitrate());
        EXPECT_EQ(offsets, tracker.FrameOffsets());
    }
}

TEST(Mp3Stream, InfoFrameCarriesCountsAndTable)
{
    kv::Mp3FrameTracker tracker;
    for (int i = 0; i < 100; ++i) {
        const std::vector<uint8_t> f = Frame(9, false, 0x11);
        tracker.Add(f.data(), f.size());
    }
    const std::vector<uint8_t> info = kv::BuildXingFrame(tracker);
    kv::MpegAudioHeader h;
    ASSERT_TRUE(kv::ParseMp3Header(info.data(), &h));
    EXPECT_EQ(info.size(), h.frameBytes);
    EXPECT_EQ(44100, h.sampleRate);
    EXPECT_EQ(1, h.channelMode);
    // Header, 32 bytes of side information, then the tag.
    const uint8_t* x = info.data() + 4 + 32;
    EXPECT_EQ(0, std::memcmp(x, "Info", 4));
    auto word = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; };
    // All four flag bits are set: frame count, byte count, seek table and quality.
    EXPECT_EQ(0x0Fu, word(x + 4));
    // The frame count leaves the info frame out, while the byte count below includes it.
    EXPECT_EQ(100u, word(x + 8));
    EXPECT_EQ(100u * 417u + info.size(), word(x + 12));
    // Equal frames: entry i lies i percent into the frames, after the info frame.
    for (int i : {0, 50, 99}) {
        const uint64_t at = info.size() + uint64_t(i) * 417;
        // Table entries are positions in 256ths of the whole. With a 417-byte info frame, entry 50
        // is 21267 * 256 / 42117 = 129.
        EXPECT_EQ(at * 256 / (100u * 417u + info.size()), x[16 + i]) << i;
    }

    // One frame of another bitrate, index 11 instead of 9, is enough to turn the tag from Info to
    // Xing.
    const std::vector<uint8_t> f = Frame(11, false, 0x11);
    tracker.Add(f.data(), f.size());
    const std::vector<uint8_t> vbr = kv::BuildXingFrame(tracker);
    EXPECT_EQ(0, std::memcmp(vbr.data() + 36, "Xing", 4));
    EXPECT_TRUE(kv::BuildXingFrame(kv::Mp3FrameTracker()).empty());
}

}  // namespace
