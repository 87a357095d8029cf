// What the whole-encoder tests share: settings for a generated clip, a picture as the
// encoder's input, and a frame buffer (the reconstruction) as a picture.
#pragma once

#include <cstring>
#include <string>

#include "codecs/vp6/Vp6FrameLevel.h"
#include "codecs/vp6/Vp6Settings.h"
#include "tests/codecs/vp6/Vp6TestPicture.h"

namespace kvtest {

// VP62 at width x height and `rate` frames per second, statistics files in `folder`.
inline void Vp6TestSettings(Vp6Settings *s, const std::string &folder, int width, int height, int rate)
{
    Vp6DefaultSettings(s, folder.c_str(), false);
    s->FrameSize = (width << 16) | height;
    s->FrameRate = rate;
    s->Profile = 4;  // VP62
    s->KeyFrameDataTarget = (width + height) / 5;
}

inline Vp6InputPlanes Vp6PlanesOf(const Vp6Picture &p)
{
    return {p.y.data(), p.u.data(), p.v.data(), p.width, p.width / 2, p.width, p.height};
}

inline Vp6Picture Vp6PictureOf(const Vp6FrameBuffer &f)
{
    Vp6Picture p(f.yWidth, f.yHeight);
    for (int y = 0; y < f.yHeight; ++y)
        std::memcpy(&p.y[size_t(y) * f.yWidth], f.yPlane + y * f.yStride, size_t(f.yWidth));
    for (int y = 0; y < f.uvHeight; ++y) {
        std::memcpy(&p.u[size_t(y) * f.uvWidth], f.uPlane + y * f.uvStride, size_t(f.uvWidth));
        std::memcpy(&p.v[size_t(y) * f.uvWidth], f.vPlane + y * f.uvStride, size_t(f.uvWidth));
    }
    return p;
}

}  // namespace kvtest
