// Pins that carry no samples: a crossbar's connectors and a capture filter's analog video
// input, wired to each other the way a card's mediums are (the wiring survives a graph's
// disconnection, and holds no reference), and an audio capture filter's input lines with
// IAMAudioInputMixer. Every call the engine makes on them is recorded.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>

#include "platform/dshow/dshow_base.h"

namespace kvcapture {

class CAnalogPin : public CBasePin, public IKsPropertySet {
public:
    // category: the pin category IKsPropertySet reports; GUID_NULL for a pin without one.
    CAnalogPin(CBaseFilter *filter, CCritSec *lock, LPCWSTR name, PIN_DIRECTION dir, const GUID &category,
               const char *recordName);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    // The peer this pin is wired to; not referenced (the owner unwires before it goes).
    void Wire(IPin *peer) { m_pWired = peer; }

    STDMETHODIMP Connect(IPin *, const AM_MEDIA_TYPE *) override { return VFW_E_NO_ACCEPTABLE_TYPES; }
    STDMETHODIMP ReceiveConnection(IPin *, const AM_MEDIA_TYPE *) override { return VFW_E_TYPE_NOT_ACCEPTED; }
    STDMETHODIMP Disconnect() override { return S_FALSE; }
    STDMETHODIMP ConnectedTo(IPin **pin) override;
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
    HRESULT CheckMediaType(const CMediaType *) override { return VFW_E_TYPE_NOT_ACCEPTED; }
    HRESULT GetMediaType(int, CMediaType *) override { return VFW_S_NO_MORE_ITEMS; }

    // IKsPropertySet: AMPROPSETID_Pin / AMPROPERTY_PIN_CATEGORY only.
    STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data,
                     DWORD dataLength) override;
    STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceLength, LPVOID data, DWORD dataLength,
                     DWORD *returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD *support) override;

protected:
    IPin *m_pWired = nullptr;
    GUID m_category;
    std::string m_recordName;
};

// Answers the pin category property for any pin (output pins of the capture filters too).
HRESULT GetPinCategory(const GUID &category, REFGUID set, DWORD id, LPVOID data, DWORD dataLength, DWORD *returned);
HRESULT QueryPinCategorySupport(REFGUID set, DWORD id, DWORD *support);

class CMixerLinePin : public CAnalogPin, public IAMAudioInputMixer {
public:
    // withMixer false: the pin does not answer IAMAudioInputMixer.
    CMixerLinePin(CBaseFilter *filter, CCritSec *lock, LPCWSTR name, int line, bool withMixer, double level,
                  bool enabled);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    STDMETHODIMP put_Enable(BOOL enable) override;
    STDMETHODIMP get_Enable(BOOL *enable) override;
    STDMETHODIMP put_Mono(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_Mono(BOOL *) override { return E_NOTIMPL; }
    STDMETHODIMP put_Loudness(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_Loudness(BOOL *) override { return E_NOTIMPL; }
    STDMETHODIMP put_MixLevel(double level) override;
    STDMETHODIMP get_MixLevel(double *level) override;
    STDMETHODIMP put_Pan(double) override { return E_NOTIMPL; }
    STDMETHODIMP get_Pan(double *) override { return E_NOTIMPL; }
    STDMETHODIMP put_Treble(double) override { return E_NOTIMPL; }
    STDMETHODIMP get_Treble(double *) override { return E_NOTIMPL; }
    STDMETHODIMP get_TrebleRange(double *) override { return E_NOTIMPL; }
    STDMETHODIMP put_Bass(double) override { return E_NOTIMPL; }
    STDMETHODIMP get_Bass(double *) override { return E_NOTIMPL; }
    STDMETHODIMP get_BassRange(double *) override { return E_NOTIMPL; }

private:
    int m_line;
    bool m_bWithMixer;
    double m_level;
    BOOL m_bEnabled;
};

}  // namespace kvcapture
