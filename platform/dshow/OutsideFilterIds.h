// Class ids and configuration interfaces of the outside DirectShow filters the program builds
// its graphs with and the platform headers do not declare. The program calls them; under Wine
// our stand-ins answer the same ids with the same slots. The File Writer, AVI Mux, Infinite
// Pin Tee and ASF writer ids come with the DirectShow ids (CLSID_FileWriter, CLSID_AviDest,
// CLSID_InfTee, CLSID_WMAsfWriter).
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

// The MP3 encoder's configuration interface as callers use it: slot 6 (after the three of
// IUnknown and three more) takes the bit rate in kbit/s. The other slots answer E_NOTIMPL.
struct ILameEncoderConfig : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved3(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved4(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved5(void *) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetBitrate(UINT32 kbitPerSecond) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved7(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved8(void *) = 0;
};

// The encoding multiplexers.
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

// The MPEG encoder's settings, counted from slot 0 (QueryInterface). The slots without a name
// are not used by callers and answer E_NOTIMPL.
struct IMpegEncoderSettings : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved3(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved4(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved5(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved6(void *) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetAudioFormat(LONG format) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE Reserved8(void *) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetVideoFormat(LONG format) = 0;  // 9
    virtual HRESULT STDMETHODCALLTYPE Reserved10(void *) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetPreset(LONG preset) = 0;  // 11
    virtual HRESULT STDMETHODCALLTYPE Reserved12(void *) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetPresetStandard(LONG preset, LONG videoStandard) = 0;  // 13
    virtual HRESULT STDMETHODCALLTYPE Reserved14(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved15(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved16(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved17(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved18(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved19(void *) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetWidth(LONG width) = 0;  // 20
    virtual HRESULT STDMETHODCALLTYPE Reserved21(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved22(void *) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetHeight(LONG height) = 0;  // 23
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetVideoBitrate(LONG bitsPerSecond) = 0;  // 24
    virtual HRESULT STDMETHODCALLTYPE Reserved25(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved26(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved27(void *) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetVideoRateMode(LONG mode) = 0;  // 28
    virtual HRESULT STDMETHODCALLTYPE Reserved29(void *) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetVideoMaxBitrate(LONG bitsPerSecond) = 0;  // 30
    virtual HRESULT STDMETHODCALLTYPE Reserved31(void *) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetAudioBitrate(LONG bitsPerSecond) = 0;  // 32
    virtual HRESULT STDMETHODCALLTYPE Reserved33(void *) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetAudioRateMode(LONG mode) = 0;  // 34
    virtual HRESULT STDMETHODCALLTYPE Reserved35(void *) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetAudioMaxBitrate(LONG bitsPerSecond) = 0;  // 36
    virtual HRESULT STDMETHODCALLTYPE Reserved37(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved38(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved39(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved40(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved41(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved42(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved43(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved44(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved45(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved46(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved47(void *) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetFrameRate(double framesPerSecond) = 0;  // 48
};

// The MPEG encoder's module interface: slot 4 hands out its settings (counted).
struct IMpegEncoderModule : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved3(void *) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetSettings(IMpegEncoderSettings **settings) = 0;  // 4
};

// The MP4 writer's configuration: slots 4 to 10, every value 32-bit.
struct IMp4MuxerConfig : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved3(void *) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetVideoCoding(LONG coding) = 0;  // 4: 0 h263, 1 h264, 2 mpeg4
    virtual HRESULT STDMETHODCALLTYPE Reserved5(void *) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetVideoBitrate(LONG bitsPerSecond) = 0;  // 6
    virtual HRESULT STDMETHODCALLTYPE Reserved7(void *) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetAudioCoding(LONG coding) = 0;  // 8: 0 amr, 1 aac
    virtual HRESULT STDMETHODCALLTYPE Reserved9(void *) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetAudioBitrate(LONG bitsPerSecond) = 0;  // 10
};

// {45086030-F7E4-486A-B504-826BB5792A3B}
inline constexpr IID IID_IConfigAsfWriter = {0x45086030, 0xf7e4, 0x486a, {0xb5, 0x04, 0x82, 0x6b, 0xb5, 0x79, 0x2a, 0x3b}};

struct IWMProfile;
// The ASF writer's configuration: slot 7 takes a profile and makes one input per stream.
struct IConfigAsfWriter : public IUnknown {
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfileId(DWORD profileId) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetCurrentProfileId(DWORD *profileId) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfileGuid(REFGUID profile) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetCurrentProfileGuid(GUID *profile) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfile(IWMProfile *profile) = 0;  // 7
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetCurrentProfile(IWMProfile **profile) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetIndexMode(BOOL indexFile) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetIndexMode(BOOL *indexFile) = 0;
};
