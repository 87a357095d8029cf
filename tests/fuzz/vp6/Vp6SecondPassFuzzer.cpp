// libFuzzer harness: a second pass over statistics of any text. The input's first byte picks
// the settings (key-frame rules, VBR bias, section limits, frame count), its first line is the
// totals row and the rest the frame rows; each file gets the writer's header line. The
// encoder then codes small moving pictures from them. Nothing may reach undefined arithmetic
// (UBSan stops the run) and every frame must fit the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "codecs/vp6/Vp6EncoderLife.h"
#include "codecs/vp6/Vp6FrameLevel.h"
#include "codecs/vp6/Vp6Settings.h"
#include "codecs/vp6/Vp6Statistics.h"

namespace {

const std::string &Folder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/kv-vp6-second-pass-XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        return std::string(name);
    }();
    return folder;
}

void WriteText(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    Vp6WriteStatisticsHeader(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const size_t eol = text.find('\n');
    const std::string rows = Folder() + "/rows.fpf";
    WriteText(rows + ".sst", text.substr(0, eol));
    WriteText(rows, eol == std::string::npos ? std::string() : text.substr(eol + 1));

    const int width = 32, height = 32;
    Vp6Settings s;
    Vp6DefaultSettings(&s, "", false);
    std::snprintf(s.FirstPassFile, sizeof(s.FirstPassFile), "%s", rows.c_str());
    s.FrameSize = (width << 16) | height;
    s.FrameRate = 30;
    s.Profile = 4;
    s.Mode = 4;
    s.TargetBitRate = 50 + (mode & 3) * 400;
    s.AutoKeyFrameEnabled = (mode >> 2) & 1;
    s.KeyFrameFrequency = (mode & 8) ? 4 : 120;
    s.TwoPassVBREnabled = (mode >> 4) & 1;
    s.TwoPassVBRBias = (mode & 32) ? 70 : 0;
    s.TwoPassVBRMaxSection = (mode & 64) ? 2000 : 400;
    s.TwoPassVBRMinSection = (mode & 64) ? 0 : 40;
    Vp6Encoder *e = nullptr;
    if (Vp6EncoderCreate(&e, &s) != 0)
        return 0;
    std::vector<uint8_t> y(width * height), u(width * height / 4), v(width * height / 4);
    std::vector<uint8_t> out(1 << 16);
    const int frames = 6 + (mode >> 7) * 10;
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < width * height; ++i)
            y[i] = uint8_t((i % width + f * 3) * 5 + (i / width) * 2);
        for (size_t i = 0; i < u.size(); ++i)
            u[i] = v[i] = uint8_t(128 + f);
        const Vp6InputPlanes in = {y.data(), u.data(), v.data(), width, width / 2, width, height};
        int key = 0;
        if (Vp6EncoderCompressFrame(e, &in, out.data(), uint32_t(out.size()), &key) > out.size())
            std::abort();
    }
    Vp6EncoderDestroy(&e);
    return 0;
}
