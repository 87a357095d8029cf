// DV video decoder stand-in over kvlibav.dll: SD DV ('dvsd') frames in, as the AVI splitter
// hands them out, RGB24 bottom-up out. A DV frame holds both fields of one picture, so each
// frame comes out as one picture with both fields woven, at the stream's frame rate (25 or
// 29.97 a second), timed from the input samples, as the system's DV decoder gives it.
#pragma once

#include "platform/wine/filters/MpegVideoDecoder.h"

// {5427571E-763F-4EEA-A72C-B60F436BEECF}
static const GUID CLSID_KvDvVideoDecoder = {0x5427571e, 0x763f, 0x4eea, {0xa7, 0x2c, 0xb6, 0x0f, 0x43, 0x6b, 0xee, 0xcf}};

// What a DV input type gives: codec "dvvideo", the picture size and frame time. False for
// anything but SD DV video of a VIDEOINFOHEADER.
bool ReadDvVideoInput(const CMediaType &mt, MpegVideoInput *input);

// The RGB output half is the MPEG decoder's; only the input differs.
class CDvVideoDecoder : public CMpegVideoDecoder {
public:
    template <class T>
    friend CUnknown *WINAPI NewFilter(LPUNKNOWN pUnk, HRESULT *phr);

protected:
    CDvVideoDecoder(LPUNKNOWN pUnk, HRESULT *phr);

    bool ReadInput(const CMediaType &mt, MpegVideoInput *input) const override { return ReadDvVideoInput(mt, input); }
};
