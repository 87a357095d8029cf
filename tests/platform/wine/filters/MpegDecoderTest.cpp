// The MPEG-2 video and AC3 decoder stand-ins (over kvlibav.dll) in real Wine graphs, fed
// content ffmpeg wrote: an elementary MPEG-2 video stream cut into arbitrary pieces, and a DVD
// program stream handed out pack by pack as a DVD navigator does. Every picture arrives, timed
// from the stream, looking as ffmpeg decodes it; the sound is there and not silent.
#include "tests/platform/wine/filters/StandInFixture.h"

#include <dvdmedia.h>
#include <mmreg.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/wine/filters/MpegAudioDecoder.h"
#include "platform/wine/filters/MpegVideoDecoder.h"
#include "platform/wine/filters/MpegHeaders.h"
#include "platform/wine/filters/MpegPes.h"
#include "platform/wine/filters/MpegTypes.h"
#include "tests/support/HostCommand.h"

using namespace kvtest;

namespace {

// These must agree with the size, rate and duration written out in PictureArgs: 25 frames/s for 2
// seconds is 50 pictures.
const int kWidth = 176, kHeight = 144, kFrames = 50;
const REFERENCE_TIME kFrameTime = 400000;  // 25 frames/s

// Puts the program and its common options before the caller's arguments. -nostdin keeps ffmpeg
// from waiting for input and -y lets it overwrite a file. A program that did not start and one
// that failed both give false.
bool Ffmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"});
    const HostCommandResult r = RunHostCommand(args);
    return r.started && r.exitCode == 0;
}

