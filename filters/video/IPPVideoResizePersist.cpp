// CIPPVideoResize: stream persistence of the settings record and the property page it names.
#include "filters/video/IPPVideoResize.h"

#include <cstring>

STDMETHODIMP CIPPVideoResize::GetClassID(CLSID *pClsid) { return CBaseFilter::GetClassID(pClsid); }

HRESULT CIPPVideoResize::WriteToStream(IStream *pStream)
{
    ResizeSettings s;
    {
        CAutoLock lock(&m_csSettings);
        s = m_settings;
    }
    ULONG written = 0;
    HRESULT hr = pStream->Write(&s, sizeof(s), &written);
    if (FAILED(hr))
        return hr;
    return written == sizeof(s) ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT CIPPVideoResize::ReadFromStream(IStream *pStream)
{
    ResizeSettings s;
    ULONG read = 0;
    HRESULT hr = pStream->Read(&s, sizeof(s), &read);
    if (FAILED(hr))
        return hr;
    if (read != sizeof(s))
        return VFW_E_INVALID_FILE_FORMAT;
    // The bytes behind the byte values are ignored on reading; the clock's reserved bytes
    // are kept.
    memset(s.reserved0, 0, sizeof(s.reserved0));
    memset(s.reserved3, 0, sizeof(s.reserved3));
    memset(s.reserved9, 0, sizeof(s.reserved9));
    // A saved graph is outside input: it gets the checks of SetParams and, when it passes,
    // takes effect the same way.
    CAutoLock lock(&m_csSettings);
    hr = StoreSettingsLocked(s);
    return hr == E_INVALIDARG ? VFW_E_INVALID_FILE_FORMAT : hr;
}

int CIPPVideoResize::SizeMax() { return int(sizeof(ResizeSettings)); }

STDMETHODIMP CIPPVideoResize::GetPages(CAUUID *pPages)
{
    if (!pPages)
        return E_POINTER;
    pPages->cElems = 0;
    pPages->pElems = static_cast<GUID *>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pPages->pElems)
        return E_OUTOFMEMORY;
    pPages->pElems[0] = CLSID_IPPVideoResizePage;
    pPages->cElems = 1;
    return S_OK;
}
