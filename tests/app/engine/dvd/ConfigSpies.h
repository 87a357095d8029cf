// Stand-ins for the own filters in the DVD manager's playback tests: pinless filters that
// answer the configuration interfaces and record the delivery and range calls, prefixed
// "video " or "audio ", into one list shared with the test. The video spy can refuse to run.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>
#include <vector>

#include "filters/include/IIPPVideoResizeConfig.h"
#include "filters/include/ISonquillConfig.h"
#include "platform/dshow/dshow_base.h"

namespace kvtest {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Lifetime goes by COM reference count: whoever creates the spy holds a reference while using it,
// and the last Release deletes it.
class CResizeSpy : public CBaseFilter, public IIPPVideoResizeConfig {
public:
    // The list is borrowed and must outlive the filter. A failing runResult such as E_FAIL is
    // returned as it is by Pause and Run; a success code, S_FALSE included, is not returned but
    // leaves the answer to CBaseFilter.
    CResizeSpy(std::vector<std::string>* calls, HRESULT runResult);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // Without pins the filter can sit in a graph but cannot be connected, so no sample reaches it.
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;

    // Accepted and dropped without an entry in the list, so tests comparing the whole list need
    // not expect it.
    STDMETHODIMP SetParams(int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int) override { return S_OK; }
    // Fails without writing to the structure, so a caller must check the result before reading it.
    STDMETHODIMP GetParams(ResizeSettings* pSettings) override { return E_NOTIMPL; }
    STDMETHODIMP SetPreviewWindow(HWND hwnd, int left, int top, int right, int bottom) override { return S_OK; }
    STDMETHODIMP GetInputFormat(VIDEOINFOHEADER* pFormat) override { return E_NOTIMPL; }
    STDMETHODIMP EnableDelivery(BOOL bDeliver) override;
    STDMETHODIMP SetRange(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop) override;
    // With no samples there is no first time to give; the caller's variable stays unwritten.
    STDMETHODIMP GetFirstSampleTime(REFERENCE_TIME* pTime) override { return E_FAIL; }

private:
    CCritSec m_lock;
    // Appended to without taking m_lock, so calls that record must not overlap.
    std::vector<std::string>* m_pCalls;
    HRESULT m_runResult;
};

// Takes no forced result: Pause and Run stay those of CBaseFilter, and only the interface calls
// differ from a plain pinless filter.
class CAudioSpy : public CBaseFilter, public ISonquillConfig {
public:
    explicit CAudioSpy(std::vector<std::string>* calls);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }

    STDMETHODIMP SetOutputFormat(LONG sampleRate, LONG channels, LONG bitsPerSample) override { return S_OK; }
    STDMETHODIMP GetOutputFormat(LONG* sampleRate, LONG* channels, LONG* bitsPerSample) override { return E_NOTIMPL; }
    STDMETHODIMP SetChannelMode(LONG mode) override { return S_OK; }
    STDMETHODIMP GetChannelMode(LONG* mode) override { return E_NOTIMPL; }
    STDMETHODIMP GetInputFormat(WAVEFORMATEX* format) override { return E_NOTIMPL; }
    STDMETHODIMP EnableDelivery(BOOL enable) override;
    STDMETHODIMP SetRange(REFERENCE_TIME start, REFERENCE_TIME stop) override;
    STDMETHODIMP GetFirstSampleTime(REFERENCE_TIME* time) override { return E_FAIL; }

private:
    CCritSec m_lock;
    std::vector<std::string>* m_pCalls;
};

#pragma GCC diagnostic pop

}  // namespace kvtest
