// CIPPVideoResizeProp: the resizer's property page "Vistrel filter". Shows every value of
// ResizeSettings except the clock offer; check boxes and trackbars apply at once, the number
// fields when the page is applied.
#pragma once

#include <windows.h>

#include "filters/include/IIPPVideoResizeConfig.h"
#include "platform/dshow/dshow_base.h"

class CIPPVideoResizeProp : public CBasePropertyPage {
public:
    static CUnknown *WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT *phr);
    ~CIPPVideoResizeProp() override;

    HRESULT OnConnect(IUnknown *pUnknown) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    // The filter's answer to SetParams: a refused value keeps the page dirty.
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    explicit CIPPVideoResizeProp(LPUNKNOWN pUnk);
    void FillControls(HWND hwnd);
    // Reads every control into m_settings; the clock offer keeps what GetParams returned.
    void ReadControls();
    HRESULT WriteSettings();
    void ReleaseConfig();

    ResizeSettings m_settings;
    IIPPVideoResizeConfig *m_pConfig;  // referenced while connected
    BOOL m_bActive;
};
