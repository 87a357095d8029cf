// The resizer's settings record written through its configuration interface: the 17 values
// as SetParams takes them, shared by every manager that configures "Vistrel".
#pragma once

#include <cstring>

#include "filters/include/IIPPVideoResizeConfig.h"
#include "filters/include/ResizeSettings.h"

[[nodiscard]] inline HRESULT ApplyResizeSettings(IIPPVideoResizeConfig* config, const ResizeSettings& s)
{
    const auto value = [](const void* field) {
        int v;
        std::memcpy(&v, field, sizeof v);
        return v;
    };
    return config->SetParams(s.keepAspect | (s.letterBox << 8), s.width, s.height, s.cropEnabled, s.cropLeft,
                             s.cropTop, s.cropRight, s.cropBottom, s.interpolation, s.deinterlace, s.brightness,
                             s.contrast, s.hue, s.saturation, s.gamma, value(&s.avgTimePerFrame),
                             value(&s.offerClock));
}
