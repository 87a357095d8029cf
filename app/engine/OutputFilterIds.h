// Class ids and the configuration interfaces of the outside filters that the output chains
// create and the platform headers do not declare.
#pragma once

#include <windows.h>
#include <dshow.h>

// {3C78B8E2-6C4D-11D1-ADE2-0000F8754B99}
inline constexpr CLSID CLSID_WavDest = {0x3c78b8e2, 0x6c4d, 0x11d1, {0xad, 0xe2, 0x00, 0x00, 0xf8, 0x75, 0x4b, 0x99}};
// {B8D27088-FF5F-4B7C-98DC-0E91A1696286}
inline constexpr CLSID CLSID_LameMp3Encoder = {0xb8d27088, 0xff5f, 0x4b7c, {0x98, 0xdc, 0x0e, 0x91, 0xa1, 0x69, 0x62, 0x86}};
// {C1F400A4-3F08-11D3-9F0B-006008039E37}
inline constexpr CLSID CLSID_NullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
// {CA7E9EF0-1CBE-11D3-8D29-00A0C94BBFEE}
inline constexpr IID IID_ILameEncoderConfig = {0xca7e9ef0, 0x1cbe, 0x11d3, {0x8d, 0x29, 0x00, 0xa0, 0xc9, 0x4b, 0xbf, 0xee}};

// The MP3 encoder's configuration interface as far as it is used: the method in slot 6 takes
// the target bit rate in kbit/s. The slots before it are never called.
struct ILameEncoderConfig : public IUnknown {
    // IUnknown fills slots 0 to 2, so these three placeholders are slots 3, 4 and 5 and put
    // SetBitrate in slot 6. Calls go by position, not by name: removing, adding or reordering a
    // declaration here would silently send SetBitrate to another function of the filter.
    virtual HRESULT STDMETHODCALLTYPE Unused3(void*) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused4(void*) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused5(void*) = 0;
    // The unit differs from the MPEG encoder and MP4 multiplexer below, which take bits per
    // second: 128 kbit/s is passed as 128 here but as 128000 there.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetBitrate(UINT32 kbitPerSecond) = 0;
};

// {CFD87339-C61F-46CA-B6A1-F87D6B96243E}
inline constexpr CLSID CLSID_MpegEncoder = {0xcfd87339, 0xc61f, 0x46ca, {0xb6, 0xa1, 0xf8, 0x7d, 0x6b, 0x96, 0x24, 0x3e}};
// {6A027FCC-2C1D-4E8D-B06F-D6986DE6E648}
inline constexpr CLSID CLSID_Mp4Muxer = {0x6a027fcc, 0x2c1d, 0x4e8d, {0xb0, 0x6f, 0xd6, 0x98, 0x6d, 0xe6, 0xe6, 0x48}};
// {1E1299A2-9D42-4F12-8791-D79E376F4143}
inline constexpr CLSID CLSID_MkvMuxer = {0x1e1299a2, 0x9d42, 0x4f12, {0x87, 0x91, 0xd7, 0x9e, 0x37, 0x6f, 0x41, 0x43}};
// {91D3D934-6DEE-42C5-A687-6F81E1162559}
inline constexpr IID IID_IMpegEncoderModule = {0x91d3d934, 0x6dee, 0x42c5, {0xa6, 0x87, 0x6f, 0x81, 0xe1, 0x16, 0x25, 0x59}};
// {4A39642D-881D-4D55-8E69-DB885332FF08}
inline constexpr IID IID_IMp4MuxerConfig = {0x4a39642d, 0x881d, 0x4d55, {0x8e, 0x69, 0xdb, 0x88, 0x53, 0x32, 0xff, 0x08}};