// Two seconds of the moving test picture at 25 frames/s, B-frames included.
std::vector<std::string> PictureArgs()
{
    return {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=2"};
}

// The start time of the file's first stream of that kind, in 100 ns; -1 when ffprobe cannot tell.
REFERENCE_TIME StreamStart(const std::string &path, const char *kind)
{
    // The csv=p=0 format prints the bare value without a section name, so the output can go
    // straight to atof.
    const HostCommandResult r = RunHostCommand({"/usr/bin/ffprobe", "-v", "error", "-select_streams", kind,
                                                "-show_entries", "stream=start_time", "-of", "csv=p=0",
                                                HostPathOf(path)});
    if (!r.started || r.exitCode != 0 || r.output.empty())
        return -1;
    // Rounded, not truncated, because a decimal fraction of a second is seldom exact in binary and
    // ExpectPictures compares start times exactly. A start of 0.5 s gives 5000000.
    return REFERENCE_TIME(std::llround(std::atof(r.output.c_str()) * 1e7));
}

// The type a DVD navigator's video pin gives: MPEG2VIDEOINFO with the sequence header.
CMediaType Mpeg2VideoType(const GUID &major, const std::vector<uint8_t> &stream)
{
    // MPEG2VIDEOINFO ends in a variable-length sequence header, so the block starts with 256 spare
    // bytes for it and is cut to its real size below.
    std::vector<BYTE> block(sizeof(MPEG2VIDEOINFO) + 256, 0);
    MPEG2VIDEOINFO *info = reinterpret_cast<MPEG2VIDEOINFO *>(block.data());
    info->hdr.AvgTimePerFrame = kFrameTime;
    info->hdr.dwPictAspectRatioX = 4;
    info->hdr.dwPictAspectRatioY = 3;
    info->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->hdr.bmiHeader.biWidth = kWidth;
    info->hdr.bmiHeader.biHeight = kHeight;
    kv::MpegVideoHeader header;
    const size_t at = kv::FindMpegStartCode(stream.data(), stream.size(), 0);
    // Without a readable header of at most 256 bytes, cbSequenceHeader stays 0 and the type goes
    // out without one. The size test also keeps the copy inside the block.
    if (at < stream.size() && kv::ReadMpegVideoHeader(stream.data() + at, stream.size() - at, &header) &&
        header.size <= 256) {
        info->cbSequenceHeader = DWORD(header.size);
        memcpy(info->dwSequenceHeader, stream.data() + at, header.size);
    }
    // The format's length has to match cbSequenceHeader, so it is counted from the start of the
    // header array and not from sizeof, which includes the array's declared element and padding.
    block.resize(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + info->cbSequenceHeader);
    CMediaType mt;
    mt.SetType(&major);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
    mt.SetFormatType(&FORMAT_MPEG2Video);
    mt.SetTemporalCompression(TRUE);
    mt.SetVariableSize();
    // SetFormat copies the block, so the local vector may go when the function returns.
    mt.SetFormat(block.data(), ULONG(block.size()));
    return mt;
}

// Describes a compressed stream by a bare WAVEFORMATEX with no extra bytes. The byte rate is a
// fixed 192 kbit/s, or 24000 bytes a second, whatever the caller's stream really has.
CMediaType CompressedAudioType(const GUID &major, const GUID &subtype, WORD tag, DWORD rate, WORD channels)
{
    WAVEFORMATEX wf = {};
    wf.wFormatTag = tag;
    wf.nChannels = channels;
    wf.nSamplesPerSec = rate;
    wf.nAvgBytesPerSec = 192000 / 8;
    wf.nBlockAlign = 1;
    CMediaType mt;
    mt.SetType(&major);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetVariableSize();
    mt.SetFormat(reinterpret_cast<const BYTE *>(&wf), sizeof(wf));
    return mt;
}

// Makes a sample with neither a time nor a sync point, as a raw cut of a stream has no picture or
// frame boundary to mark. The bytes are copied, so the source buffer need not live on.
TestFrame Piece(const uint8_t *data, size_t size)
{
    TestFrame f;
    f.hasTimes = false;
    f.sync = false;
    f.data.assign(data, data + size);
    return f;
}

// The program stream's 2048-byte packs, those of video and those of sound, each as one sample
// without a time: the packs' own time stamps time the stream.
void SplitPacks(const std::vector<uint8_t> &file, std::vector<TestFrame> *video, std::vector<TestFrame> *audio)
{
    // Steps in whole packs; a tail shorter than 2048 bytes is left out.
    for (size_t pos = 0; pos + 2048 <= file.size(); pos += 2048) {
        // the first PES packet after the pack (and system) header says whose pack it is
        size_t at = 0;
        kv::MpegItem item;
        // Walks the pack's items by their sizes until a PES packet turns up, the 2048 bytes are
        // used up or an item cannot be read. The length passed shrinks with the position, so
        // reading stays within this pack.
        while (at < 2048 && kv::ReadMpegItem(file.data() + pos + at, 2048 - at, &item) &&
               item.kind != kv::MpegItemKind::Pes)
            at += item.size;
        // A pack without a PES packet goes to neither list.
        if (item.kind != kv::MpegItemKind::Pes)
            continue;
        // The stream id alone is not enough: on a DVD, AC-3 travels in a private stream, where the
        // substream id tells it apart from other contents.
        switch (kv::MpegKindOf(item.streamId, item.subStreamId)) {
        case kv::MpegStreamKind::Video:
            video->push_back(Piece(file.data() + pos, 2048));
            break;
        case kv::MpegStreamKind::Ac3:
        case kv::MpegStreamKind::Audio:
            audio->push_back(Piece(file.data() + pos, 2048));
            break;
        // Packs of other kinds are dropped, since neither decoder is meant to get them.
        default:
            break;
        }
    }
}

// ffmpeg's own decoding of the file's pictures, top row first, BGR24.
std::vector<uint8_t> ReferencePictures(const std::string &path, const std::string &raw)
{
    // A failed run gives an empty result, which the size check in ExpectPictures turns into a test
    // failure. BGR is the byte order of Windows RGB24, so the two can be compared byte by byte.
    if (!Ffmpeg({"-i", HostPathOf(path), "-an", "-f", "rawvideo", "-pix_fmt", "bgr24", HostPathOf(raw)}))
        return {};
    return ReadFileBytes(raw);
}

// Mean absolute difference of a received bottom-up picture and a top-down reference.
double PictureDifference(const std::vector<BYTE> &bottomUp, const uint8_t *topDown)
{
    // 176 pixels of 3 bytes make 528, already a multiple of 4, so the rows of the received bitmap
    // carry no padding. A width without that property would need the padded stride for the
    // received side.
    const size_t row = size_t(kWidth) * 3;
    double sum = 0;
    for (int y = 0; y < kHeight; ++y) {
        // Turns the received picture over: reference row 0 is compared with received row 143, the
        // last in memory.
        const BYTE *a = bottomUp.data() + size_t(kHeight - 1 - y) * row;
        const uint8_t *b = topDown + size_t(y) * row;
        for (size_t x = 0; x < row; ++x)
            sum += std::abs(int(a[x]) - int(b[x]));
    }
    // The mean is per colour byte, over 528 * 144 = 76032 of them, so the result lies between 0
    // and 255.
    return sum / double(row * kHeight);
}

// Loudness over all blocks and channels together, read as 16-bit PCM. Silence gives 0, and so does
// an empty list, so a test asking for a minimum fails on either.
double Rms(const std::vector<ReceivedSample> &samples)
{
    double sum = 0;
    size_t n = 0;
    for (const ReceivedSample &s : samples) {
        const int16_t *v = reinterpret_cast<const int16_t *>(s.data.data());
        for (size_t i = 0; i < s.data.size() / 2; ++i, ++n)
            sum += double(v[i]) * v[i];
    }
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

// A partial media type: major type and subtype set, all else zero. It owns no format block, so
// nobody has to free it.
AM_MEDIA_TYPE Pattern(const GUID &major, const GUID &subtype)
{
    AM_MEDIA_TYPE mt = {};
    mt.majortype = major;
    mt.subtype = subtype;
    return mt;
}

class MpegDecoders : public StandInTest {
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        // ffmpeg and ffprobe run as host commands. A fatal failure in SetUp keeps the test body
        // from running.
        ASSERT_TRUE(HostCommandAvailable());
    }

    // A sink on the decoder's output, keeping every sample's bytes.
    CTestSink *Sink(const GUID &major, const GUID &subtype, LPCWSTR name)
    {
        CTestSink *sink = nullptr;
        EXPECT_EQ(S_OK, CTestSink::Create(Pattern(major, subtype), &sink));
        if (!sink)
            return nullptr;
        // The fixture keeps the reference that Create gave, so the pointer returned is borrowed
        // and its samples stay readable after the run. The sink is a COM object, hence Release in
        // place of delete.
        m_sinks.emplace_back(sink, [](CTestSink *s) { s->Release(); });
        EXPECT_EQ(S_OK, g.graph->AddFilter(sink, name));
        return sink;
    }

    // Every picture of a run: as many as the source has, a frame time apart from `first`,
    // each close to ffmpeg's decoding of the same stream.
    void ExpectPictures(CTestSink *sink, const std::string &source, REFERENCE_TIME first)
    {
        // Checks the connected type first, then the number of pictures, then each picture, because
        // the later steps index buffers whose sizes the earlier ones establish.
        const SinkMediaType type = sink->ConnectedType();
        const VIDEOINFOHEADER *vih = type.VideoInfo();
        ASSERT_NE(nullptr, vih);
        EXPECT_EQ(kWidth, vih->bmiHeader.biWidth);
        // In a bitmap header a positive height means bottom-up rows, which is the layout
        // PictureDifference expects.
        EXPECT_EQ(kHeight, vih->bmiHeader.biHeight) << "bottom-up RGB24";
        EXPECT_EQ(24, vih->bmiHeader.biBitCount);

        const std::vector<ReceivedSample> pictures = sink->Samples();
        ASSERT_EQ(size_t(kFrames), pictures.size());
        const std::vector<uint8_t> reference = ReferencePictures(source, File("reference.bgr"));
        const size_t pictureBytes = size_t(kWidth) * kHeight * 3;
        // 50 pictures of 76032 bytes, 3801600 in all. This must hold before the loop takes picture
        // i at i * pictureBytes.
        ASSERT_EQ(pictureBytes * kFrames, reference.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            const ReceivedSample &p = pictures[i];
            ASSERT_TRUE(p.timeValid) << "picture " << i;
            // Exact, with no tolerance: with first at 0, picture 3 must run from 1200000 to
            // 1600000. A picture lost, repeated or out of order moves the times or fails the
            // comparison below.
            EXPECT_EQ(first + REFERENCE_TIME(i) * kFrameTime, p.start) << "picture " << i;
            EXPECT_EQ(p.start + kFrameTime, p.stop) << "picture " << i;
            // Fatal because PictureDifference reads a whole picture without checking the size.
            ASSERT_EQ(long(pictureBytes), p.length);
            EXPECT_LT(PictureDifference(p.data, reference.data() + i * pictureBytes), 2.0) << "picture " << i;
        }
        // The decoder must pass the end of stream on once, neither swallowing nor repeating it.
        EXPECT_EQ(1, sink->EndOfStreamCount());
    }

    // Declared in the derived fixture, so these references are given up before the base class's
    // members are destroyed.
    std::vector<std::unique_ptr<CTestSink, void (*)(CTestSink *)>> m_sinks;
};

TEST_F(MpegDecoders, ElementaryMpeg2VideoCutAnywhereDecodesEveryPictureInOrder)
{
    const std::string m2v = File("video.m2v");
    std::vector<std::string> args = PictureArgs();
    // Groups of 12 pictures with up to two B-frames in a row. B-frames are coded after the later
    // picture they refer to, so the decoder must put pictures back into display order.
    args.insert(args.end(), {"-c:v", "mpeg2video", "-g", "12", "-bf", "2", "-f", "mpeg2video", HostPathOf(m2v)});
    ASSERT_TRUE(Ffmpeg(args));
    const std::vector<uint8_t> stream = ReadFileBytes(m2v);
    ASSERT_GT(stream.size(), 4096u);

    // Pieces of an odd size that cut pictures anywhere; only the first one is timed.
    std::vector<TestFrame> pieces;
    // Start codes and headers can fall across two pieces, so the decoder has to carry bytes over
    // from one sample to the next. The last piece holds what remains.
    for (size_t pos = 0; pos < stream.size(); pos += 1999)
        pieces.push_back(Piece(stream.data() + pos, std::min<size_t>(1999, stream.size() - pos)));
    // The one time given is 0, so each later picture's time must come from the frame rate.
    pieces[0].hasTimes = true;
    pieces[0].start = pieces[0].stop = 0;

    CTestSource *source = Source(Mpeg2VideoType(MEDIATYPE_Video, stream), pieces);
    ComPtr<IBaseFilter> decoder = Filter(CLSID_KvMpeg2VideoDecoder, L"MPEG-2 Decoder");
    CTestSink *sink = Sink(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, L"Sink");
    ASSERT_TRUE(source && decoder && sink);
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), source, decoder.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), decoder.Get(), sink));
    RunToCompletion();
    ExpectPictures(sink, m2v, 0);
}

