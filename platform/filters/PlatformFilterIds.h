// Class ids and configuration interfaces of the outside filters that this module stands in
// for under Wine. On Windows the system's own filters answer these ids.
#pragma once

#include <windows.h>
#include <objbase.h>

// {8596E5F0-0DA5-11D0-BD21-00A0C911CE86}
static const GUID CLSID_KvFileWriter = {0x8596e5f0, 0x0da5, 0x11d0, {0xbd, 0x21, 0x00, 0xa0, 0xc9, 0x11, 0xce, 0x86}};
// {E2510970-F137-11CE-8B67-00AA00A3F1A6}
static const GUID CLSID_KvAviMux = {0xe2510970, 0xf137, 0x11ce, {0x8b, 0x67, 0x00, 0xaa, 0x00, 0xa3, 0xf1, 0xa6}};
// {3C78B8E2-6C4D-11D1-ADE2-0000F8754B99}
static const GUID CLSID_KvWavDest = {0x3c78b8e2, 0x6c4d, 0x11d1, {0xad, 0xe2, 0x00, 0x00, 0xf8, 0x75, 0x4b, 0x99}};
// {F8388A40-D5BB-11D0-BE5A-0080C706568E}
static const GUID CLSID_KvInfTee = {0xf8388a40, 0xd5bb, 0x11d0, {0xbe, 0x5a, 0x00, 0x80, 0xc7, 0x06, 0x56, 0x8e}};
// {B8D27088-FF5F-4B7C-98DC-0E91A1696286}
static const GUID CLSID_KvLameMp3Encoder = {0xb8d27088, 0xff5f, 0x4b7c, {0x98, 0xdc, 0x0e, 0x91, 0xa1, 0x69, 0x62, 0x86}};
// The AVI splitter has an id of its own: it takes only the files it can hand out and leaves
// the rest to the system's splitter.
// {C1E8D734-5B0F-4C54-9E1D-2A6F0B7C83D5}
static const GUID CLSID_KvAviSplitter = {0xc1e8d734, 0x5b0f, 0x4c54, {0x9e, 0x1d, 0x2a, 0x6f, 0x0b, 0x7c, 0x83, 0xd5}};
// {CA7E9EF0-1CBE-11D3-8D29-00A0C94BBFEE}
static const GUID IID_IKvLameEncoderConfig = {0xca7e9ef0, 0x1cbe, 0x11d3, {0x8d, 0x29, 0x00, 0xa0, 0xc9, 0x4b, 0xbf, 0xee}};

