// CWmProfile: a profile of the runtime stand-in. It keeps a copy of every stream added, numbered
// uniquely from 1 to 127; a change to a configuration reaches the profile through
// ReconfigStream. Mutual exclusion is not offered.
#pragma once

#include <windows.h>
#include <wmsdkidl.h>

#include <string>
#include <vector>

#include "platform/wine/wmvcore/WmComObject.h"
#include "base/ComRef.h"

class CWmStreamConfig;

class CWmProfile final : public IWMProfile {
public:
    static HRESULT Create(WMT_VERSION version, IWMProfile **profile);

    KV_WM_REFCOUNTED(CWmProfile)
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;

    STDMETHODIMP GetVersion(WMT_VERSION *version) override;
    STDMETHODIMP GetName(WCHAR *name, DWORD *length) override;
    STDMETHODIMP SetName(const WCHAR *name) override;
    STDMETHODIMP GetDescription(WCHAR *description, DWORD *length) override;
    STDMETHODIMP SetDescription(const WCHAR *description) override;
    STDMETHODIMP GetStreamCount(DWORD *count) override;
    STDMETHODIMP GetStream(DWORD index, IWMStreamConfig **config) override;
    STDMETHODIMP GetStreamByNumber(WORD number, IWMStreamConfig **config) override;
    STDMETHODIMP RemoveStream(IWMStreamConfig *config) override;
    STDMETHODIMP RemoveStreamByNumber(WORD number) override;
    STDMETHODIMP AddStream(IWMStreamConfig *config) override;
    STDMETHODIMP ReconfigStream(IWMStreamConfig *config) override;
    STDMETHODIMP CreateNewStream(REFGUID streamType, IWMStreamConfig **config) override;
    STDMETHODIMP GetMutualExclusionCount(DWORD *count) override;
    STDMETHODIMP GetMutualExclusion(DWORD index, IWMMutualExclusion **exclusion) override;
    STDMETHODIMP RemoveMutualExclusion(IWMMutualExclusion *exclusion) override;
    STDMETHODIMP AddMutualExclusion(IWMMutualExclusion *exclusion) override;
    STDMETHODIMP CreateNewMutualExclusion(IWMMutualExclusion **exclusion) override;

private:
    explicit CWmProfile(WMT_VERSION version);
    ~CWmProfile();

    // Index of the stream with the number, or -1.
    int IndexOf(WORD number) const;
    WORD FirstFreeNumber() const;

    WMT_VERSION m_version;
    std::wstring m_name;
    std::wstring m_description;
    std::vector<CComRef<CWmStreamConfig>> m_streams;
};