TEST_F(MpegDecoders, DvdPacksDecodeToTimedPicturesAndSound)
{
    const std::string vob = File("title.vob");
    std::vector<std::string> args = PictureArgs();
    // A single tone encoded as six channels, so the sound decoder has a 5.1 stream to fold down to
    // stereo.
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2",
                             "-c:v", "mpeg2video", "-g", "12", "-bf", "2", "-c:a", "ac3", "-ac", "6",
                             "-f", "vob", HostPathOf(vob)});
    ASSERT_TRUE(Ffmpeg(args));
    std::vector<TestFrame> videoPacks, audioPacks;
    SplitPacks(ReadFileBytes(vob), &videoPacks, &audioPacks);
    ASSERT_FALSE(videoPacks.empty());
    ASSERT_FALSE(audioPacks.empty());
    // Taken from ffprobe, not assumed to be 0: the decoders must take these starts from the time
    // stamps inside the packs, as the samples themselves carry none.
    const REFERENCE_TIME videoStart = StreamStart(vob, "v:0");
    const REFERENCE_TIME audioStart = StreamStart(vob, "a:0");
    ASSERT_GT(videoStart, 0) << "program streams start above 0";

    // The navigator's pins: encrypted-pack types carrying plain MPEG-2 video and AC-3.
    std::vector<uint8_t> firstVideo;
    bool hasPts = false;
    int64_t pts = 0;
    // Mpeg2VideoType looks at the first start code it finds, and pack and PES headers begin with
    // start codes of their own. The plain video bytes are therefore taken out of the pack first;
    // the time stamp returned with them is not used.
    kv::UnwrapMpegSample(videoPacks[0].data.data(), videoPacks[0].data.size(), true, &firstVideo, &hasPts, &pts);
    CTestSource *video = Source(Mpeg2VideoType(MEDIATYPE_DVD_ENCRYPTED_PACK, firstVideo), videoPacks, L"Video");
    CTestSource *audio = Source(CompressedAudioType(MEDIATYPE_DVD_ENCRYPTED_PACK, kSubtypeDolbyAc3,
                                                    kWaveFormatAc3, 48000, 6),
                                audioPacks, L"Audio");
    ComPtr<IBaseFilter> videoDecoder = Filter(CLSID_KvMpeg2VideoDecoder, L"MPEG-2 Decoder");
    ComPtr<IBaseFilter> audioDecoder = Filter(CLSID_KvAc3Decoder, L"AC3 Decoder");
    CTestSink *pictures = Sink(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, L"Pictures");
    CTestSink *sound = Sink(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, L"Sound");
    ASSERT_TRUE(video && audio && videoDecoder && audioDecoder && pictures && sound);
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), video, videoDecoder.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), videoDecoder.Get(), pictures));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), audio, audioDecoder.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), audioDecoder.Get(), sound));
    // Video and sound run as two separate branches of one graph, so both sinks have their complete
    // output when this returns.
    RunToCompletion();

    ExpectPictures(pictures, vob, videoStart);

    const SinkMediaType soundType = sound->ConnectedType();
    const WAVEFORMATEX *wf = soundType.WaveFormat();
    ASSERT_NE(nullptr, wf);
    EXPECT_EQ(WAVE_FORMAT_PCM, wf->wFormatTag);
    EXPECT_EQ(2, wf->nChannels) << "5.1 folded down to stereo";
    EXPECT_EQ(48000u, wf->nSamplesPerSec);
    EXPECT_EQ(16, wf->wBitsPerSample);
    const std::vector<ReceivedSample> blocks = sound->Samples();
    ASSERT_FALSE(blocks.empty());
    ASSERT_TRUE(blocks[0].timeValid);
    // One tick of 90 kHz is 10000000 / 90000, about 111.1 units of 100 ns, hence 112.
    EXPECT_NEAR(double(audioStart), double(blocks[0].start), 112) << "within a tick of the 90 kHz clock";
    int64_t frames = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Four bytes a frame: two channels of 16 bits, as checked above.
        frames += blocks[i].length / 4;
        if (i > 0) {
            // Equality, so neither a gap nor an overlap of even one unit passes.
            EXPECT_EQ(blocks[i - 1].stop, blocks[i].start) << "block " << i << " follows without a gap";
        }
    }
    // two seconds, in whole AC-3 frames of 1536 samples
    EXPECT_GE(frames, 96000);
    // Two seconds is 62.5 AC-3 frames, so 63 are needed, giving 96768 samples. The upper limit of
    // 99072 leaves room for one frame more, 98304, but not for two.
    EXPECT_LE(frames, 96000 + 2 * 1536);
    EXPECT_GT(Rms(blocks), 500.0) << "the tone is heard";
}

