// The AVI layout reader over generated files: whole, cut at many points, with garbage in the
// index, with absolute index offsets, and files that are no AVI at all.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/wine/filters/AviIndex.h"
#include "tests/support/AviWriter.h"

using namespace kv;

namespace {

// The returned reader keeps a reference to bytes, so the vector must outlive it; Read uses it
// within a single ReadAviIndex call.
AviReadFn ReaderOf(const std::vector<uint8_t> &bytes)
{
    return [&bytes](uint64_t offset, uint32_t size, void *dst) {
        // The offset is tested first so that the subtraction cannot wrap around. With 12 bytes, a
        // read of 8 at offset 8 is refused whole because only 4 remain, while a read of 0 at
        // offset 12 succeeds.
        if (offset > bytes.size() || size > bytes.size() - offset)
            return false;
        std::memcpy(dst, bytes.data() + offset, size);
        return true;
    };
}

// The vector's own size is passed as the file length, so a shortened vector looks to the reader
// just like a shortened file.
bool Read(const std::vector<uint8_t> &bytes, AviContents *contents, std::string *error)
{
    return ReadAviIndex(ReaderOf(bytes), bytes.size(), contents, error);
}

// Sums the chunks' data sizes, which lets the tests compare all the sound without knowing how it
// was split into chunks.
uint64_t TotalBytes(const AviStream &stream)
{
    uint64_t total = 0;
    for (const AviChunkRef &chunk : stream.chunks)
        total += chunk.size;
    return total;
}

// Only size and length are set. The tests rely on the other defaults giving one picture and one
// sound stream at 40 ms a picture, which makes 25 pictures here.
kvtest::AviParams VideoAndAudio()
{
    kvtest::AviParams params;
    params.width = 32;
    params.height = 16;
    params.durationMs = 1000;
    return params;
}

}  // namespace

TEST(AviIndex, WholeFileListsEveryFrameAndAllTheSound)
{
    const kvtest::AviParams params = VideoAndAudio();
    kvtest::AviLayout layout;
    const std::vector<uint8_t> file = kvtest::BuildAvi(params, &layout);
    AviContents contents;
    std::string error;
    ASSERT_TRUE(Read(file, &contents, &error)) << error;
    EXPECT_TRUE(contents.indexed);
    // 40000 microseconds a picture is 1000000 / 40000 = 25 pictures a second, the same rate the
    // stream header gives below as rate over scale.
    EXPECT_EQ(contents.microSecPerFrame, 40000u);
    ASSERT_EQ(contents.streams.size(), 2u);
    const AviStream &video = contents.streams[0], &audio = contents.streams[1];
    EXPECT_EQ(video.type, AviFourCC('v', 'i', 'd', 's'));
    EXPECT_EQ(video.rate / video.scale, 25u);
    // 40 bytes is a BITMAPINFOHEADER without a palette. The sound format below may be 16 bytes or
    // longer, since PCM can be stored with or without the extra size field.
    EXPECT_EQ(video.format.size(), 40u);
    EXPECT_EQ(audio.type, AviFourCC('a', 'u', 'd', 's'));
    EXPECT_GE(audio.format.size(), 16u);
    // This has to stop the test when it fails, because the loop below indexes chunks up to
    // layout.frames.
    ASSERT_EQ(video.chunks.size(), layout.frames);
    for (uint32_t k = 0; k < layout.frames; ++k) {
        const AviChunkRef &chunk = video.chunks[k];
        ASSERT_EQ(chunk.size, layout.frameBytes);
        EXPECT_TRUE(chunk.key);
        // A chunk's offset counts from the start of the file and points at the picture data, past
        // the chunk's id and size, so the stored bytes can be compared right from it.
        const std::vector<uint8_t> expected = kvtest::AviFrameBytes(params, int(k));
        EXPECT_EQ(0, std::memcmp(file.data() + chunk.offset, expected.data(), expected.size())) << "frame " << k;
    }
    EXPECT_EQ(TotalBytes(audio), layout.audioBytes);
}

TEST(AviIndex, SoundOnlyFileHasOneStream)
{
    kvtest::AviParams params;
    // Without video the sound becomes stream 0, so both checks below look there.
    params.video = kvtest::AviVideo::None;
    params.durationMs = 700;
    kvtest::AviLayout layout;
    const std::vector<uint8_t> file = kvtest::BuildAvi(params, &layout);
    AviContents contents;
    std::string error;
    ASSERT_TRUE(Read(file, &contents, &error)) << error;
    ASSERT_EQ(contents.streams.size(), 1u);
    EXPECT_EQ(contents.streams[0].chunks.size(), layout.audioChunks);
    EXPECT_EQ(TotalBytes(contents.streams[0]), layout.audioBytes);
}

