// The machine's video and audio capture devices as the system device enumerator lists them,
// each with its friendly name, binding its moniker to a capture filter on demand and keeping
// it. One list per process, made empty on first use and refreshed by every capture manager;
// a record taken from it is valid until the next Refresh. User-interface thread only.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <memory>
#include <vector>

#include "app/engine/capture/AudioMixer.h"
#include "base/ComRef.h"
#include "app/engine/capture/Crossbar.h"

// Friendly names are kept as ANSI text of at most this many characters.
constexpr int kDeviceNameChars = 255;

class CVideoDevice {
public:
    CVideoDevice(IMoniker* moniker, const char* name);
    ~CVideoDevice();
    CVideoDevice(const CVideoDevice&) = delete;
    CVideoDevice& operator=(const CVideoDevice&) = delete;

    const char* GetName() const { return m_szName; }
    // The capture filter, bound once and then the same object; null when the bind fails.
    CComRef<IBaseFilter> CreateFilter();
    // The builder of the graph the capture manager last put this device in; interface
    // look-ups go through it.
    void SetCaptureBuilder(ICaptureGraphBuilder2* builder) { m_pBuilder = builder; }
    // The capture pin's stream format interface, or the device's TV tuner; false when absent.
    bool GetCaptureStreamConfig(CComRef<IAMStreamConfig>& config);
    bool GetTVTuner(CComRef<IAMTVTuner>& tuner);
    // A new crossbar from the capture filter's analog video input, kept by the record (the
    // previous one is deleted); null without a filter or an analog video input pin.
    CCrossbar* CreateDeviceCrossbar();

private:
    bool FindInterface(REFIID iid, void** object);

    CComRef<IMoniker> m_pMoniker;
    CComRef<IBaseFilter> m_pFilter;
    std::unique_ptr<CCrossbar> m_pCrossbar;
    CComRef<ICaptureGraphBuilder2> m_pBuilder;
    GUID m_pinCategory;
    char m_szName[kDeviceNameChars + 1];
};

class CAudioDevice {
public:
    CAudioDevice(IMoniker* moniker, const char* name);
    ~CAudioDevice();
    CAudioDevice(const CAudioDevice&) = delete;
    CAudioDevice& operator=(const CAudioDevice&) = delete;

    const char* GetName() const { return m_szName; }
    CComRef<IBaseFilter> CreateFilter();
    // A new mixer on the capture filter, kept by the record (the previous one is deleted);
    // null while the record has no filter.
    CAudioMixer* CreateAudioMixer();

private:
    char m_szName[kDeviceNameChars + 1];
    CComRef<IMoniker> m_pMoniker;
    CComRef<IBaseFilter> m_pFilter;
    std::unique_ptr<CAudioMixer> m_pMixer;
};

class CDeviceList {
public:
    static CDeviceList* GetInstance();

    // Clear, then the video and the audio category; the first failure, else S_OK.
    [[nodiscard]] HRESULT Refresh();
    void Clear();
    // Appends the devices of one category. Only the enumerator's creation fails it; an empty
    // or unreadable category adds nothing, a device without a readable "FriendlyName" is skipped.
    [[nodiscard]] HRESULT Enumerate(bool audio);

    int GetVideoDeviceCount() const { return static_cast<int>(m_videoDevices.size()); }
    int GetAudioDeviceCount() const { return static_cast<int>(m_audioDevices.size()); }
    // Null when the index, taken as unsigned, is not below the count (so -1 gives null).
    CVideoDevice* GetVideoDevice(int index) const;
    CAudioDevice* GetAudioDevice(int index) const;

private:
    CDeviceList() = default;

    std::vector<std::unique_ptr<CVideoDevice>> m_videoDevices;
    std::vector<std::unique_ptr<CAudioDevice>> m_audioDevices;
};
