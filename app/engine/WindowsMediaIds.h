// The Windows Media pieces the platform headers leave out: the video media properties of a
// stream configuration and the ASF writer's configuration interface. The writer's class id,
// CLSID_WMAsfWriter, comes with the DirectShow ids.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wmsdkidl.h>

// {96406BCF-2B2B-11D3-B36B-00C04F6108FF}
inline constexpr IID IID_IWMVideoMediaProps = {0x96406bcf, 0x2b2b, 0x11d3, {0xb3, 0x6b, 0x00, 0xc0, 0x4f, 0x61, 0x08, 0xff}};

// A video stream's media properties: IWMMediaProps plus key-frame spacing (100-ns units) and
// quality (0..100).
struct IWMVideoMediaProps : public IWMMediaProps {
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetMaxKeyFrameSpacing(LONGLONG* spacing) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetMaxKeyFrameSpacing(LONGLONG spacing) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetQuality(DWORD* quality) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetQuality(DWORD quality) = 0;
};

// {45086030-F7E4-486A-B504-826BB5792A3B}
inline constexpr IID IID_IConfigAsfWriter = {0x45086030, 0xf7e4, 0x486a, {0xb5, 0x04, 0x82, 0x6b, 0xb5, 0x79, 0x2a, 0x3b}};

// The ASF writer's configuration: slot 7 takes a profile and makes the writer's inputs.
struct IConfigAsfWriter : public IUnknown {
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfileId(DWORD profileId) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetCurrentProfileId(DWORD* profileId) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfileGuid(REFGUID profile) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetCurrentProfileGuid(GUID* profile) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfile(IWMProfile* profile) = 0;  // 7
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetCurrentProfile(IWMProfile** profile) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetIndexMode(BOOL indexFile) = 0;
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetIndexMode(BOOL* indexFile) = 0;
};
