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