TEST_F(MpegDecoders, MpegAudioElementaryStreamDecodesToSound)
{
    const std::string mp2 = File("sound.mp2");
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2",
                        "-c:a", "mp2", "-b:a", "192k", "-f", "mp2", HostPathOf(mp2)}));
    const std::vector<uint8_t> stream = ReadFileBytes(mp2);
    ASSERT_GT(stream.size(), 1000u);
    std::vector<TestFrame> pieces;
    // Pieces of 1000 bytes take no account of MPEG audio frame boundaries, so the decoder must
    // join frames that are split between samples.
    for (size_t pos = 0; pos < stream.size(); pos += 1000)
        pieces.push_back(Piece(stream.data() + pos, std::min<size_t>(1000, stream.size() - pos)));
    pieces[0].hasTimes = true;
    pieces[0].start = pieces[0].stop = 0;

    MPEG1WAVEFORMAT wf = {};
    wf.wfx.wFormatTag = WAVE_FORMAT_MPEG;
    wf.wfx.nChannels = 2;
    wf.wfx.nSamplesPerSec = 44100;
    wf.wfx.nAvgBytesPerSec = 192000 / 8;
    wf.wfx.nBlockAlign = 1;
    // cbSize counts just the bytes that follow the embedded WAVEFORMATEX; a reader finds the layer
    // field through it.
    wf.wfx.cbSize = sizeof(wf) - sizeof(WAVEFORMATEX);
    wf.fwHeadLayer = ACM_MPEG_LAYER2;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetFormat(reinterpret_cast<const BYTE *>(&wf), sizeof(wf));

    CTestSource *source = Source(mt, pieces);
    // The same filter that decodes AC-3 in the DVD test must accept MPEG audio by its connected
    // type.
    ComPtr<IBaseFilter> decoder = Filter(CLSID_KvAc3Decoder, L"AC3 Decoder");
    CTestSink *sink = Sink(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, L"Sink");
    ASSERT_TRUE(source && decoder && sink);
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), source, decoder.Get()));
    ASSERT_EQ(S_OK, ConnectFree(g.graph.Get(), decoder.Get(), sink));
    RunToCompletion();

    const SinkMediaType type = sink->ConnectedType();
    const WAVEFORMATEX *out = type.WaveFormat();
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(44100u, out->nSamplesPerSec);
    EXPECT_EQ(2, out->nChannels);
    const std::vector<ReceivedSample> blocks = sink->Samples();
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(0, blocks[0].start);
    int64_t frames = 0;
    for (const ReceivedSample &b : blocks)
        frames += b.length / 4;
    EXPECT_GE(frames, 88200);
    // Layer II frames hold 1152 samples. Two seconds is about 76.6 of them, so 77 give 88704; the
    // limit of 90504 allows 78 but not 79.
    EXPECT_LE(frames, 88200 + 2 * 1152);
    // 1152 samples last 261224.49 units, so a block's stop can lose a fraction. One unit per block
    // is allowed for the sum of these losses; a larger drift fails.
    EXPECT_NEAR(double(frames) * 1e7 / 44100, double(blocks.back().stop), double(blocks.size()))
        << "each block's stop rounded down at most";
    EXPECT_GT(Rms(blocks), 500.0);
}

TEST_F(MpegDecoders, RefuseTypesTheyCannotDecode)
{
    ComPtr<IBaseFilter> video = Filter(CLSID_KvMpeg2VideoDecoder, L"MPEG-2 Decoder");
    ComPtr<IBaseFilter> audio = Filter(CLSID_KvAc3Decoder, L"AC3 Decoder");
    CTestSource *rgb = Source(Rgb24Type(kWidth, kHeight, 25), Rgb24Frames(kWidth, kHeight, 25, 1), L"Rgb");
    CTestSource *pcm = Source(PcmType({48000, 2, 16}), PcmFrames({48000, 2, 16}, 100, 100), L"Pcm");
    // Each source is of the decoder's own kind, picture or sound, but already uncompressed, so the
    // refusal must rest on the subtype and not on the major type alone.
    EXPECT_TRUE(FAILED(ConnectFree(g.graph.Get(), rgb, video.Get())));
    EXPECT_TRUE(FAILED(ConnectFree(g.graph.Get(), pcm, audio.Get())));
}

}  // namespace
