// The Windows Media pieces the platform headers leave out: the video media properties of a
// stream configuration (the ASF writer's configuration is with the outside filters' ids).
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wmsdkidl.h>

#include "platform/dshow/OutsideFilterIds.h"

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
