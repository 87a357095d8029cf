// Writes the harnesses' seed inputs, one folder per harness under the given folder: ordinary
// inputs of each parser and every input a harness has found a fault with.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "filters/include/ResizeSettings.h"
#include "tests/codecs/vp6/Vp6DamagedStatistics.h"
#include "tests/support/AviWriter.h"
#include "tests/support/DvdDamage.h"
#include "tests/support/MpegPsBytes.h"
#include "tests/uilib/dialogs/ClipBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string &text) { return Bytes(text.begin(), text.end()); }

template <typename T> void Append(Bytes &bytes, const T &value)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

bool WriteSeeds(const std::string &root, const char *harness, const std::vector<Bytes> &seeds)
{
    const std::string folder = root + "/" + harness;
    mkdir(root.c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = folder + "/seed-" + std::to_string(i);
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        const bool ok = std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) == seeds[i].size();
        if (std::fclose(f) != 0 || !ok)
            return false;
    }
    return true;
}

std::vector<Bytes> AviSeeds()
{
    kvtest::AviParams small;
    small.width = 32;  // the smallest the test pattern draws
    small.height = 16;
    small.durationMs = 200;
    small.pcm.sampleRate = 8000;
    small.pcm.channels = 1;
    kvtest::AviParams yuy2 = small;
    yuy2.video = kvtest::AviVideo::Yuy2;
    kvtest::AviParams sound = small;
    sound.video = kvtest::AviVideo::None;
    kvtest::AviParams cut = small;
    cut.damage.truncateAt = 3000;
    kvtest::AviParams garbage = small;
    garbage.damage.garbageAt = 2000;
    garbage.damage.garbageBytes = 64;
    std::vector<Bytes> seeds;
    for (const kvtest::AviParams &p : {small, yuy2, sound, cut, garbage})
        seeds.push_back(kvtest::BuildAvi(p));
    return seeds;
}

ResizeSettings Record(int width, int height, bool keepAspect, bool letterBox, int interpolation)
{
    ResizeSettings s = {};
    s.keepAspect = keepAspect;
    s.letterBox = letterBox;
    s.width = width;
    s.height = height;
    s.interpolation = interpolation;
    return s;
}

// The record, the input size, the pixels-per-metre values and a few pixel bytes.
Bytes ResizeSeed(const ResizeSettings &s, uint8_t inWidth, uint8_t inHeight, int32_t xPels = 0, int32_t yPels = 0)
{
    Bytes b;
    Append(b, s);
    b.push_back(uint8_t(inWidth - 1));
    b.push_back(uint8_t(inHeight - 1));
    Append(b, xPels);
    Append(b, yPels);
    for (int i = 0; i < 16; ++i)
        b.push_back(uint8_t(i * 37));
    return b;
}

std::vector<Bytes> ResizeSeeds()
{
    ResizeSettings cropped = Record(32, 16, false, false, 0);
    cropped.cropEnabled = 1;
    cropped.cropLeft = 2;
    cropped.cropBottom = 3;
    ResizeSettings adjusted = Record(0, 0, false, false, 2);
    adjusted.brightness = 40;
    adjusted.contrast = -30;
    adjusted.hue = 200;
    adjusted.saturation = 255;
    adjusted.gamma = -255;
    adjusted.deinterlace = 1;
    return {ResizeSeed(Record(16, 8, false, false, 0), 8, 4), ResizeSeed(cropped, 40, 20),
            ResizeSeed(adjusted, 12, 10, 2835, 3780),
            // Found: smooth edge with keep-aspect and letter box, 48 x 200 into 48 x 196, left
            // the partly covered last column holding the buffer's old bytes.
            ResizeSeed(Record(48, 196, true, true, 5), 48, 200)};
}

std::vector<Bytes> SlotSeeds()
{
    const auto slots = [](int64_t target, std::vector<std::pair<int64_t, int64_t>> pictures) {
        Bytes b;
        Append(b, target);
        for (const auto &p : pictures) {
            Append(b, p.first);
            Append(b, p.second);
        }
        return b;
    };
    return {slots(333333, {{0, 400000}, {400000, 800000}, {800000, 1200000}}),
            slots(400000, {{0, 333333}, {333333, 666666}, {2000000, 2333333}}),
            // Found: a stop far before the next start overflowed the jump's subtraction.
            slots(400000, {{0, 400000}, {INT64_MAX - 10, INT64_MIN}, {INT64_MIN + 1, 0}, {0, INT64_MAX}})};
}

