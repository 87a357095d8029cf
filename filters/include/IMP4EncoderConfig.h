// IMP4EncoderConfig: the MPEG-4 encoder's configuration interface, methods in slot order.
#pragma once

#include <windows.h>

#include "filters/include/VistrelIds.h"

struct IMP4EncoderConfig : public IUnknown {
    // Target bit rate in bits per second and whole frames per second, used by the next
    // streaming run; the frame rate is replaced by the input's when the input connects.
    // E_INVALIDARG, changing nothing, for a bit rate or frame rate below 1.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetEncoderConfig(int bitrate, int frameRate) = 0;
    // Writes the bit rate and the frame rate, in this order, into an array of two integers;
    // E_POINTER for a null array.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetEncoderConfig(int *config) = 0;
};

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IMP4EncoderConfig, 0x1ee3542a, 0xd316, 0x4b02, 0xb1, 0x7d, 0x4a, 0xe2, 0xb4, 0xec, 0xb7, 0x79)
#endif
