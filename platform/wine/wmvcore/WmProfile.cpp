/*
 * Keeps an ordered list of stream configurations and finds them by stream number. Configurations
 * are copied on the way in and on the way out, so no caller holds a stored object and the numbers
 * checked in AddStream cannot change afterwards. A new stream therefore takes two steps:
 * CreateNewStream proposes a configuration with a free number, and AddStream stores a copy of it.
 * The by-number methods all go through IndexOf, and name and description share CopyText.
 */
#include "platform/wine/wmvcore/WmProfile.h"

#include <dshow.h>
#include <nserror.h>

#include <new>

#include "platform/wine/wmvcore/WmStreamConfig.h"
#include "base/ComRef.h"

namespace {

constexpr WORD kLastStreamNumber = 127;

// Lengths count characters including the terminator: for "abc" a null buffer yields 4, and a
// buffer of 3 fails with *length raised to 4. On success *length is the count written, even when
// the buffer was larger.
HRESULT CopyText(const std::wstring &text, WCHAR *out, DWORD *length)
{
    if (!length)
        return E_POINTER;
    const DWORD needed = DWORD(text.size() + 1);
    if (!out) {
        *length = needed;
        return S_OK;
    }
    if (*length < needed) {
        *length = needed;
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    memcpy(out, text.c_str(), needed * sizeof(WCHAR));
    *length = needed;
    return S_OK;
}

// The number of a configuration handed to the profile.
HRESULT NumberOf(IWMStreamConfig *config, WORD *number)
{
    *number = 0;
    return config ? config->GetStreamNumber(number) : E_POINTER;
}

}  // namespace

CWmProfile::CWmProfile(WMT_VERSION version) : m_version(version) {}

// Defined here, where CWmStreamConfig is a complete type; the header only declares it, and
// destroying the stream list needs the full class.
CWmProfile::~CWmProfile() = default;

HRESULT CWmProfile::Create(WMT_VERSION version, IWMProfile **profile)
{
    if (!profile)
        return E_POINTER;
    *profile = nullptr;
    // The object starts with one reference, which passes to the caller, so no AddRef follows.
    CWmProfile *created = new (std::nothrow) CWmProfile(version);
    if (!created)
        return E_OUTOFMEMORY;
    *profile = created;
    return S_OK;
}

STDMETHODIMP CWmProfile::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == __uuidof(IWMProfile))
        return WmHandOut<IWMProfile>(this, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CWmProfile::GetVersion(WMT_VERSION *version)
{
    if (!version)
        return E_POINTER;
    *version = m_version;
    return S_OK;
}

STDMETHODIMP CWmProfile::GetName(WCHAR *name, DWORD *length) { return CopyText(m_name, name, length); }

STDMETHODIMP CWmProfile::SetName(const WCHAR *name)
{
    if (!name)
        return E_POINTER;
    m_name = name;
    return S_OK;
}

STDMETHODIMP CWmProfile::GetDescription(WCHAR *description, DWORD *length)
{
    return CopyText(m_description, description, length);
}

STDMETHODIMP CWmProfile::SetDescription(const WCHAR *description)
{
    if (!description)
        return E_POINTER;
    m_description = description;
    return S_OK;
}

STDMETHODIMP CWmProfile::GetStreamCount(DWORD *count)
{
    if (!count)
        return E_POINTER;
    *count = DWORD(m_streams.size());
    return S_OK;
}

STDMETHODIMP CWmProfile::GetStream(DWORD index, IWMStreamConfig **config)
{
    if (!config)
        return E_POINTER;
    *config = nullptr;
    if (index >= m_streams.size())
        return E_INVALIDARG;
    // A copy: the caller's changes reach the profile only through ReconfigStream.
    CWmStreamConfig *copy = nullptr;
    // The copy's first reference goes straight to the caller, who has to release it.
    HRESULT hr = CWmStreamConfig::CopyOf(m_streams[index], &copy);
    if (SUCCEEDED(hr))
        *config = copy;
    return hr;
}

STDMETHODIMP CWmProfile::GetStreamByNumber(WORD number, IWMStreamConfig **config)
{
    if (!config)
        return E_POINTER;
    const int index = IndexOf(number);
    if (index < 0) {
        *config = nullptr;
        return NS_E_INVALID_STREAM;
    }
    return GetStream(DWORD(index), config);
}

// The match is by number alone: any configuration with the same number removes the stored stream,
// whether or not it came from this profile.
STDMETHODIMP CWmProfile::RemoveStream(IWMStreamConfig *config)
{
    WORD number;
    HRESULT hr = NumberOf(config, &number);
    return FAILED(hr) ? hr : RemoveStreamByNumber(number);
}

STDMETHODIMP CWmProfile::RemoveStreamByNumber(WORD number)
{
    const int index = IndexOf(number);
    if (index < 0)
        return NS_E_INVALID_STREAM;
    // Later streams move down by one, so an index obtained from an earlier enumeration may now
    // mean another stream.
    m_streams.erase(m_streams.begin() + index);
    return S_OK;
}

STDMETHODIMP CWmProfile::AddStream(IWMStreamConfig *config)
{
    WORD number;
    HRESULT hr = NumberOf(config, &number);
    if (FAILED(hr))
        return hr;
    // Zero is refused because FirstFreeNumber uses it to say that nothing is free. A duplicate is
    // refused because IndexOf would only ever find the first of the two.
    if (number == 0 || number > kLastStreamNumber || IndexOf(number) >= 0)
        return NS_E_INVALID_STREAM;
    CComRef<CWmStreamConfig> copy;
    hr = CWmStreamConfig::CopyOf(config, &copy);
    if (FAILED(hr))
        return hr;
    m_streams.push_back(std::move(copy));
    return S_OK;
}

STDMETHODIMP CWmProfile::ReconfigStream(IWMStreamConfig *config)
{
    WORD number;
    HRESULT hr = NumberOf(config, &number);
    if (FAILED(hr))
        return hr;
    const int index = IndexOf(number);
    if (index < 0)
        return NS_E_INVALID_STREAM;
    // The copy is complete before the old entry is replaced, so a failure leaves the stored stream
    // as it was. The stream keeps its index.
    CComRef<CWmStreamConfig> copy;
    hr = CWmStreamConfig::CopyOf(config, &copy);
    if (FAILED(hr))
        return hr;
    m_streams[index] = std::move(copy);
    return S_OK;
}

// The new configuration is not stored and its number is not reserved: two calls without an
// AddStream between them return the same number, and the second AddStream would then fail.
STDMETHODIMP CWmProfile::CreateNewStream(REFGUID streamType, IWMStreamConfig **config)
{
    if (!config)
        return E_POINTER;
    *config = nullptr;
    if (streamType != MEDIATYPE_Video && streamType != MEDIATYPE_Audio)
        return E_INVALIDARG;
    const WORD number = FirstFreeNumber();
    if (number == 0)
        return NS_E_INVALID_STREAM;
    // An empty type has no format block, so the new stream's bitrate starts at 0. The caller
    // supplies the format through SetMediaType.
    CWmType type;
    CWmStreamConfig *created = nullptr;
    HRESULT hr = CWmStreamConfig::Create(streamType, type, &created);
    if (FAILED(hr))
        return hr;
    // The result needs no check, since FirstFreeNumber returns 1 to 127 here and SetStreamNumber
    // accepts just that range.
    created->SetStreamNumber(number);
    *config = created;
    return S_OK;
}

STDMETHODIMP CWmProfile::GetMutualExclusionCount(DWORD *count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

// The count is zero, so no index can be valid.
STDMETHODIMP CWmProfile::GetMutualExclusion(DWORD, IWMMutualExclusion **exclusion)
{
    if (exclusion)
        *exclusion = nullptr;
    return E_INVALIDARG;
}

STDMETHODIMP CWmProfile::RemoveMutualExclusion(IWMMutualExclusion *) { return E_INVALIDARG; }
STDMETHODIMP CWmProfile::AddMutualExclusion(IWMMutualExclusion *) { return E_NOTIMPL; }

STDMETHODIMP CWmProfile::CreateNewMutualExclusion(IWMMutualExclusion **exclusion)
{
    if (exclusion)
        *exclusion = nullptr;
    return E_NOTIMPL;
}

int CWmProfile::IndexOf(WORD number) const
{
    for (size_t i = 0; i < m_streams.size(); ++i) {
        WORD n = 0;
        m_streams[i]->GetStreamNumber(&n);
        if (n == number)
            return int(i);
    }
    return -1;
}

// Returns the lowest unused number, or 0 when all are taken. With streams 1, 2 and 4 stored the
// result is 3, so numbers of removed streams are used again.
WORD CWmProfile::FirstFreeNumber() const
{
    for (WORD n = 1; n <= kLastStreamNumber; ++n)
        if (IndexOf(n) < 0)
            return n;
    return 0;
}
