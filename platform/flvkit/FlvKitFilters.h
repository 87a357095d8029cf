// The kit's filter classes (the factories of FlvKit.h make them).
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <new>

#include "platform/dshow/dshow_base.h"
#include "platform/flvkit/FlvKit.h"

extern const CLSID CLSID_FlvKitYv12;
extern const CLSID CLSID_FlvKitVp6Enc;
extern const CLSID CLSID_FlvKitFlvMux;
extern const CLSID CLSID_FlvKitSwfMux;

// Makes a T (constructor taking (outer, phr)) and hands out the interface asked for; the
// object is deleted when either fails.
template <class T>
HRESULT MakeKitFilter(IUnknown *outer, REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    HRESULT hr = S_OK;
    T *filter = new (std::nothrow) T(outer, &hr);
    if (!filter)
        return E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
        hr = filter->NonDelegatingQueryInterface(riid, ppv);
    if (FAILED(hr))
        delete filter;
    return hr;
}

// The picture of a video type: width, height and whether its rows are stored top first.
struct KitPicture {
    LONG width;
    LONG height;  // positive
    bool topDown;
    GUID subtype;
    REFERENCE_TIME frameTime;  // 100-ns units; 0 when the type does not tell
};
bool KitPictureOf(const CMediaType &mt, KitPicture *picture);
// The connected input's picture for the one output type a kit transform offers: S_OK at
// position 0, VFW_S_NO_MORE_ITEMS after it.
HRESULT KitOutputPicture(CTransformInputPin *input, int position, KitPicture *picture);
// A FORMAT_VideoInfo type of the picture's size and frame time with the given subtype and
// header fields; E_OUTOFMEMORY when the format block cannot be had.
HRESULT MakeKitVideoType(CMediaType *pmt, const KitPicture &p, const GUID &subtype, DWORD compression, WORD bits,
                         DWORD imageSize);

class CFlvKitYv12 : public CTransformFilter {
public:
    CFlvKitYv12(LPUNKNOWN pUnk, HRESULT *phr);

    HRESULT CheckInputType(const CMediaType *mtIn) override;
    HRESULT CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pMediaType) override;
    HRESULT Transform(IMediaSample *pIn, IMediaSample *pOut) override;

protected:
    // Its pictures go on through a queue: the encoder after it codes one picture while this
    // converts the next on the thread that brought it.
    CTransformOutputPin *CreateOutputPin(HRESULT *phr) override;
};

class CFlvKitVp6Encoder : public CTransformFilter, public flvkit::IVP62Flash8E {
public:
    CFlvKitVp6Encoder(LPUNKNOWN pUnk, HRESULT *phr);
    ~CFlvKitVp6Encoder() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP SetValue(LONG id, LONG value) override;

    HRESULT CheckInputType(const CMediaType *mtIn) override;
    HRESULT CheckTransform(const CMediaType *mtIn, const CMediaType *mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pMediaType) override;
    HRESULT Transform(IMediaSample *pIn, IMediaSample *pOut) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;

private:
    void CloseDriver();

    uintptr_t m_driver;  // the compressor instance, 0 when none is open
    LONG m_bitRate;      // bit/s
    LONGLONG m_frames;
};
