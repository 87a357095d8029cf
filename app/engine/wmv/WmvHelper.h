// CWmvHelper: the custom Windows Media profile of one conversion, built against the runtime's
// profile manager: at most one video stream and one audio stream, each a codec format the
// runtime offers that fits the request. The helper keeps nothing between calls.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wmsdkidl.h>

#include <string>

#include "app/engine/wmv/WmRuntime.h"

class CWmvHelper {
public:
    // With no factory the runtime of the system folder is used.
    explicit CWmvHelper(WmProfileManagerFactory factory = WmProfileManagerFactory());

    // An empty profile of version 8.0, then a video stream of the FourCC's codec when pvih is
    // given, then an audio stream of the format tag's codec when pwf is given. On failure the
    // profile is released and *ppProfile is null; the first failed step's code is returned.
    [[nodiscard]] HRESULT CreateCustomProfile(IWMProfile** ppProfile, const VIDEOINFOHEADER* pvih, DWORD fourCC,
                                              const WAVEFORMATEX* pwf, WORD formatTag);

    // The first video format, codecs visited from the last down and their formats from the
    // first, that is VideoInfo with the FourCC and at least the request's bit count; the
    // request's picture (rectangles, bit rates, frame time, size) copied in. quality 0..100,
    // keyFrameSeconds the largest spacing of key frames. NS_E_VIDEO_CODEC_NOT_INSTALLED when
    // no format fits.
    [[nodiscard]] HRESULT AddVideoStream(IWMProfileManager* pManager, IWMProfile* pProfile, const VIDEOINFOHEADER* pvih,
                                         DWORD fourCC, WORD* pwStreamNum, DWORD quality, DWORD keyFrameSeconds,
                                         std::wstring* connectionName);

    // The first audio format with the tag and channel count whose byte rate lies within a
    // tolerance of bitrate / 8, the tolerance widening from 500 to 5000 bytes/s by 500 a pass.
    // The sample rate and sample size take no part. Formats that are not WAVEFORMATEX are
    // passed over. NS_E_AUDIO_CODEC_NOT_INSTALLED when no pass finds one.
    [[nodiscard]] HRESULT AddAudioStream(IWMProfileManager* pManager, IWMProfile* pProfile, DWORD sampleRate, DWORD channels,
                                         DWORD bitsPerSample, DWORD bitrate, WORD formatTag, WORD* pwStreamNum,
                                         std::wstring* connectionName);

    // The byte rate of the tag's codec format with that channel count that lies nearest to
    // bytesPerSecond (the first visited of equals); S_FALSE with 0 when the codec offers no
    // format of that channel count.
    [[nodiscard]] HRESULT NearestAudioByteRate(WORD formatTag, DWORD channels, DWORD bytesPerSecond, DWORD* nearest);

    // Gives a codec's stream configuration the number the profile would assign next, its names,
    // bit rate, a 3000 ms buffer window and the media type.
    [[nodiscard]] HRESULT SetStreamConfig(IWMStreamConfig* pConfig, IWMProfile* pProfile, LPCWSTR streamName,
                                          LPCWSTR connectionName, DWORD bitrate, WM_MEDIA_TYPE* pmt);

private:
    // Adds the configured stream and renames its connection "M2M_WMV_INPUT_<number>".
    [[nodiscard]] HRESULT AddAndRenameStream(IWMProfile* pProfile, IWMStreamConfig* pConfig, WORD* pwStreamNum,
                                             std::wstring* connectionName);

    WmProfileManagerFactory m_factory;
};
