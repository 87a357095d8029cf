/*
 * Implements capture pins that move no samples but answer queries about their category, their
 * wired peer and their mixer settings. The two free functions hold the category rules, and
 * CAnalogPin forwards its property calls to them. CMixerLinePin builds on it, keeping an enable
 * flag and a level in memory. QueryInterface offers an optional interface only if the constructor
 * arguments asked for it, and the property reads and mixer calls here are recorded before their
 * arguments are checked.
 */
#include "tests/platform/capture/AnalogPin.h"

#include "tests/platform/capture/CaptureRecord.h"

namespace kvcapture {

HRESULT GetPinCategory(const GUID &category, REFGUID set, DWORD id, LPVOID data, DWORD dataLength, DWORD *returned)
{
    // A pin without a category answers as if the whole property set were unknown.
    if (set != AMPROPSETID_Pin || category == GUID_NULL)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    if (!data)
        return E_POINTER;
    // A short buffer fails before anything is written, and the returned length is left alone too;
    // a larger one is fine, as only sizeof(GUID) bytes are filled.
    if (dataLength < sizeof(GUID))
        return E_UNEXPECTED;
    *static_cast<GUID *>(data) = category;
    if (returned)
        *returned = sizeof(GUID);
    return S_OK;
}

HRESULT QueryPinCategorySupport(REFGUID set, DWORD id, DWORD *support)
{
    if (set != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    if (support)
        *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

CAnalogPin::CAnalogPin(CBaseFilter *filter, CCritSec *lock, LPCWSTR name, PIN_DIRECTION dir, const GUID &category,
                       const char *recordName)
    : CBasePin(NAME("Analog pin"), filter, lock, nullptr, name, dir), m_category(category), m_recordName(recordName)
{
}

STDMETHODIMP CAnalogPin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    // With GUID_NULL the pin hides the interface, so a caller finds out at QueryInterface and not
    // from a failing Get.
    if (riid == IID_IKsPropertySet && m_category != GUID_NULL)
        return GetInterface(static_cast<IKsPropertySet *>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CAnalogPin::ConnectedTo(IPin **pin)
{
    if (!pin)
        return E_POINTER;
    *pin = m_pWired;
    // The caller's pointer has already been set to null at this point, so it is never left
    // undefined on this failure.
    if (!m_pWired)
        return VFW_E_NOT_CONNECTED;
    // The wiring itself holds no reference; this one belongs to the caller, who must release it.
    m_pWired->AddRef();
    return S_OK;
}

STDMETHODIMP CAnalogPin::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD)
{
    return E_PROP_SET_UNSUPPORTED;
}

STDMETHODIMP CAnalogPin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD dataLength, DWORD *returned)
{
    Record("%s.Get(PIN_CATEGORY)", m_recordName.c_str());
    return GetPinCategory(m_category, set, id, data, dataLength, returned);
}

STDMETHODIMP CAnalogPin::QuerySupported(REFGUID set, DWORD id, DWORD *support)
{
    return QueryPinCategorySupport(set, id, support);
}

// Passing GUID_NULL to the base means that a line never offers IKsPropertySet.
CMixerLinePin::CMixerLinePin(CBaseFilter *filter, CCritSec *lock, LPCWSTR name, int line, bool withMixer,
                             double level, bool enabled)
    : CAnalogPin(filter, lock, name, PINDIR_INPUT, GUID_NULL, "line"),
      m_line(line),
      m_bWithMixer(withMixer),
      m_level(level),
      m_bEnabled(enabled ? TRUE : FALSE)
{
}

STDMETHODIMP CMixerLinePin::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (riid == IID_IAMAudioInputMixer && m_bWithMixer)
        return GetInterface(static_cast<IAMAudioInputMixer *>(this), ppv);
    return CAnalogPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CMixerLinePin::put_Enable(BOOL enable)
{
    Record("line%d.put_Enable(%d)", m_line, enable ? 1 : 0);
    // Any nonzero value is stored as TRUE, so put_Enable(5) reads back as 1.
    m_bEnabled = enable ? TRUE : FALSE;
    return S_OK;
}

STDMETHODIMP CMixerLinePin::get_Enable(BOOL *enable)
{
    Record("line%d.get_Enable", m_line);
    if (!enable)
        return E_POINTER;
    *enable = m_bEnabled;
    return S_OK;
}

STDMETHODIMP CMixerLinePin::put_MixLevel(double level)
{
    Record("line%d.put_MixLevel(%.2f)", m_line, level);
    // Taken without a range check. A negative level is stored as well, and get_MixLevel then
    // answers E_FAIL until a level of zero or more is set.
    m_level = level;
    return S_OK;
}

STDMETHODIMP CMixerLinePin::get_MixLevel(double *level)
{
    Record("line%d.get_MixLevel", m_line);
    if (!level)
        return E_POINTER;
    if (m_level < 0.0)
        return E_FAIL;  // a line whose level the driver cannot tell
    *level = m_level;
    return S_OK;
}

}  // namespace kvcapture
