// Class ids and the configuration interface of the outside filters that the output chains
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
    virtual HRESULT STDMETHODCALLTYPE Unused3(void*) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused4(void*) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused5(void*) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBitrate(UINT32 kbitPerSecond) = 0;
};
