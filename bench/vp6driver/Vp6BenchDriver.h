// The Flash kit's calls into the VP6 driver procedure, shared by the driver benchmarks: open a
// VP62 instance with a state block for the picture, rate and mode, begin on top-down I420, and
// compress one picture at its time.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/vp6/driver/Vp6Driver.h"

namespace vp6bench {

inline intptr_t Send(uintptr_t inst, uint32_t message, intptr_t a = 0, intptr_t b = 0)
{
    return Vp6DriverProc(inst, nullptr, message, a, b);
}

struct DriverSession {
    uintptr_t inst = 0;
    Vp6BitmapInfoHeader in = {};
    Vp6BitmapInfoHeader out = {};
};

// False when the driver refuses the state block or the begin; the instance is then closed.
inline bool BeginVp62(DriverSession *s, int32_t width, int32_t height, int32_t kbits, int32_t fps, int32_t mode)
{
    Vp6IcOpen open = {sizeof(Vp6IcOpen), Vp6FourCC('v', 'i', 'd', 'c'), Vp6FourCC('V', 'P', '6', '2'), 0, 1, 0,
                      nullptr, nullptr, 0};
    s->inst = uintptr_t(Send(0, kVp6DrvOpen, 0, reinterpret_cast<intptr_t>(&open)));
    std::vector<uint8_t> block(2060);
    Send(s->inst, kVp6IcmGetState, reinterpret_cast<intptr_t>(block.data()), 2060);
    const int32_t values[][2] = {{12, width}, {16, height}, {20, kbits}, {28, fps}, {32, 1}, {184, mode}, {1764, 1}};
    for (const auto &v : values)
        std::memcpy(&block[v[0]], &v[1], 4);
    s->in = {40, width, -height, 1, 12, Vp6FourCC('I', '4', '2', '0'), 0, 0, 0, 0, 0};
    s->out = s->in;
    s->out.biCompression = Vp6FourCC('V', 'P', '6', '2');
    if (Send(s->inst, kVp6IcmSetState, reinterpret_cast<intptr_t>(block.data()), 2060) == 2056 &&
        Send(s->inst, kVp6IcmCompressBegin, reinterpret_cast<intptr_t>(&s->in), reinterpret_cast<intptr_t>(&s->out)) == 0)
        return true;
    Send(s->inst, kVp6DrvClose);
    s->inst = 0;
    return false;
}

// The driver's answer; the frame's size in `bytes` and its key flag in `key`.
inline intptr_t CompressPicture(const DriverSession &s, const uint8_t *picture, uint64_t time, std::vector<uint8_t> *output,
                                uint32_t *bytes, bool *key)
{
    Send(s.inst, kVp6IcmSetFrameTime, reinterpret_cast<intptr_t>(&time), 8);
    Vp6BitmapInfoHeader frameOut = s.out;
    Vp6BitmapInfoHeader in = s.in;
    uint32_t flags = 0;
    Vp6IcCompress c = {};
    c.lpbiOutput = &frameOut;
    c.lpOutput = output->data();
    c.lpbiInput = &in;
    c.lpInput = const_cast<uint8_t *>(picture);
    c.lpdwFlags = &flags;
    const intptr_t answer = Send(s.inst, kVp6IcmCompress, reinterpret_cast<intptr_t>(&c));
    *bytes = frameOut.biSizeImage;
    *key = flags != 0;
    return answer;
}

inline void EndSession(DriverSession *s)
{
    Send(s->inst, kVp6IcmCompressEnd);
    Send(s->inst, kVp6DrvClose);
    s->inst = 0;
}

}  // namespace vp6bench
