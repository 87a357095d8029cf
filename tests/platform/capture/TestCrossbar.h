// A crossbar of the test capture hardware: video inputs of the layout's connector types and
// one audio line input (pins in that order), then three outputs: the video decoder output,
// the audio decoder output and a second video output. Not creatable by class id: the video
// capture filter makes its crossbars and wires them, as a card's driver does.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <memory>
#include <vector>

#include "platform/dshow/dshow_base.h"
#include "tests/platform/capture/AnalogPin.h"
#include "tests/platform/capture/TestCaptureIds.h"

namespace kvcapture {

class CTestCrossbar : public CBaseFilter, public IAMCrossbar {
public:
    // Returns the filter with one reference.
    static CTestCrossbar *Create(int number, const KvCrossbarLayout &layout);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    int GetPinCount() override { return static_cast<int>(m_pins.size()); }
    CBasePin *GetPin(int n) override;

    CAnalogPin *Input(int index) { return m_pins[index].get(); }
    CAnalogPin *Output(int index) { return m_pins[m_inputCount + index].get(); }
    void Unwire();

    STDMETHODIMP get_PinCounts(LONG *outputs, LONG *inputs) override;
    STDMETHODIMP CanRoute(LONG output, LONG input) override;
    STDMETHODIMP Route(LONG output, LONG input) override;
    STDMETHODIMP get_IsRoutedTo(LONG output, LONG *input) override;
    STDMETHODIMP get_CrossbarPinInfo(BOOL isInput, LONG index, LONG *related, LONG *type) override;

    static constexpr int kOutputs = 3;

private:
    CTestCrossbar(int number, const KvCrossbarLayout &layout);
    bool IsAudioInput(LONG input) const { return input == m_inputCount - 1; }

    CCritSec m_csFilter;
    int m_number;
    KvCrossbarLayout m_layout;
    int m_inputCount;  // video inputs and the audio input
    std::vector<std::unique_ptr<CAnalogPin>> m_pins;
    LONG m_routed[kOutputs];
};

}  // namespace kvcapture