std::vector<Bytes> VideoSizeSeeds()
{
    const auto sizes = [](std::vector<int32_t> v, bool keep) {
        Bytes b;
        for (int32_t x : v)
            Append(b, x);
        b.push_back(keep ? 1 : 0);
        return b;
    };
    return {sizes({320, 240, 720, 576, 2835, 3780}, true), sizes({640, 360, 1920, 1080, 0, 0}, true),
            // Found: an extreme native aspect overflowed the preview placement.
            sizes({320, 240, INT32_MAX, 1, 1, 1}, true), sizes({320, 240, 1, INT32_MAX, 0, 0}, true)};
}

// DVD packs as a disc holds them: a navigation pack (system header, PCI with VOBU times, DSI),
// a video packet with its time, an AC-3 packet of the private stream, and padding.
std::vector<Bytes> DvdPackSeeds()
{
    const Bytes packHeader = {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8};
    auto packet = [](uint8_t id, const Bytes &body) {
        Bytes p = {0, 0, 1, id, uint8_t(body.size() >> 8), uint8_t(body.size())};
        p.insert(p.end(), body.begin(), body.end());
        return p;
    };
    auto pack = [&](const std::vector<Bytes> &packets) {
        Bytes b = packHeader;
        for (const Bytes &p : packets)
            b.insert(b.end(), p.begin(), p.end());
        if (b.size() + 6 <= 2048) {
            const Bytes padding = packet(0xBE, Bytes(2048 - b.size() - 6, 0xFF));
            b.insert(b.end(), padding.begin(), padding.end());
        }
        return b;
    };
    Bytes pci(980, 0), dsi(1018, 0);
    pci[0] = 0x00;
    dsi[0] = 0x01;
    const uint8_t times[] = {0, 0, 0x46, 0x50, 0, 0, 0x8C, 0xA0};  // 18000 and 36000
    std::memcpy(&pci[13], times, sizeof times);
    const Bytes pts = {0x21, 0x00, 0x01, 0x8C, 0xA1};
    Bytes video = {0x81, 0x80, 0x05};
    video.insert(video.end(), pts.begin(), pts.end());
    const Bytes sequence = {0, 0, 1, 0xB3, 0x2D, 0x02, 0x40, 0x33};
    video.insert(video.end(), sequence.begin(), sequence.end());
    Bytes ac3 = {0x81, 0x80, 0x05};
    ac3.insert(ac3.end(), pts.begin(), pts.end());
    const Bytes ac3Body = {0x80, 0x01, 0x00, 0x01, 0x0B, 0x77, 0x12, 0x34};
    ac3.insert(ac3.end(), ac3Body.begin(), ac3Body.end());
    return {pack({packet(0xBB, Bytes(18, 0)), packet(0xBF, pci), packet(0xBF, dsi)}), pack({packet(0xE0, video)}),
            pack({packet(0xBD, ac3)})};
}

