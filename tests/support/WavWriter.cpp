/*
 * Builds PCM WAV files in memory and writes them out. PlanWav works out the sizes by arithmetic
 * alone, and BuildWav lays down the same chunks from that plan, so the two must change together.
 * WriteWav runs CheckWavParams first; BuildWav itself checks nothing.
 */
#include "tests/support/WavWriter.h"

namespace kvtest {

void PutWaveFormat(CByteBuffer &b, const PcmFormat &f, bool withCbSize)
{
    b.PutU16(1);  // WAVE_FORMAT_PCM
    b.PutU16(static_cast<uint16_t>(f.channels));
    b.PutU32(static_cast<uint32_t>(f.sampleRate));
    b.PutU32(static_cast<uint32_t>(f.BytesPerSecond()));
    b.PutU16(static_cast<uint16_t>(f.BlockAlign()));
    b.PutU16(static_cast<uint16_t>(f.bitsPerSample));
    if (withCbSize)
        b.PutU16(0);
}

std::string CheckWavParams(const WavParams &p)
{
    std::string why = CheckPcmFormat(p.pcm);
    if (!why.empty())
        return why;
    if (PlanWav(p).fileBytes > 0xFFFFFFFFu)
        return "file would exceed the 4 GB a RIFF size can hold";
    return std::string();
}

WavLayout PlanWav(const WavParams &p)
{
    WavLayout l;
    // Rounds down to whole sample frames, in 64 bits: 333 ms at 22050 Hz is 7342650 / 1000 = 7342.
    l.samples = static_cast<uint64_t>(p.durationMs) * static_cast<uint64_t>(p.pcm.sampleRate) / 1000;
    l.dataBytes = l.samples * static_cast<uint64_t>(p.pcm.BlockAlign());
    l.dataOffset = 12 + 8 + 16 + 8;
    // RIFF chunks are padded to even length; the pad byte counts in the file size but not in
    // dataBytes.
    l.fileBytes = l.dataOffset + l.dataBytes + (l.dataBytes & 1);
    return l;
}

std::vector<uint8_t> BuildWav(const WavParams &p, WavLayout *layout)
{
    WavLayout l = PlanWav(p);
    CByteBuffer b;
    size_t riff = b.BeginList("RIFF", "WAVE");
    size_t fmt = b.BeginChunk("fmt ");
    PutWaveFormat(b, p.pcm, false);
    b.EndChunk(fmt);
    size_t data = b.BeginChunk("data");
    AppendPcm(p.pcm, 0, l.samples, b.Bytes());
    b.EndChunk(data);
    b.EndChunk(riff);
    if (layout)
        *layout = l;
    // Comes after the chunks are closed, so a cut file still declares its full sizes and layout
    // describes the undamaged one.
    ApplyDamage(b.Bytes(), p.damage);
    return std::move(b.Bytes());
}

bool WriteWav(const std::string &path, const WavParams &params, WavLayout *layout, std::string *error)
{
    std::string why = CheckWavParams(params);
    if (!why.empty()) {
        if (error)
            *error = why;
        return false;
    }
    return WriteFileBytes(path, BuildWav(params, layout), error);
}

}  // namespace kvtest