// The MPEG encoder's settings (it has no interface id: the module interface hands it out).
// Slots are counted from 0 (QueryInterface); the unnamed ones are never called.
struct IMpegEncoderSettings : public IUnknown {
    // The number in each placeholder's name is its slot, which makes the count easy to check: four
    // placeholders, 3 to 6, lead to SetAudioFormat in slot 7. Their empty parameter lists are not
    // the real signatures to rely on; a slot must get its proper parameters before it is called.
    virtual HRESULT STDMETHODCALLTYPE Unused3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused5() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused6() = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetAudioFormat(LONG format) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE Unused8() = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetVideoFormat(LONG format) = 0;  // 9
    virtual HRESULT STDMETHODCALLTYPE Unused10() = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetPreset(LONG preset) = 0;  // 11
    virtual HRESULT STDMETHODCALLTYPE Unused12() = 0;
    // Takes a preset as SetPreset does, with a video standard beside it; the two are separate
    // slots, 11 and 13, and not overloads of one call.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetPresetStandard(LONG preset, LONG videoStandard) = 0;  // 13
    virtual HRESULT STDMETHODCALLTYPE Unused14() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused15() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused16() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused17() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused18() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused19() = 0;
    // Six placeholders, 14 to 19, bring this to slot 20. Width and height are not neighbours: two
    // more placeholders stand between them, so the pair cannot be moved together.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetWidth(LONG width) = 0;  // 20
    virtual HRESULT STDMETHODCALLTYPE Unused21() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused22() = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetHeight(LONG height) = 0;  // 23
    // Follows SetHeight directly, with no placeholder between slots 23 and 24. The rate is a
    // signed 32-bit count of bits per second, so 8 Mbit/s is 8000000 and the type ends at
    // 2147483647.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetVideoBitrate(LONG bitsPerSecond) = 0;  // 24
    virtual HRESULT STDMETHODCALLTYPE Unused25() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused26() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused27() = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetVideoRateMode(LONG zero) = 0;  // 28
    virtual HRESULT STDMETHODCALLTYPE Unused29() = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetVideoMaxBitrate(LONG bitsPerSecond) = 0;  // 30
    virtual HRESULT STDMETHODCALLTYPE Unused31() = 0;
    // The audio setters mirror the video ones in the same order and spacing: bit rate, mode and
    // maximum sit in slots 32, 34 and 36, against 24, 28 and 30 for video, where the first gap is
    // wider.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetAudioBitrate(LONG bitsPerSecond) = 0;  // 32
    virtual HRESULT STDMETHODCALLTYPE Unused33() = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetAudioRateMode(LONG zero) = 0;  // 34
    virtual HRESULT STDMETHODCALLTYPE Unused35() = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetAudioMaxBitrate(LONG bitsPerSecond) = 0;  // 36
    virtual HRESULT STDMETHODCALLTYPE Unused37() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused38() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused39() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused40() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused41() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused42() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused43() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused44() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused45() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused46() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused47() = 0;
    // Eleven placeholders, 37 to 47, lead here. This setter takes a double while the others take
    // LONG; the type is part of the binary call, so changing it to an integer or float would pass
    // the argument wrongly.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetFrameRate(double framesPerSecond) = 0;  // 48
};

// The MPEG encoder's module interface: slot 4 hands out the settings, counted.
struct IMpegEncoderModule : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Unused3() = 0;
    // The returned pointer carries a reference that the caller must release, best by receiving it
    // in a counted holder.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetSettings(IMpegEncoderSettings** settings) = 0;  // 4
};

// The MP4 multiplexer's configuration: slots 4, 6, 8 and 10, every value 32-bit.
struct IMp4MuxerConfig : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Unused3() = 0;
    // Used slots alternate with placeholders from here on, so one missing placeholder would shift
    // every later setter: SetVideoBitrate would land in slot 5 instead of 6.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetVideoCoding(LONG coding) = 0;  // 4
    virtual HRESULT STDMETHODCALLTYPE Unused5() = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetVideoBitrate(LONG bitsPerSecond) = 0;  // 6
    virtual HRESULT STDMETHODCALLTYPE Unused7() = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetAudioCoding(LONG coding) = 0;  // 8
    virtual HRESULT STDMETHODCALLTYPE Unused9() = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetAudioBitrate(LONG bitsPerSecond) = 0;  // 10
};
