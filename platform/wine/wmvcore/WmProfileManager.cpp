/*
 * Creates empty profiles and answers codec queries from a catalogue held by value. Each codec
 * query takes the same path: CodecsOf picks the video or audio list, the indices are checked,
 * Observe may stop the call, and only then is the answer written. Callers walk the catalogue by
 * asking for the codec count, then a codec's format count, then each format by its two indices.
 * The methods for stored and system profiles report that there is nothing to load.
 */
#include "platform/wine/wmvcore/WmProfileManager.h"

#include <dshow.h>

#include <new>

#include "platform/wine/wmvcore/WmProfile.h"
#include "platform/wine/wmvcore/WmStreamConfig.h"

// The whole catalogue is copied, observer included, so the caller's catalogue may change or go
// away afterwards. Whatever the observer captures by reference must outlive this manager.
CWmProfileManager::CWmProfileManager(const WmCodecCatalogue &catalogue)
    : m_catalogue(catalogue)
{
}

HRESULT CWmProfileManager::Create(const WmCodecCatalogue &catalogue, IWMProfileManager **manager)
{
    if (!manager)
        return E_POINTER;
    *manager = nullptr;
    CWmProfileManager *created = new (std::nothrow) CWmProfileManager(catalogue);
    if (!created)
        return E_OUTOFMEMORY;
    *manager = created;
    return S_OK;
}

STDMETHODIMP CWmProfileManager::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == __uuidof(IWMProfileManager))
        return WmHandOut<IWMProfileManager>(this, ppv);
    // The two interfaces are separate bases with different addresses, so each needs its own cast;
    // both share one reference count.
    if (riid == __uuidof(IWMCodecInfo))
        return WmHandOut<IWMCodecInfo>(this, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CWmProfileManager::CreateEmptyProfile(WMT_VERSION version, IWMProfile **profile)
{
    if (!profile)
        return E_POINTER;
    *profile = nullptr;
    // Only these versions are accepted; the profile stores the value and returns it from
    // GetVersion.
    switch (version) {
    case WMT_VER_4_0:
    case WMT_VER_7_0:
    case WMT_VER_8_0:
    case WMT_VER_9_0:
        return CWmProfile::Create(version, profile);
    default:
        return E_INVALIDARG;
    }
}

STDMETHODIMP CWmProfileManager::LoadProfileByID(REFGUID, IWMProfile **profile)
{
    if (profile)
        *profile = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CWmProfileManager::LoadProfileByData(const WCHAR *, IWMProfile **profile)
{
    if (profile)
        *profile = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CWmProfileManager::SaveProfile(IWMProfile *, WCHAR *, DWORD *) { return E_NOTIMPL; }

STDMETHODIMP CWmProfileManager::GetSystemProfileCount(DWORD *count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP CWmProfileManager::LoadSystemProfile(DWORD, IWMProfile **profile)
{
    if (profile)
        *profile = nullptr;
    return E_INVALIDARG;
}

// The result points into m_catalogue and is valid only while this manager lives.
const std::vector<std::vector<CWmType>> *CWmProfileManager::CodecsOf(REFGUID major) const
{
    if (major == MEDIATYPE_Video)
        return &m_catalogue.video;
    if (major == MEDIATYPE_Audio)
        return &m_catalogue.audio;
    return nullptr;
}

// Callers check the kind first, so a false video flag here means audio. Any success code lets the
// call go on, not just S_OK.
HRESULT CWmProfileManager::Observe(WmCatalogueCall::Kind kind, REFGUID major, DWORD codec, DWORD format) const
{
    if (!m_catalogue.observer)
        return S_OK;
    return m_catalogue.observer(WmCatalogueCall{kind, major == MEDIATYPE_Video, codec, format});
}

STDMETHODIMP CWmProfileManager::GetCodecInfoCount(REFGUID major, DWORD *count)
{
    if (!count)
        return E_POINTER;
    const auto *codecs = CodecsOf(major);
    if (!codecs)
        return E_INVALIDARG;
    // The arguments are checked before this, so the observer does not see a call with an unknown
    // kind. When it fails the call, *count is left untouched.
    HRESULT hr = Observe(WmCatalogueCall::CodecCount, major, 0, 0);
    if (FAILED(hr))
        return hr;
    *count = DWORD(codecs->size());
    return S_OK;
}

STDMETHODIMP CWmProfileManager::GetCodecFormatCount(REFGUID major, DWORD codec, DWORD *count)
{
    if (!count)
        return E_POINTER;
    const auto *codecs = CodecsOf(major);
    if (!codecs || codec >= codecs->size())
        return E_INVALIDARG;
    HRESULT hr = Observe(WmCatalogueCall::FormatCount, major, codec, 0);
    if (FAILED(hr))
        return hr;
    *count = DWORD((*codecs)[codec].size());
    return S_OK;
}

STDMETHODIMP CWmProfileManager::GetCodecFormat(REFGUID major, DWORD codec, DWORD format, IWMStreamConfig **config)
{
    if (!config)
        return E_POINTER;
    *config = nullptr;
    const auto *codecs = CodecsOf(major);
    // The order matters: the list must exist and the codec index must be in range before the
    // codec's formats can be looked at.
    if (!codecs || codec >= codecs->size() || format >= (*codecs)[codec].size())
        return E_INVALIDARG;
    HRESULT hr = Observe(WmCatalogueCall::Format, major, codec, format);
    if (FAILED(hr))
        return hr;
    CWmStreamConfig *created = nullptr;
    // The configuration gets its own copy of the format, so a caller's changes to it do not reach
    // the catalogue.
    hr = CWmStreamConfig::Create(major, (*codecs)[codec][format], &created);
    if (SUCCEEDED(hr))
        *config = created;
    return hr;
}
