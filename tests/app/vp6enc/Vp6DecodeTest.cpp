// Streams from the scripted driver, decoded by ffmpeg, must equal the encoder's own
// reconstruction frame by frame.
#include <gtest/gtest.h>

#include "app/vp6enc/Vp6Tables.h"
#include "tests/app/vp6enc/Vp6ScriptedEncoder.h"
#include "tests/support/TestScratch.h"

namespace kvtest {
namespace {

// The two lists run in step: entry i of each belongs to frame i.
struct StreamCheck {
    std::vector<Vp6FlvFrame> frames;
    std::vector<Vp6Picture> reconstructions;
};

// Codes the scripts over the pictures and compares ffmpeg's decode with the reconstruction.
void ExpectBitExact(CVp6ScriptedEncoder &encoder, const std::vector<Vp6FrameScript> &scripts,
                    const std::vector<Vp6Picture> &pictures)
{
    // A failed ASSERT leaves only this helper, not the test that called it, so a loop in the
    // caller goes on with its next encoder.
    ASSERT_TRUE(encoder.Ok());
    StreamCheck s;
    for (size_t i = 0; i < scripts.size(); ++i) {
        Vp6FlvFrame frame;
        frame.key = scripts[i].key;
        // The pictures repeat when there are more scripts than pictures: with one picture and four
        // scripts, i % 1 is 0 for each frame, so the same picture is coded four times.
        ASSERT_TRUE(encoder.CodeFrame(scripts[i], pictures[i % pictures.size()], &frame.bytes)) << "frame " << i;
        s.frames.push_back(frame);
        // Taken after each frame is coded, so that entry i is the picture the decoder must show
        // for frame i.
        s.reconstructions.push_back(encoder.Reconstruction());
    }
    const CScratchDir scratch = ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok()) << scratch.Error();
    const int w = pictures[0].width, h = pictures[0].height;
    const std::string flv = scratch.File("stream.flv");
    ASSERT_TRUE(WriteVp6Flv(flv, s.frames, w, h));
    std::vector<Vp6Picture> decoded;
    std::string error;
    ASSERT_TRUE(DecodeVp6Flv(flv, w, h, &decoded, &error)) << error;
    EXPECT_TRUE(error.empty()) << error;
    // The loop below indexes the reconstructions by the decoded count, so a dropped or extra frame
    // has to stop the check here.
    ASSERT_EQ(decoded.size(), s.reconstructions.size());
    for (size_t i = 0; i < decoded.size(); ++i)
        EXPECT_EQ(DescribeDifference(decoded[i], s.reconstructions[i]), "") << "frame " << i;
}

Vp6FrameScript Key(int q)
{
    Vp6FrameScript s;
    s.key = true;
    s.quantIndex = q;
    return s;
}

TEST(Vp6Decode, KeyFramesAtEveryQuantiserStepDecodeExactly)
{
    const std::vector<Vp6Picture> pictures = {MakeMovingPicture(64, 48, 0, 0, 0, 1)};
    for (Vp6Profile profile : {Vp6Profile::VP60, Vp6Profile::VP61, Vp6Profile::VP62}) {
        // A fresh encoder for each profile, so no state passes from one profile's stream to the
        // next.
        CVp6ScriptedEncoder encoder(profile, 64, 48);
        ExpectBitExact(encoder, {Key(0), Key(20), Key(40), Key(63)}, pictures);
    }
}

}  // namespace
}  // namespace kvtest
