// The Windows Media chain's arithmetic, apart from the graph so it is tested everywhere: which
// codec the profile asks for and the frame time of its video. Portable: no Windows headers.
#pragma once

#include <cstdint>

// Little-endian FourCC of four characters ("WMV3" -> 0x33564D57).
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// The video codec of a parameter block as the FourCC whose formats the profile may take:
// wmv7 "WMV1", wmv8 "WMV2", every other id (wmv9 among them) "WMV3".
uint32_t WmvVideoFourCC(int32_t videoCodec);

// The audio codec as a WAVE format tag: wma7 and wma8 0x161, every other id (wma9) 0x162.
uint16_t WmaFormatTag(int32_t audioCodec);

// The profile's frame time in 100-ns units: 10,000,000 / frameRate truncated toward zero when
// the rate is above 0, else the source's frame time, and 400000 (25 frames/s) when the source
// gives none (0 or less).
int64_t WmvFrameTime(double frameRate, int64_t sourceFrameTime);