// Cut inside movi or inside idx1: the chunks wholly inside the file, found by walking movi.
TEST(AviIndex, CutFileYieldsTheChunksItStillHolds)
{
    const kvtest::AviParams params = VideoAndAudio();
    const kvtest::AviLayout layout = kvtest::PlanAvi(params);
    // The cuts fall 3 bytes after the first chunk's start, further into movi, just before idx1,
    // between the id and the size of idx1, after seven whole 16-byte entries, and one byte before
    // the end. A partly present index must not be used, even where whole entries remain.
    const uint64_t cuts[] = {layout.firstChunkOffset + 3, layout.firstChunkOffset + layout.frameBytes / 2,
                             (layout.firstChunkOffset + layout.idx1Offset) / 2, layout.idx1Offset - 1,
                             layout.idx1Offset + 4, layout.idx1Offset + 8 + 16 * 7, layout.fileBytes - 1};
    for (uint64_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        kvtest::AviParams damaged = params;
        damaged.damage.truncateAt = cut;
        const std::vector<uint8_t> file = kvtest::BuildAvi(damaged);
        // Makes sure the writer cut exactly where asked, as the expected prefix is worked out from
        // the same number.
        ASSERT_EQ(file.size(), cut);
        AviContents contents;
        std::string error;
        ASSERT_TRUE(Read(file, &contents, &error)) << error;
        EXPECT_FALSE(contents.indexed);
        // Takes the undamaged params, because the prefix is measured against the layout of the
        // whole file. For the earliest cut no chunk is whole, and the read must still succeed from
        // the headers alone.
        const kvtest::AviPrefix prefix = kvtest::AviContentWithin(params, cut);
        ASSERT_EQ(contents.streams.size(), 2u);
        EXPECT_EQ(contents.streams[0].chunks.size(), prefix.frames);
        EXPECT_EQ(TotalBytes(contents.streams[1]), prefix.audioBytes);
    }
}

TEST(AviIndex, GarbageOverTheIndexFallsBackToWalkingMovi)
{
    kvtest::AviParams params = VideoAndAudio();
    const kvtest::AviLayout layout = kvtest::PlanAvi(params);
    // Skips the id and size of idx1, so the index still looks present and only its first 64 / 16 =
    // 4 entries are spoilt.
    params.damage.garbageAt = int64_t(layout.idx1Offset + 8);
    params.damage.garbageBytes = 64;
    const std::vector<uint8_t> file = kvtest::BuildAvi(params);
    AviContents contents;
    std::string error;
    ASSERT_TRUE(Read(file, &contents, &error)) << error;
    // A few bad entries make the reader give up the whole index; movi itself is untouched, so
    // walking it must still find every chunk.
    EXPECT_FALSE(contents.indexed);
    EXPECT_EQ(contents.streams[0].chunks.size(), layout.frames);
    EXPECT_EQ(TotalBytes(contents.streams[1]), layout.audioBytes);
}

// An OpenDML file past its first part: a RIFF AVIX after the first RIFF holds a movi list of
// more pictures and sound, which follow the first part's in order.
TEST(AviIndex, ExtensionPartsFollowTheFirstPart)
{
    const kvtest::AviParams params = VideoAndAudio();
    kvtest::AviLayout layout;
    std::vector<uint8_t> file = kvtest::BuildAvi(params, &layout);
    AviContents first;
    std::string error;
    ASSERT_TRUE(Read(file, &first, &error)) << error;
    ASSERT_FALSE(first.streams[0].chunks.empty());
    const uint32_t frameBytes = first.streams[0].chunks[0].size;
    const uint32_t soundBytes = 400;
    // RIFF numbers are little-endian, so the lowest byte goes out first.
    const auto put32 = [](std::vector<uint8_t> &out, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    const auto putId = [](std::vector<uint8_t> &out, const char *id) { out.insert(out.end(), id, id + 4); };
    std::vector<uint8_t> movi;
    putId(movi, "movi");
    std::vector<uint64_t> pictureAt;  // offsets within movi of the extra pictures' data
    for (int i = 0; i < 3; ++i) {
        putId(movi, "00dc");
        put32(movi, frameBytes);
        // Taken after the id and size are written, so it marks the data itself. The first one is 4
        // + 8 = 12, counted from the movi id.
        pictureAt.push_back(movi.size());
        // Chunks start at even offsets, so an odd picture gets a pad byte that its size field does
        // not count. The 400 sound bytes are even and need none.
        movi.insert(movi.end(), frameBytes + (frameBytes & 1), uint8_t(i + 1));
        putId(movi, "01wb");
        put32(movi, soundBytes);
        movi.insert(movi.end(), soundBytes, 0);
    }
    std::vector<uint8_t> part;
    putId(part, "RIFF");
    // Counts what follows the size field: 4 bytes for AVIX, 8 for the LIST id and size, then movi,
    // whose own size already includes its id.
    put32(part, uint32_t(4 + 8 + movi.size()));
    putId(part, "AVIX");
    putId(part, "LIST");
    put32(part, uint32_t(movi.size()));
    // Must be computed before either insert: the old file length plus the 20 header bytes in part
    // is where the movi id will land.
    const uint64_t moviData = file.size() + part.size();
    part.insert(part.end(), movi.begin(), movi.end());
    file.insert(file.end(), part.begin(), part.end());

    AviContents contents;
    ASSERT_TRUE(Read(file, &contents, &error)) << error;
    const AviStream &video = contents.streams[0];
    // The idx1 of the first part has no entries for the added chunks, so they are found only if
    // the reader goes on into the second RIFF.
    ASSERT_EQ(video.chunks.size(), layout.frames + 3);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(video.chunks[layout.frames + i].offset, moviData + pictureAt[i]);
        EXPECT_EQ(video.chunks[layout.frames + i].size, frameBytes);
    }
    EXPECT_EQ(TotalBytes(contents.streams[1]), layout.audioBytes + 3 * soundBytes);
}

