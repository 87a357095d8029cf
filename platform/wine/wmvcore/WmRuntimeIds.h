// What the runtime stand-in needs beyond the platform's Windows Media header: the video media
// properties of a stream configuration, whose declaration the header lacks.
#pragma once

#include <windows.h>
#include <wmsdkidl.h>

// {96406BCF-2B2B-11D3-B36B-00C04F6108FF}
static const IID IID_IKvWMVideoMediaProps = {0x96406bcf, 0x2b2b, 0x11d3, {0xb3, 0x6b, 0x00, 0xc0, 0x4f, 0x61, 0x08, 0xff}};

// IWMVideoMediaProps: key-frame spacing in 100-ns units and quality 0..100.
struct IKvWMVideoMediaProps : public IWMMediaProps {
    virtual HRESULT STDMETHODCALLTYPE GetMaxKeyFrameSpacing(LONGLONG *spacing) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMaxKeyFrameSpacing(LONGLONG spacing) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetQuality(DWORD *quality) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetQuality(DWORD quality) = 0;
};