// The VP6 driver harness: a mode byte, the split, then a block before and one after begin.
std::vector<Bytes> Vp6StateSeeds()
{
    const auto word = [](Bytes &b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
    Bytes binary(2060, 0);
    std::memcpy(binary.data(), "VP62", 4);
    word(binary, 4, 1);
    word(binary, 12, 176);
    word(binary, 16, 144);
    word(binary, 20, 300);
    word(binary, 24, 56);
    word(binary, 28, 25);
    word(binary, 32, 1);
    word(binary, 96, 4);
    word(binary, 184, 1);
    word(binary, 1736, 100);
    Bytes control(16, 0);
    std::memcpy(control.data(), "VP62", 4);
    word(control, 8, 0);
    const std::string text = "842420310 300 56 0 0 -999 1 80 4 360 0 0 0 4 5 20 35 45 4 0 25 0 7 4 0 90 6 100 1 "
                             "-999 70 400 40 0 1 200 40 0 0 0 7 4 ";
    Bytes textBlock(text.begin(), text.end());
    textBlock.resize(300, 0);
    const auto seed = [](uint8_t mode, const Bytes &a, const Bytes &b) {
        Bytes s = {mode, uint8_t(a.size() / 16)};
        s.insert(s.end(), a.begin(), a.begin() + (a.size() / 16) * 16);
        s.insert(s.end(), b.begin(), b.end());
        return s;
    };
    return {seed(0x00, binary, control), seed(0x53, textBlock, binary), seed(0xA6, control, textBlock),
            seed(0x09, binary, binary)};
}

std::vector<Bytes> MpegPsSeeds()
{
    Bytes ac3;
    kvtest::AppendPackHeader(ac3);
    Bytes payload = {0x80, 1, 0, 1};
    const Bytes frame = kvtest::Ac3Frame();
    payload.insert(payload.end(), frame.begin(), frame.begin() + 200);
    kvtest::AppendPes(ac3, 0xbd, 90000, payload);
    return {kvtest::SmallProgramStream(4, 45000), kvtest::SmallProgramStream(30, 0), ac3};
}

// Animation clips: plain, palette, RLE-named and with "rec " lists and JUNK.
std::vector<Bytes> ClipSeeds()
{
    kvtest::ClipSpec plain, palette, rec;
    plain.frames = 3;
    palette.bits = 8;
    palette.frames = 2;
    palette.handler = "RLE ";
    rec.recList = true;
    rec.junk = true;
    rec.frames = 2;
    // Found: a RIFF size of 2 put the end of the file before the first chunk.
    Bytes shortRiff = kvtest::BuildClip(plain);
    shortRiff[4] = 2;
    shortRiff[5] = shortRiff[6] = shortRiff[7] = 0;
    return {kvtest::BuildClip(plain), kvtest::BuildClip(palette), kvtest::BuildClip(rec), shortRiff};
}

// The second-pass harness: a settings byte, the totals row, then the frame rows.
std::vector<Bytes> Vp6SecondPassSeeds()
{
    std::vector<Bytes> seeds;
    uint8_t mode = 0;
    for (const kvtest::Vp6StatisticsCase &c : kvtest::Vp6DamagedStatisticsCases()) {
        Bytes b = {mode};
        mode = uint8_t(mode * 5 + 0x3B);
        const std::string text = c.totals + c.rows;
        b.insert(b.end(), text.begin(), text.end());
        seeds.push_back(b);
    }
    return seeds;
}

// The DVD layout harness: the length of VIDEO_TS.IFO (4 bytes, little-endian), its bytes,
// then VTS_01_0.IFO; the authored disc's files and each damaged kind. False when the disc
// cannot be authored.
bool DvdLayoutSeeds(std::vector<Bytes> *seeds)
{
    const std::string folder = KV_DVD_FIXTURE_DIR;
    const std::string command = std::string("/bin/bash ") + KV_DVD_FIXTURE_SCRIPT + " " + folder;
    Bytes manager, titleSet;
    if (std::system(command.c_str()) != 0 || !kvtest::ReadDvdFile(folder + "/VIDEO_TS/VIDEO_TS.IFO", &manager) ||
        !kvtest::ReadDvdFile(folder + "/VIDEO_TS/VTS_01_0.IFO", &titleSet))
        return false;
    const auto seed = [](const Bytes &vmg, const Bytes &vts) {
        Bytes b;
        Append(b, uint32_t(vmg.size()));
        b.insert(b.end(), vmg.begin(), vmg.end());
        b.insert(b.end(), vts.begin(), vts.end());
        return b;
    };
    seeds->push_back(seed(manager, titleSet));
    for (const kvtest::DvdDamageCase &c : kvtest::DvdDamageCases()) {
        Bytes vmg = manager, vts = titleSet;
        if (!kvtest::DamageDvdFiles(c.damage, &vmg, &vts))
            return false;
        seeds->push_back(seed(vmg, vts));
    }
    return true;
}

// The FLV/SWF harness: width, height, rate (1/100 frame/s), tag code, time, then a body.
std::vector<Bytes> FlashTagSeeds()
{
    const auto seed = [](uint16_t width, uint16_t height, uint16_t rate, uint16_t code, uint32_t ms, size_t body) {
        Bytes b;
        Append(b, uint16_t(width - 1));
        Append(b, uint16_t(height - 1));
        Append(b, rate);
        Append(b, code);
        Append(b, ms);
        for (size_t i = 0; i < body; ++i)
            b.push_back(uint8_t(i * 13));
        return b;
    };
    // Found: sides past 1638 px were written negative in 16-bit RECT fields (1920 x 1080 gave
    // -27136 twips) and past 3276 px wrapped.
    return {seed(320, 240, 2500, 9, 40, 20), seed(1920, 1080, 2997, 61, 0x01000000, 70),
            seed(3300, 2000, 6000, 60, 123456, 62)};
}

// Skin and theme description files: sections, a group, colours, gradients, rectangles,
// font styles, file names and the drop shadow.
std::vector<Bytes> SkinProfileSeeds()
{
    return {Text("; skin\n[Framework]\nImage = frame.png\nRegion = 0, 0, 640, 480\nCaption.Height=24\n"
                 "Text Color = #FF202020\nText Color Shadow = 10, 20, 30\nFont Style = bold+antialias\n"
                 "Gradient = #102030; #405060; #708090 50; #A0B0C0 80 H\nShadow.Thickness = 4,4,4,4\n"
                 "[Shadow]\nDarkness=180\nSharpness=7\nSize=3\nXOffset=-4\nYOffset=6\nColor=#000010\n"),
            Text("{Normal}\n[Button]\nImage=..\\buttons\\ok.png\nPair = #FF0000; #00FF00\n"
                 "{Full Screen}\n[Button]\nImage=C:\\skins\\full.png // comment\nSize = -99999999999\n"),
            Text("[Shadow]\nDarkness=99999\nSharpness=-3\nSize=40\nXOffset=2147483647\nYOffset=-2147483648\n")};
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const std::string avi = "[Gernal]\nfile type=AVI\nname=General AVI\n[Video]\nenabled=1\ncodec=mpeg4\n"
                            "bitrate=1200000\nwidth=320\nheight=240\nfps=25.00\n[Audio]\nenabled=1\ncodec=mp3\n"
                            "bitrate=128000\nsamplerate=44100\nchannel=2\nbps=16\n";
    const bool ok =
        WriteSeeds(root, "fuzz_avi_index", AviSeeds()) && WriteSeeds(root, "fuzz_mpeg_ps", MpegPsSeeds()) &&
        WriteSeeds(root, "fuzz_duration_text",
                   {Text("01:02:03"), Text("1 2 3"), Text("-5:99999999999:7"), Text(""), Text("::::12")}) &&
        WriteSeeds(root, "fuzz_html_markup",
                   {Text("<b>Bold</b> &amp; <font color=\"#FF0000\" size=\"12px\" face=\"Tahoma\">red</font><br>"),
                    Text("<a href=\"x\" msg=\"m\" tooltip=\"t\">link</a><center>mid</center>&#65;&#x42;&nbsp;"),
                    Text("<table><tr><th>a</th><td><i>b</i></td></tr></table><u>under</u>")}) &&
        WriteSeeds(root, "fuzz_profile_values",
                   {Text(avi), Text("[Gernal]\nfile type=WAV\n[Audio]\nchannel=-2\nbps=12\n"),
                    // Found: a rate this slow overflowed the resizer's 32-bit frame time.
                    Text("[Gernal]\nfile type=AVI\n[Video]\nfps=0.001\n")}) &&
        WriteSeeds(root, "fuzz_resize_settings", ResizeSeeds()) &&
        WriteSeeds(root, "fuzz_frame_slots", SlotSeeds()) &&
        WriteSeeds(root, "fuzz_video_size", VideoSizeSeeds()) &&
        WriteSeeds(root, "fuzz_dvd_pack", DvdPackSeeds()) &&
        WriteSeeds(root, "fuzz_vp6_state", Vp6StateSeeds()) &&
        WriteSeeds(root, "fuzz_avi_clip", ClipSeeds()) &&
        WriteSeeds(root, "fuzz_vp6_second_pass", Vp6SecondPassSeeds()) &&
        WriteSeeds(root, "fuzz_flash_tags", FlashTagSeeds()) &&
        WriteSeeds(root, "fuzz_skin_profile", SkinProfileSeeds());
    std::vector<Bytes> dvd;
    const bool dvdOk = DvdLayoutSeeds(&dvd) && WriteSeeds(root, "fuzz_dvd_layout", dvd);
    if (!dvdOk)
        std::fprintf(stderr, "could not author the DVD seeds\n");
    if (!ok)
        std::fprintf(stderr, "could not write the seeds under %s\n", root.c_str());
    return ok && dvdOk ? 0 : 1;
}
