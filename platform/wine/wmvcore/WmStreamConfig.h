// CWmStreamConfig: one stream configuration of the runtime stand-in, the codec format a codec
// offers and, once settings are applied, a stream of a profile. Video configurations also
// answer IWMVideoMediaProps.
#pragma once

#include <windows.h>
#include <wmsdkidl.h>

#include <string>

#include "platform/wine/wmvcore/WmComObject.h"
#include "platform/wine/wmvcore/WmMediaType.h"
#include "platform/wine/wmvcore/WmRuntimeIds.h"

class CWmStreamConfig final : public IWMStreamConfig, public IKvWMVideoMediaProps {
public:
    // A counted configuration of the stream type with the media type (its bit rate taken from
    // the format: dwBitRate for video, nAvgBytesPerSec * 8 for audio).
    static HRESULT Create(REFGUID streamType, const CWmType &type, CWmStreamConfig **config);
    // A counted copy of every setting of another configuration, of this runtime or not.
    static HRESULT CopyOf(IWMStreamConfig *source, CWmStreamConfig **config);

    KV_WM_REFCOUNTED(CWmStreamConfig)
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;

    // IWMStreamConfig
    STDMETHODIMP GetStreamType(GUID *type) override;
    STDMETHODIMP GetStreamNumber(WORD *number) override;
    STDMETHODIMP SetStreamNumber(WORD number) override;
    STDMETHODIMP GetStreamName(WCHAR *name, WORD *length) override;
    STDMETHODIMP SetStreamName(LPCWSTR_WMSDK_TYPE_SAFE name) override;
    STDMETHODIMP GetConnectionName(WCHAR *name, WORD *length) override;
    STDMETHODIMP SetConnectionName(LPCWSTR_WMSDK_TYPE_SAFE name) override;
    STDMETHODIMP GetBitrate(DWORD *bitrate) override;
    STDMETHODIMP SetBitrate(DWORD bitrate) override;
    STDMETHODIMP GetBufferWindow(DWORD *window) override;
    STDMETHODIMP SetBufferWindow(DWORD window) override;
    // IWMMediaProps
    STDMETHODIMP GetType(GUID *type) override;
    STDMETHODIMP GetMediaType(WM_MEDIA_TYPE *type, DWORD *size) override;
    STDMETHODIMP SetMediaType(WM_MEDIA_TYPE *type) override;
    // IWMVideoMediaProps
    STDMETHODIMP GetMaxKeyFrameSpacing(LONGLONG *spacing) override;
    STDMETHODIMP SetMaxKeyFrameSpacing(LONGLONG spacing) override;
    STDMETHODIMP GetQuality(DWORD *quality) override;
    STDMETHODIMP SetQuality(DWORD quality) override;

private:
    CWmStreamConfig(REFGUID streamType, const CWmType &type);

    GUID m_streamType;
    WORD m_number = 0;
    std::wstring m_name;
    std::wstring m_connection;
    DWORD m_bitrate = 0;
    DWORD m_bufferWindow = 3000;
    CWmType m_type;
    LONGLONG m_keyFrameSpacing = 0;
    DWORD m_quality = 0;
};

// Reads a wide name of a configuration the runtime's way (length first, then the text).
using WmNameGetter = HRESULT (STDMETHODCALLTYPE IWMStreamConfig::*)(WCHAR *, WORD *);
HRESULT ReadWmName(IWMStreamConfig *config, WmNameGetter getter, std::wstring *name);
// Reads a configuration's media type into an owned copy.
HRESULT ReadWmType(IUnknown *config, CWmType *type);