// The MP3 encoder's configuration interface as callers use it: slot 6 (after the three of
// IUnknown and three more) takes the bit rate in kbit/s. The other slots answer E_NOTIMPL.
struct IKvLameEncoderConfig : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved3(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved4(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved5(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBitrate(UINT32 kbitPerSecond) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved7(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved8(void *) = 0;
};

// The encoding multiplexers over kvlibav.dll.
// {CFD87339-C61F-46CA-B6A1-F87D6B96243E}
static const GUID CLSID_KvMpegEncoder = {0xcfd87339, 0xc61f, 0x46ca, {0xb6, 0xa1, 0xf8, 0x7d, 0x6b, 0x96, 0x24, 0x3e}};
// {6A027FCC-2C1D-4E8D-B06F-D6986DE6E648}
static const GUID CLSID_KvMp4Muxer = {0x6a027fcc, 0x2c1d, 0x4e8d, {0xb0, 0x6f, 0xd6, 0x98, 0x6d, 0xe6, 0xe6, 0x48}};
// {1E1299A2-9D42-4F12-8791-D79E376F4143}
static const GUID CLSID_KvMkvMuxer = {0x1e1299a2, 0x9d42, 0x4f12, {0x87, 0x91, 0xd7, 0x9e, 0x37, 0x6f, 0x41, 0x43}};
// {91D3D934-6DEE-42C5-A687-6F81E1162559}
static const GUID IID_IKvMpegEncoderModule = {0x91d3d934, 0x6dee, 0x42c5, {0xa6, 0x87, 0x6f, 0x81, 0xe1, 0x16, 0x25, 0x59}};
// {4A39642D-881D-4D55-8E69-DB885332FF08}
static const GUID IID_IKvMp4MuxerConfig = {0x4a39642d, 0x881d, 0x4d55, {0x8e, 0x69, 0xdb, 0x88, 0x53, 0x32, 0xff, 0x08}};
// The record of configuration calls the encoding multiplexers keep for tests.
// {7D0C3F5E-2B61-4E8A-9C47-1F3A8B6D2E90}
static const GUID IID_IKvCallRecord = {0x7d0c3f5e, 0x2b61, 0x4e8a, {0x9c, 0x47, 0x1f, 0x3a, 0x8b, 0x6d, 0x2e, 0x90}};

// The MPEG encoder's settings, counted from slot 0 (QueryInterface). The slots without a name
// are not used by callers and answer E_NOTIMPL.
struct IKvMpegEncoderSettings : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved3(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved4(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved5(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved6(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAudioFormat(LONG format) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE Reserved8(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVideoFormat(LONG format) = 0;  // 9
    virtual HRESULT STDMETHODCALLTYPE Reserved10(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPreset(LONG preset) = 0;  // 11
    virtual HRESULT STDMETHODCALLTYPE Reserved12(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPresetStandard(LONG preset, LONG videoStandard) = 0;  // 13
    virtual HRESULT STDMETHODCALLTYPE Reserved14(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved15(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved16(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved17(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved18(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved19(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetWidth(LONG width) = 0;  // 20
    virtual HRESULT STDMETHODCALLTYPE Reserved21(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved22(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHeight(LONG height) = 0;  // 23
    virtual HRESULT STDMETHODCALLTYPE SetVideoBitrate(LONG bitsPerSecond) = 0;  // 24
    virtual HRESULT STDMETHODCALLTYPE Reserved25(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved26(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved27(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVideoRateMode(LONG mode) = 0;  // 28
    virtual HRESULT STDMETHODCALLTYPE Reserved29(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVideoMaxBitrate(LONG bitsPerSecond) = 0;  // 30
    virtual HRESULT STDMETHODCALLTYPE Reserved31(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAudioBitrate(LONG bitsPerSecond) = 0;  // 32
    virtual HRESULT STDMETHODCALLTYPE Reserved33(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAudioRateMode(LONG mode) = 0;  // 34
    virtual HRESULT STDMETHODCALLTYPE Reserved35(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAudioMaxBitrate(LONG bitsPerSecond) = 0;  // 36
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
    virtual HRESULT STDMETHODCALLTYPE SetFrameRate(double framesPerSecond) = 0;  // 48
};

// The MPEG encoder's module interface: slot 4 hands out its settings (counted).
struct IKvMpegEncoderModule : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved3(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSettings(IKvMpegEncoderSettings **settings) = 0;  // 4
};

// The MP4 writer's configuration: slots 4 to 10, every value 32-bit.
struct IKvMp4MuxerConfig : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved3(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVideoCoding(LONG coding) = 0;  // 4: 0 h263, 1 h264, 2 mpeg4
    virtual HRESULT STDMETHODCALLTYPE Reserved5(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVideoBitrate(LONG bitsPerSecond) = 0;  // 6
    virtual HRESULT STDMETHODCALLTYPE Reserved7(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAudioCoding(LONG coding) = 0;  // 8: 0 amr, 1 aac
    virtual HRESULT STDMETHODCALLTYPE Reserved9(void *) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAudioBitrate(LONG bitsPerSecond) = 0;  // 10
};

// Every configuration call a stand-in took, as "slot(value,...) slot(...)" in call order.
struct IKvCallRecord : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCalls(LPSTR text, ULONG size) = 0;
};

// The ASF writer: named through IFileSinkFilter, configured with a Windows Media profile.
// {7C23220E-55BB-11D3-8B16-00C04FB6BD3D}
static const GUID CLSID_KvAsfWriter = {0x7c23220e, 0x55bb, 0x11d3, {0x8b, 0x16, 0x00, 0xc0, 0x4f, 0xb6, 0xbd, 0x3d}};
// {45086030-F7E4-486A-B504-826BB5792A3B}
static const GUID IID_IKvConfigAsfWriter = {0x45086030, 0xf7e4, 0x486a, {0xb5, 0x04, 0x82, 0x6b, 0xb5, 0x79, 0x2a, 0x3b}};

struct IWMProfile;
// IConfigAsfWriter: slot 7 takes a profile and makes one input per stream.
struct IKvConfigAsfWriter : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfileId(DWORD profileId) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentProfileId(DWORD *profileId) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfileGuid(REFGUID profile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentProfileGuid(GUID *profile) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfile(IWMProfile *profile) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE GetCurrentProfile(IWMProfile **profile) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIndexMode(BOOL indexFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIndexMode(BOOL *indexFile) = 0;
};
