// The Flash-video DirectShow kit, linked into the program: a YV12 converter, the VP6 encoder
// filter (driving the VP6 driver procedure in-process), the FLV multiplexer (with the
// metadata interface on its output pin) and the SWF multiplexer. Each factory makes one
// filter and answers the interface asked for (IID_IBaseFilter in the conversion engine).
#pragma once

#include <windows.h>
#include <dshow.h>

HRESULT CreateInstance_YUV12(IUnknown* outer, REFIID riid, void** ppv);
HRESULT FlvEncVP6CreateInstance(IUnknown* outer, REFIID riid, void** ppv);
HRESULT FlvMuxCreateInstance(IUnknown* outer, REFIID riid, void** ppv);
HRESULT SwfMuxCreateInstance(IUnknown* outer, REFIID riid, void** ppv);

namespace flvkit {

// {347C9A17-E0FC-11DA-97C4-00508DEF94A4}
extern const IID IID_IVP62Flash8E;

// The encoder filter's settings.
struct IVP62Flash8E : public IUnknown {
    // id 1: the video bit rate in bit/s. Other ids are ignored (S_FALSE).
    virtual HRESULT STDMETHODCALLTYPE SetValue(LONG id, LONG value) = 0;
};

const LONG kVp6SettingBitRate = 1;

}  // namespace flvkit

namespace FlashKit {

// {2D945E57-C91D-457A-95EB-8C7626CEB1C9}
extern const IID IID_IMetadata;

// Values of the file's "onMetaData" record, set before the graph runs.
struct IMetadata : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE PutString(LPCSTR name, LPCSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE PutNumber(LPCSTR name, double value) = 0;
};

}  // namespace FlashKit
