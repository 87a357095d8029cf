// CSonquillProp: the audio filter's property page. Shows the input format, edits the output
// format and the stereo channel mode (applied on Apply) and switches delivery at once.
#pragma once

#include <windows.h>

#include "filters/include/ISonquillConfig.h"
#include "platform/dshow/dshow_base.h"

class CSonquillProp : public CBasePropertyPage {
public:
    static CUnknown *WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT *phr);
    ~CSonquillProp() override;

    HRESULT OnConnect(IUnknown *pUnknown) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    explicit CSonquillProp(LPUNKNOWN pUnk);
    void FillControls();
    void ReleaseInterfaces();

    BOOL m_bActive;
    ISonquillConfig *m_pConfig;  // referenced while connected
    IBaseFilter *m_pFilter;      // referenced while connected
};
