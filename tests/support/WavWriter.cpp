#include "tests/support/WavWriter.h"

namespace kvtest {

std::string CheckWavParams(const WavParams &p)
{
    int bits = p.pcm.bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "PCM must have 8, 16, 24 or 32 bits";
    if (p.pcm.channels < 1 || p.pcm.channels > 8)
        return "PCM must have 1 to 8 channels";
    if (p.pcm.sampleRate < 1 || p.pcm.sampleRate > 768000)
        return "PCM sample rate out of range";
    if (PlanWav(p).fileBytes > 0xFFFFFFFFu)
        return "file would exceed the 4 GB a RIFF size can hold";
    return std::string();
}

WavLayout PlanWav(const WavParams &p)
{
    WavLayout l;
    l.samples = static_cast<uint64_t>(p.durationMs) * static_cast<uint64_t>(p.pcm.sampleRate) / 1000;
    l.dataBytes = l.samples * static_cast<uint64_t>(p.pcm.BlockAlign());
    l.dataOffset = 12 + 8 + 16 + 8;
    l.fileBytes = l.dataOffset + l.dataBytes + (l.dataBytes & 1);
    return l;
}

std::vector<uint8_t> BuildWav(const WavParams &p, WavLayout *layout)
{
    WavLayout l = PlanWav(p);
    CByteBuffer b;
    size_t riff = b.BeginList("RIFF", "WAVE");
    size_t fmt = b.BeginChunk("fmt ");
    b.PutU16(1);  // WAVE_FORMAT_PCM
    b.PutU16(static_cast<uint16_t>(p.pcm.channels));
    b.PutU32(static_cast<uint32_t>(p.pcm.sampleRate));
    b.PutU32(static_cast<uint32_t>(p.pcm.BytesPerSecond()));
    b.PutU16(static_cast<uint16_t>(p.pcm.BlockAlign()));
    b.PutU16(static_cast<uint16_t>(p.pcm.bitsPerSample));
    b.EndChunk(fmt);
    size_t data = b.BeginChunk("data");
    AppendPcm(p.pcm, 0, l.samples, b.Bytes());
    b.EndChunk(data);
    b.EndChunk(riff);
    if (layout)
        *layout = l;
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
