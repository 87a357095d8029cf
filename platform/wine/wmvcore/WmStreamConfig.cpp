/*
 * Holds the settings of one stream and copies them from any object that implements
 * IWMStreamConfig. CopyOf reads its source purely through COM interfaces, so the source need not
 * be a CWmStreamConfig. ReadWmType and ReadWmName do the variable-sized parts by asking for the
 * size, allocating and asking again, while CopyName and CWmType::CopyOut are the answering side of
 * that exchange. The stream type is fixed at construction and decides which media types are
 * accepted and whether the video properties are offered.
 */
#include "platform/wine/wmvcore/WmStreamConfig.h"

#include <dshow.h>

#include <memory>
#include <new>
#include "base/ComRef.h"

namespace {

// Lengths are in characters with the terminator included, as a WORD.
HRESULT CopyName(const std::wstring &text, WCHAR *name, WORD *length)
{
    if (!length)
        return E_POINTER;
    const size_t needed = text.size() + 1;
    // The count has to fit a WORD: 65534 characters and the terminator make 65535, which still
    // fits, while one more would wrap to 0.
    if (needed > 0xFFFF)
        return E_UNEXPECTED;
    if (!name) {
        *length = WORD(needed);
        return S_OK;
    }
    if (*length < needed) {
        *length = WORD(needed);
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    memcpy(name, text.c_str(), needed * sizeof(WCHAR));
    *length = WORD(needed);
    return S_OK;
}

// Gives bits per second from the format block, or 0 when the format is of another kind or too
// short to read. An audio format of 24000 bytes a second gives 192000.
DWORD BitrateOf(const CWmType &type)
{
    const WM_MEDIA_TYPE &h = type.Header();
    if (h.formattype == FORMAT_VideoInfo && type.FormatSize() >= sizeof(VIDEOINFOHEADER))
        return reinterpret_cast<const VIDEOINFOHEADER *>(type.Format())->dwBitRate;
    // The shorter WAVEFORMAT is enough here, because it has the average byte rate at the same
    // place as WAVEFORMATEX.
    if (h.formattype == FORMAT_WaveFormatEx && type.FormatSize() >= sizeof(WAVEFORMAT))
        return reinterpret_cast<const WAVEFORMATEX *>(type.Format())->nAvgBytesPerSec * 8;
    return 0;
}

}  // namespace

// The bitrate is worked out from the parameter rather than m_type, so it does not depend on the
// order in which the members are initialized.
CWmStreamConfig::CWmStreamConfig(REFGUID streamType, const CWmType &type)
    : m_streamType(streamType), m_bitrate(BitrateOf(type)),
      m_type(type)
{
}

HRESULT CWmStreamConfig::Create(REFGUID streamType, const CWmType &type, CWmStreamConfig **config)
{
    if (!config)
        return E_POINTER;
    *config = new (std::nothrow) CWmStreamConfig(streamType, type);
    if (!*config)
        return E_OUTOFMEMORY;
    return S_OK;
}

// On success the caller owns the one reference to the copy. If reading the source fails, *config
// is null and nothing is left allocated.
HRESULT CWmStreamConfig::CopyOf(IWMStreamConfig *source, CWmStreamConfig **config)
{
    if (!source || !config)
        return E_POINTER;
    *config = nullptr;
    GUID streamType;
    CWmType type;
    HRESULT hr = source->GetStreamType(&streamType);
    if (SUCCEEDED(hr))
        hr = ReadWmType(source, &type);
    CWmStreamConfig *copy = nullptr;
    if (SUCCEEDED(hr))
        hr = Create(streamType, type, &copy);
    if (FAILED(hr))
        return hr;
    // The number is written directly, without the range check of SetStreamNumber, so a source
    // numbered 0 can be copied; CWmProfile::AddStream does its own check.
    hr = source->GetStreamNumber(&copy->m_number);
    if (SUCCEEDED(hr))
        hr = ReadWmName(source, &IWMStreamConfig::GetStreamName, &copy->m_name);
    if (SUCCEEDED(hr))
        hr = ReadWmName(source, &IWMStreamConfig::GetConnectionName, &copy->m_connection);
    // This replaces the bitrate Create derived from the format, since the source may have been
    // given a different one through SetBitrate.
    if (SUCCEEDED(hr))
        hr = source->GetBitrate(&copy->m_bitrate);
    if (SUCCEEDED(hr))
        hr = source->GetBufferWindow(&copy->m_bufferWindow);
    CComRef<IKvWMVideoMediaProps> video;
    // A source without the video properties, such as an audio stream, is no error: the copy keeps
    // its initial key-frame spacing and quality. Once the interface is there, a failing getter
    // does fail the copy.
    if (SUCCEEDED(hr) && SUCCEEDED(source->QueryInterface(IID_IKvWMVideoMediaProps, (void **)&video)) && video) {
        hr = video->GetMaxKeyFrameSpacing(&copy->m_keyFrameSpacing);
        if (SUCCEEDED(hr))
            hr = video->GetQuality(&copy->m_quality);
    }
    if (FAILED(hr)) {
        // Drops the only reference, which deletes the half-filled copy.
        copy->Release();
        return hr;
    }
    *config = copy;
    return S_OK;
}

STDMETHODIMP CWmStreamConfig::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == __uuidof(IWMStreamConfig))
        return WmHandOut<IWMStreamConfig>(this, ppv);
    if (riid == __uuidof(IWMMediaProps))
        return WmHandOut<IWMMediaProps>(this, ppv);
    // Offered for video streams only, so a caller can tell by this query whether key-frame spacing
    // and quality apply.
    if (riid == IID_IKvWMVideoMediaProps && m_streamType == MEDIATYPE_Video)
        return WmHandOut<IKvWMVideoMediaProps>(this, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CWmStreamConfig::GetStreamType(GUID *type)
{
    if (!type)
        return E_POINTER;
    *type = m_streamType;
    return S_OK;
}

STDMETHODIMP CWmStreamConfig::GetStreamNumber(WORD *number)
{
    if (!number)
        return E_POINTER;
    *number = m_number;
    return S_OK;
}

STDMETHODIMP CWmStreamConfig::SetStreamNumber(WORD number)
{
    if (number == 0 || number > 127)
        return E_INVALIDARG;
    m_number = number;
    return S_OK;
}

STDMETHODIMP CWmStreamConfig::GetStreamName(WCHAR *name, WORD *length)
{
    return CopyName(m_name, name, length);
}

STDMETHODIMP CWmStreamConfig::SetStreamName(LPCWSTR_WMSDK_TYPE_SAFE name)
{
    if (!name)
        return E_POINTER;
    // The cast lets the same code accept the parameter type whichever way the SDK header defines
    // it.
    m_name = reinterpret_cast<LPCWSTR>(name);
    return S_OK;
}

STDMETHODIMP CWmStreamConfig::GetConnectionName(WCHAR *name, WORD *length)
{
    return CopyName(m_connection, name, length);
}

STDMETHODIMP CWmStreamConfig::SetConnectionName(LPCWSTR_WMSDK_TYPE_SAFE name)
{
    if (!name)
        return E_POINTER;
    m_connection = reinterpret_cast<LPCWSTR>(name);
    return S_OK;
}

STDMETHODIMP CWmStreamConfig::GetBitrate(DWORD *bitrate)
{
    if (!bitrate)
        return E_POINTER;
    *bitrate = m_bitrate;
    return S_OK;
}

STDMETHODIMP CWmStreamConfig::SetBitrate(DWORD bitrate)
{
    m_bitrate = bitrate;
    return S_OK;
}

STDMETHODIMP CWmStreamConfig::GetBufferWindow(DWORD *window)
{
    if (!window)
        return E_POINTER;
    *window = m_bufferWindow;
    return S_OK;
}

STDMETHODIMP CWmStreamConfig::SetBufferWindow(DWORD window)
{
    m_bufferWindow = window;
    return S_OK;
}

// Reports the major type of the current media type, whereas GetStreamType reports the kind fixed
// at construction.
STDMETHODIMP CWmStreamConfig::GetType(GUID *type)
{
    if (!type)
        return E_POINTER;
    *type = m_type.Header().majortype;
    return S_OK;
}

STDMETHODIMP CWmStreamConfig::GetMediaType(WM_MEDIA_TYPE *type, DWORD *size)
{
    return m_type.CopyOut(type, size);
}

STDMETHODIMP CWmStreamConfig::SetMediaType(WM_MEDIA_TYPE *type)
{
    if (!type)
        return E_POINTER;
    // A stream keeps its kind.
    if (type->majortype != m_streamType)
        return E_INVALIDARG;
    // The format block is copied, so the caller may free its own afterwards. The bitrate is left
    // alone; a caller who wants it to follow the new format calls SetBitrate.
    m_type = CWmType(*type);
    return S_OK;
}

STDMETHODIMP CWmStreamConfig::GetMaxKeyFrameSpacing(LONGLONG *spacing)
{
    if (!spacing)
        return E_POINTER;
    *spacing = m_keyFrameSpacing;
    return S_OK;
}

STDMETHODIMP CWmStreamConfig::SetMaxKeyFrameSpacing(LONGLONG spacing)
{
    if (spacing < 0)
        return E_INVALIDARG;
    m_keyFrameSpacing = spacing;
    return S_OK;
}

STDMETHODIMP CWmStreamConfig::GetQuality(DWORD *quality)
{
    if (!quality)
        return E_POINTER;
    *quality = m_quality;
    return S_OK;
}

STDMETHODIMP CWmStreamConfig::SetQuality(DWORD quality)
{
    if (quality > 100)
        return E_INVALIDARG;
    m_quality = quality;
    return S_OK;
}

// Works for both names, as the getter is passed as a member pointer. *name is written only on
// success.
HRESULT ReadWmName(IWMStreamConfig *config, WmNameGetter getter, std::wstring *name)
{
    WORD length = 0;
    HRESULT hr = (config->*getter)(nullptr, &length);
    if (FAILED(hr))
        return hr;
    // The length includes the terminator, so "abc" makes a buffer of 4 characters.
    std::wstring text(length, L'\0');
    if (length) {
        hr = (config->*getter)(&text[0], &length);
        if (FAILED(hr))
            return hr;
    }
    // Cuts the string at its first terminator, leaving 3 characters for "abc". The search is
    // bounded by the buffer, so a getter that wrote no terminator does not cause a read past it.
    text.resize(wcsnlen(text.c_str(), text.size()));
    *name = text;
    return S_OK;
}

// *type changes only on success.
HRESULT ReadWmType(IUnknown *config, CWmType *type)
{
    CComRef<IWMMediaProps> props;
    HRESULT hr = config->QueryInterface(__uuidof(IWMMediaProps), (void **)&props);
    if (FAILED(hr))
        return hr;
    DWORD size = 0;
    hr = props->GetMediaType(nullptr, &size);
    // A smaller answer could not hold the record that is read from the buffer below.
    if (SUCCEEDED(hr) && size < sizeof(WM_MEDIA_TYPE))
        hr = E_UNEXPECTED;
    std::unique_ptr<BYTE[]> buffer;
    if (SUCCEEDED(hr)) {
        buffer.reset(new (std::nothrow) BYTE[size]);
        hr = buffer ? props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE *>(buffer.get()), &size) : E_OUTOFMEMORY;
    }
    props.Release();
    // The record's format pointer may lead into the buffer, so the bytes must be copied before the
    // buffer is freed on return.
    if (SUCCEEDED(hr))
        *type = CWmType(*reinterpret_cast<WM_MEDIA_TYPE *>(buffer.get()));
    return hr;
}
