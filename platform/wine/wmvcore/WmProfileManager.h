// CWmProfileManager: the runtime stand-in's profile manager. It makes empty profiles and
// describes the codecs of a catalogue through IWMCodecInfo: per kind (video, audio) a list of
// codecs, each a list of formats, every format handed out as a fresh stream configuration.
// A catalogue may carry an observer that sees every codec-information call before it is
// answered and may fail it (scripted runtimes in tests).
#pragma once

#include <windows.h>
#include <wmsdkidl.h>

#include <functional>
#include <vector>

#include "platform/wine/wmvcore/WmComObject.h"
#include "platform/wine/wmvcore/WmMediaType.h"

struct WmCatalogueCall {
    enum Kind { CodecCount, FormatCount, Format } kind;
    bool video;
    DWORD codec;   // FormatCount and Format
    DWORD format;  // Format
};

struct WmCodecCatalogue {
    std::vector<std::vector<CWmType>> video;  // codec -> formats
    std::vector<std::vector<CWmType>> audio;
    // Answers the call with this code when it fails; S_OK lets the catalogue answer.
    std::function<HRESULT(const WmCatalogueCall &)> observer;
};

class CWmProfileManager final : public IWMProfileManager, public IWMCodecInfo {
public:
    static HRESULT Create(const WmCodecCatalogue &catalogue, IWMProfileManager **manager);

    KV_WM_REFCOUNTED(CWmProfileManager)
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;

    // IWMProfileManager: empty profiles only; no stored or system profiles.
    STDMETHODIMP CreateEmptyProfile(WMT_VERSION version, IWMProfile **profile) override;
    STDMETHODIMP LoadProfileByID(REFGUID id, IWMProfile **profile) override;
    STDMETHODIMP LoadProfileByData(const WCHAR *data, IWMProfile **profile) override;
    STDMETHODIMP SaveProfile(IWMProfile *profile, WCHAR *data, DWORD *length) override;
    STDMETHODIMP GetSystemProfileCount(DWORD *count) override;
    STDMETHODIMP LoadSystemProfile(DWORD index, IWMProfile **profile) override;
    // IWMCodecInfo
    STDMETHODIMP GetCodecInfoCount(REFGUID major, DWORD *count) override;
    STDMETHODIMP GetCodecFormatCount(REFGUID major, DWORD codec, DWORD *count) override;
    STDMETHODIMP GetCodecFormat(REFGUID major, DWORD codec, DWORD format, IWMStreamConfig **config) override;

private:
    explicit CWmProfileManager(const WmCodecCatalogue &catalogue);

    // The codecs of a kind, or null for another kind.
    const std::vector<std::vector<CWmType>> *CodecsOf(REFGUID major) const;
    HRESULT Observe(WmCatalogueCall::Kind kind, REFGUID major, DWORD codec, DWORD format) const;

    WmCodecCatalogue m_catalogue;
};