TEST(AviIndex, AbsoluteIndexOffsetsAreRecognised)
{
    const kvtest::AviParams params = VideoAndAudio();
    kvtest::AviLayout layout;
    std::vector<uint8_t> file = kvtest::BuildAvi(params, &layout);
    AviContents relative;
    std::string error;
    ASSERT_TRUE(Read(file, &relative, &error)) << error;
    const uint32_t idx1Size = uint32_t(file[layout.idx1Offset + 4]) | uint32_t(file[layout.idx1Offset + 5]) << 8 |
                              uint32_t(file[layout.idx1Offset + 6]) << 16 | uint32_t(file[layout.idx1Offset + 7]) << 24;
    // An entry holds id, flags, offset and size, 4 bytes each, so the offset is at byte 8. The
    // loop condition leaves out a partial entry at the end.
    for (uint64_t e = layout.idx1Offset + 8; e + 16 <= layout.idx1Offset + 8 + idx1Size; e += 16) {
        uint8_t *offset = file.data() + e + 8;
        uint32_t value = uint32_t(offset[0]) | uint32_t(offset[1]) << 8 | uint32_t(offset[2]) << 16 | uint32_t(offset[3]) << 24;
        // Adding the position of movi turns an offset relative to it into one from the start of
        // the file.
        value += uint32_t(layout.moviOffset);
        for (int i = 0; i < 4; ++i)
            offset[i] = uint8_t(value >> (8 * i));
    }
    AviContents absolute;
    ASSERT_TRUE(Read(file, &absolute, &error)) << error;
    // Without this check a fallback to walking movi would give the same offsets and hide an index
    // that was not understood.
    EXPECT_TRUE(absolute.indexed);
    ASSERT_EQ(absolute.streams.size(), relative.streams.size());
    for (size_t s = 0; s < absolute.streams.size(); ++s) {
        ASSERT_EQ(absolute.streams[s].chunks.size(), relative.streams[s].chunks.size());
        for (size_t k = 0; k < absolute.streams[s].chunks.size(); ++k)
            EXPECT_EQ(absolute.streams[s].chunks[k].offset, relative.streams[s].chunks[k].offset);
    }
}

TEST(AviIndex, WhatIsNoReadableAviIsRefusedWithAReason)
{
    const kvtest::AviParams params = VideoAndAudio();
    const kvtest::AviLayout layout = kvtest::PlanAvi(params);
    std::vector<uint8_t> wave = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    kvtest::AviParams cutHeader = params;
    // 40 bytes end inside the main header, before any stream is described.
    cutHeader.damage.truncateAt = 40;
    kvtest::AviParams noMovi = params;
    // Going back 8 bytes from moviOffset also drops the LIST id and size, so the headers are
    // complete but no movi list begins.
    noMovi.damage.truncateAt = layout.moviOffset - 8;
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"wave", wave},
        {"header cut", kvtest::BuildAvi(cutHeader)},
        {"no movi", kvtest::BuildAvi(noMovi)},
    };
    for (const auto &c : cases) {
        // Fresh objects for each case, so a message from an earlier refusal cannot satisfy the
        // check for a reason.
        AviContents contents;
        std::string error;
        EXPECT_FALSE(Read(c.bytes, &contents, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}
