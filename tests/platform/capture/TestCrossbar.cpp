/*
 * Models a capture card's crossbar as a DirectShow filter that tests can question and switch. The
 * constructor turns the layout into one pin list, inputs first and outputs after them, and the
 * IAMCrossbar methods answer from that layout by index without touching the pins. Route stores a
 * choice in m_routed, which get_IsRoutedTo reads back; no media passes through here. The
 * IAMCrossbar calls are also recorded, so a test can check which ones were made and in what order.
 */
#include "tests/platform/capture/TestCrossbar.h"

#include <cstdio>

#include "tests/platform/capture/CaptureRecord.h"

namespace kvcapture {

namespace {

// {7A3C1E20-5D4B-4C8E-9F61-2B7D0A9E3C10}: the crossbar's class id for IPersist only.
const GUID kCrossbarClass = {0x7a3c1e20, 0x5d4b, 0x4c8e, {0x9f, 0x61, 0x2b, 0x7d, 0x0a, 0x9e, 0x3c, 0x10}};

}  // namespace

CTestCrossbar *CTestCrossbar::Create(int number, const KvCrossbarLayout &layout)
{
    CTestCrossbar *crossbar = new CTestCrossbar(number, layout);
    // The count starts at zero, so this makes the one reference that the caller must release.
    crossbar->NonDelegatingAddRef();
    return crossbar;
}

CTestCrossbar::CTestCrossbar(int number, const KvCrossbarLayout &layout)
    : CBaseFilter(NAME("Test crossbar"), nullptr, &m_csFilter, kCrossbarClass), m_number(number), m_layout(layout)
{
    // The clamped count bounds the later indexes into inputTypes and the shifts in CanRoute,
    // whatever the layout asked for.
    if (m_layout.inputCount < 0)
        m_layout.inputCount = 0;
    if (m_layout.inputCount > kKvMaxCrossbarInputs)
        m_layout.inputCount = kKvMaxCrossbarInputs;
    // With 3 video inputs this is 4: the audio input has index 3, and the outputs take places 4 to
    // 6 in m_pins.
    m_inputCount = m_layout.inputCount + 1;
    char record[32];
    std::snprintf(record, sizeof record, "crossbar%d.pin", number);
    for (int i = 0; i < m_layout.inputCount; ++i) {
        WCHAR name[32];
        swprintf(name, 32, L"%d: Video In", i);
        m_pins.emplace_back(new CAnalogPin(this, &m_csFilter, name, PINDIR_INPUT, GUID_NULL, record));
    }
    // The order is fixed: IsAudioInput expects audio as the last input, and Output() counts from
    // m_inputCount.
    m_pins.emplace_back(new CAnalogPin(this, &m_csFilter, L"Audio Line In", PINDIR_INPUT, GUID_NULL, record));
    m_pins.emplace_back(new CAnalogPin(this, &m_csFilter, L"Video Decoder Out", PINDIR_OUTPUT, GUID_NULL, record));
    m_pins.emplace_back(new CAnalogPin(this, &m_csFilter, L"Audio Decoder Out", PINDIR_OUTPUT, GUID_NULL, record));
    m_pins.emplace_back(new CAnalogPin(this, &m_csFilter, L"Video Out 2", PINDIR_OUTPUT, GUID_NULL, record));
    // -1 means that nothing is routed to the output yet; get_IsRoutedTo then returns it with S_OK.
    for (LONG &routed : m_routed)
        routed = -1;
}

STDMETHODIMP CTestCrossbar::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (riid == IID_IAMCrossbar)
        return GetInterface(static_cast<IAMCrossbar *>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin *CTestCrossbar::GetPin(int n)
{
    return n >= 0 && n < GetPinCount() ? m_pins[n].get() : nullptr;
}

void CTestCrossbar::Unwire()
{
    for (auto &pin : m_pins)
        pin->Wire(nullptr);
}

STDMETHODIMP CTestCrossbar::get_PinCounts(LONG *outputs, LONG *inputs)
{
    // Recorded before the arguments are checked, so a rejected call leaves an entry too.
    Record("crossbar%d.get_PinCounts", m_number);
    if (!outputs || !inputs)
        return E_POINTER;
    *outputs = kOutputs;
    *inputs = m_inputCount;
    return S_OK;
}

STDMETHODIMP CTestCrossbar::CanRoute(LONG output, LONG input)
{
    Record("crossbar%d.CanRoute(%ld,%ld)", m_number, long(output), long(input));
    if (output < 0 || output >= kOutputs || input < 0 || input >= m_inputCount)
        return E_INVALIDARG;
    // Output 1 is the audio decoder and takes only the audio input; the two video outputs take
    // only video inputs.
    if (output == 1)
        return IsAudioInput(input) ? S_OK : S_FALSE;
    // Bit n of the mask blocks video input n: a mask of 4 blocks input 2 alone.
    if (IsAudioInput(input) || (m_layout.unroutableInputs & (1u << input)))
        return S_FALSE;
    return S_OK;
}

STDMETHODIMP CTestCrossbar::Route(LONG output, LONG input)
{
    Record("crossbar%d.Route(%ld,%ld)", m_number, long(output), long(input));
    if (output < 0 || output >= kOutputs || input < 0 || input >= m_inputCount)
        return E_INVALIDARG;
    // Only the ranges are checked here, and a later route to the same output replaces this one.
    m_routed[output] = input;
    return S_OK;
}

STDMETHODIMP CTestCrossbar::get_IsRoutedTo(LONG output, LONG *input)
{
    Record("crossbar%d.get_IsRoutedTo(%ld)", m_number, long(output));
    if (!input)
        return E_POINTER;
    if (output < 0 || output >= kOutputs)
        return E_INVALIDARG;
    *input = m_routed[output];
    return S_OK;
}

STDMETHODIMP CTestCrossbar::get_CrossbarPinInfo(BOOL isInput, LONG index, LONG *related, LONG *type)
{
    Record("crossbar%d.get_CrossbarPinInfo(%d,%ld)", m_number, isInput ? 1 : 0, long(index));
    if (!related || !type)
        return E_POINTER;
    if (isInput) {
        if (index < 0 || index >= m_inputCount)
            return E_INVALIDARG;
        // The audio input and video input 0 name each other as related; the other video inputs
        // report -1, no partner.
        if (IsAudioInput(index)) {
            *related = 0;
            *type = PhysConn_Audio_Line;
        } else {
            *related = index == 0 ? m_inputCount - 1 : -1;
            *type = m_layout.inputTypes[index];
        }
        return S_OK;
    }
    // Outputs 0 and 1 are likewise a video and audio pair, while output 2 stands alone.
    switch (index) {
    case 0:
        *related = 1;
        *type = PhysConn_Video_VideoDecoder;
        return S_OK;
    case 1:
        *related = 0;
        *type = PhysConn_Audio_AudioDecoder;
        return S_OK;
    case 2:
        *related = -1;
        *type = PhysConn_Video_VideoDecoder;
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}

}  // namespace kvcapture
