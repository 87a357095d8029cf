// The pack/PES reader and the stream header readers of the program stream splitter, on bytes
// made by code and on a program stream ffmpeg wrote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/wine/filters/MpegHeaders.h"
#include "platform/wine/filters/MpegPes.h"
#include "tests/support/HostCommand.h"
#include "tests/support/MpegPsBytes.h"
#include "tests/support/TestScratch.h"

using namespace kvtest;

namespace {

// The returned function holds a reference to the vector, not a copy, so the vector must stay alive
// and unchanged for as long as the reader is in use. A read that runs over the end gives the bytes
// that are left and their count, and a read from the end onwards gives 0.
kv::MpegReadFn ReaderOf(const std::vector<uint8_t> &bytes)
{
    return [&bytes](uint64_t offset, size_t size, uint8_t *dst) -> size_t {
        // This test has to come before the subtraction below, which is unsigned and would wrap to
        // a huge length for an offset past the end.
        if (offset >= bytes.size())
            return 0;
        const size_t n = std::min<size_t>(size, bytes.size() - size_t(offset));
        std::memcpy(dst, bytes.data() + offset, n);
        return n;
    };
}

TEST(MpegPes, ReadsPacksAndTimedPackets)
{
    std::vector<uint8_t> b;
    AppendPackHeader(b);
    // The time stamp has bit 32 set, so a reader that kept only 32 bits would return 0xABCDEF01
    // and fail the comparison below.
    AppendPes(b, 0xe0, 0x1ABCDEF01LL, {1, 2, 3});
    // The -1 asks for a packet without a time stamp. Of the six payload bytes the first four are
    // the sub-stream number 0x80 and the rest of its header. 0x0b 0x77 is the AC-3 sync word,
    // where the payload has to begin.
    AppendPes(b, 0xbd, -1, {0x80, 1, 0, 1, 0x0b, 0x77});
    kv::MpegItem item;
    ASSERT_TRUE(kv::ReadMpegItem(b.data(), b.size(), &item));
    EXPECT_EQ(kv::MpegItemKind::Pack, item.kind);
    EXPECT_EQ(14u, item.size);
    // Offsets and sizes in an item count from the pointer given to the reader, so the test keeps
    // its own position and adds it whenever it looks into the buffer.
    size_t at = item.size;
    ASSERT_TRUE(kv::ReadMpegItem(b.data() + at, b.size() - at, &item));
    EXPECT_EQ(kv::MpegItemKind::Pes, item.kind);
    EXPECT_EQ(0xe0, item.streamId);
    ASSERT_TRUE(item.hasPts);
    EXPECT_EQ(0x1ABCDEF01LL, item.pts) << "all 33 bits";
    ASSERT_EQ(3u, item.payloadSize);
    EXPECT_EQ(1, b[at + item.payloadOffset]);
    EXPECT_EQ(kv::MpegStreamKind::Video, kv::MpegKindOf(item.streamId, item.subStreamId));
    at += item.size;
    ASSERT_TRUE(kv::ReadMpegItem(b.data() + at, b.size() - at, &item));
    EXPECT_FALSE(item.hasPts);
    EXPECT_EQ(0x80, item.subStreamId);
    EXPECT_EQ(kv::MpegStreamKind::Ac3, kv::MpegKindOf(item.streamId, item.subStreamId));
    ASSERT_EQ(2u, item.payloadSize) << "the AC-3 sub-stream header is skipped";
    EXPECT_EQ(0x0b, b[at + item.payloadOffset]);
    // cut anywhere inside, an item is not read
    for (size_t cut = 0; cut < item.size; ++cut)
        EXPECT_FALSE(kv::ReadMpegItem(b.data() + at, cut, &item)) << cut;
}

TEST(MpegPes, WalkerSkipsDamageAndFindsEveryPacketAcrossBlocks)
{
    std::vector<uint8_t> b = SmallProgramStream(600, 45000);  // about 400 KiB: more than one read
    // garbage in the middle, with a false start code
    const std::vector<uint8_t> junk = {0, 0, 1, 0xe0, 0xff, 0xff, 7, 7, 0, 0, 1};
    // The false start code claims a length of 0xffff. At roughly 680 bytes for each picture with
    // its sound, a walker that believed it would jump over some 96 pictures. The junk also ends in
    // 0 0 1, so the bytes that follow it look like the rest of a start code.
    b.insert(b.begin() + std::ptrdiff_t(b.size() / 2), junk.begin(), junk.end());
    kv::CMpegPsWalker walker(ReaderOf(b), b.size());
    kv::MpegItem item;
    const uint8_t *packet = nullptr;
    int videos = 0, sounds = 0;
    while (walker.NextPes(&item, &packet)) {
        if (item.streamId == 0xe0)
            ++videos;
        else if (item.streamId == 0xc0)
            ++sounds;
    }
    // The junk goes in at the middle byte, wherever that falls, and may cut a packet in two. One
    // packet of either stream may therefore be lost. The upper bounds catch packets that are
    // counted twice or made up from the junk.
    EXPECT_GE(videos, 599);
    EXPECT_LE(videos, 600);
    EXPECT_GE(sounds, 599);
    EXPECT_LE(sounds, 600);
}

TEST(MpegPes, LayoutGivesStreamsFirstAndLastTimes)
{
    const std::vector<uint8_t> b = SmallProgramStream(100, 48600);
    kv::MpegPsLayout layout;
    // The two limits of 2048 bytes are far smaller than the stream, so the first times have to
    // come from its head and the last ones from its tail, without the middle being read.
    ASSERT_TRUE(kv::ReadMpegPsLayout(ReaderOf(b), b.size(), &layout, 2048, 2048)) << "head and tail apart";
    ASSERT_EQ(2u, layout.streams.size());
    EXPECT_EQ(kv::MpegStreamKind::Video, layout.streams[0].kind);
    EXPECT_EQ(kv::MpegStreamKind::Audio, layout.streams[1].kind);
    EXPECT_EQ(48600, layout.streams[0].firstPts);
    // Time stamps tick at 90 kHz, so a picture at 25 per second lasts 3600 ticks. The hundredth
    // picture starts 99 steps after the first: 48600 + 356400 = 405000.
    EXPECT_EQ(48600 + 99 * 3600, layout.streams[0].lastPts);
    kv::MpegVideoHeader video;
    // The layout keeps the first payload bytes of each stream in head, which is enough to read the
    // sequence header without going back to the file.
    ASSERT_TRUE(kv::ReadMpegVideoHeader(layout.streams[0].head.data(), layout.streams[0].head.size(), &video));
    EXPECT_EQ(176, video.width);
    EXPECT_EQ(144, video.height);
    EXPECT_EQ(25, video.frameRateNum);
    EXPECT_EQ(5000000, video.bitRate);

    // The block has no zero byte and so cannot contain a start code.
    const std::vector<uint8_t> notPs(4096, 0x47);
    EXPECT_FALSE(kv::ReadMpegPsLayout(ReaderOf(notPs), notPs.size(), &layout));
}

TEST(MpegPes, AudioHeaders)
{
    const std::vector<uint8_t> mp2 = Mp2Frame();
    kv::MpegAudioHeader a;
    ASSERT_TRUE(kv::ReadMpegAudioHeader(mp2.data(), mp2.size(), &a));
    EXPECT_EQ(2, a.layer);
    EXPECT_EQ(48000, a.sampleRate);
    EXPECT_EQ(2, a.channels);
    EXPECT_EQ(192000, a.bitRate);
    // A Layer II frame holds 1152 samples: 1152 / 48000 s at 192000 bits per second is 4608 bits,
    // or 576 bytes.
    EXPECT_EQ(576, a.frameBytes);
    const std::vector<uint8_t> ac3 = Ac3Frame();
    kv::Ac3Header h;
    ASSERT_TRUE(kv::ReadAc3Header(ac3.data(), ac3.size(), &h));
    EXPECT_EQ(48000, h.sampleRate);
    EXPECT_EQ(6, h.channels) << "3/2 and the low-frequency channel";
    EXPECT_EQ(384000, h.bitRate);
    // An AC-3 frame holds 1536 samples, which last 32 ms at 48 kHz. At 384000 bits per second that
    // makes 12288 bits, or 1536 bytes.
    EXPECT_EQ(1536, h.frameBytes);
}

// ffmpeg's own DVD program stream: the layout finds both streams and the first time stamp
// ffprobe reports.
TEST(MpegPes, ReadsAProgramStreamFfmpegWrote)
{
    if (!HostCommandAvailable())
        GTEST_SKIP() << "no host programs";
    CScratchDir scratch = ScratchForCurrentTest();
    const std::string path = scratch.File("title.vob");
    const HostCommandResult made = RunHostCommand(
        {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
         "testsrc=size=176x144:rate=25:duration=1", "-f", "lavfi", "-i", "sine=duration=1:sample_rate=48000",
         "-c:v", "mpeg2video", "-c:a", "ac3", "-f", "dvd", HostPathOf(path)});
    ASSERT_TRUE(made.started && made.exitCode == 0) << made.error;
    const HostCommandResult start = RunHostCommand({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0",
                                                    "-show_entries", "stream=start_pts", "-of", "csv=p=0",
                                                    HostPathOf(path)});
    ASSERT_TRUE(start.started && start.exitCode == 0);
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
        bytes.insert(bytes.end(), block, block + n);
    std::fclose(f);
    kv::MpegPsLayout layout;
    ASSERT_TRUE(kv::ReadMpegPsLayout(ReaderOf(bytes), bytes.size(), &layout));
    ASSERT_EQ(2u, layout.streams.size());
    EXPECT_EQ(kv::MpegStreamKind::Video, layout.streams[0].kind);
    EXPECT_EQ(kv::MpegStreamKind::Ac3, layout.streams[1].kind);
    // For a program stream ffprobe gives start_pts in 90 kHz ticks, the unit of firstPts, so the
    // two compare without conversion. atoll stops at the line end that follows the number.
    EXPECT_EQ(std::atoll(start.output.c_str()), layout.streams[0].firstPts);
    EXPECT_EQ(layout.streams[0].firstPts + 24 * 3600, layout.streams[0].lastPts) << "25 pictures";
}

}  // namespace
