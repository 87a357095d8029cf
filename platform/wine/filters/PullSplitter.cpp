/*
 * Connecting the input pin drives everything: it checks the type, makes sure the peer serves
 * IAsyncReader, and calls Open, which takes its output pins from MakePins and resets the segment
 * to the whole file. Disconnecting calls Close, which retires those pins. The segment and rate are
 * guarded by m_lock, which the pins share.
 */
#include "platform/wine/filters/PullSplitter.h"

#include <algorithm>
#include "base/ComRef.h"

CPullSplitterInputPin::CPullSplitterInputPin(CPullSplitter *pFilter, CCritSec *pLock, HRESULT *phr)
    : CBasePin(NAME("Splitter input"), pFilter, pLock, phr, L"input pin", PINDIR_INPUT), m_pSplitter(pFilter)
{
}

HRESULT CPullSplitterInputPin::CheckMediaType(const CMediaType *pmt)
{
    if (*pmt->Type() != MEDIATYPE_Stream)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A source that does not name its subtype is let through; MakePins then decides from the file
    // itself.
    return *pmt->Subtype() == GUID_NULL || m_pSplitter->AcceptsSubtype(*pmt->Subtype()) ? S_OK
                                                                                          : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CPullSplitterInputPin::CheckConnect(IPin *pPin)
{
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    CComRef<IAsyncReader> reader;
    hr = pPin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void **>(&reader));
    if (FAILED(hr))
        return VFW_E_NO_TRANSPORT;
    return S_OK;
}

HRESULT CPullSplitterInputPin::CompleteConnect(IPin *pReceivePin)
{
    CComRef<IAsyncReader> reader;
    HRESULT hr = KV_STEP(pReceivePin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void **>(&reader)));
    if (FAILED(hr))
        return hr;
    hr = m_pSplitter->Open(reader);
    // Opened before the base class completes, so a file the splitter refuses fails the connection.
    return FAILED(hr) ? hr : CBasePin::CompleteConnect(pReceivePin);
}

HRESULT CPullSplitterInputPin::BreakConnect()
{
    m_pSplitter->Close();
    return CBasePin::BreakConnect();
}

CPullSplitter::CPullSplitter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT *phr)
    : CBaseFilter(pName, pUnk, &m_lock, clsid, phr)
{
    HRESULT hr = S_OK;
    m_pInput.reset(new (std::nothrow) CPullSplitterInputPin(this, &m_lock, &hr));
    if (phr && (!m_pInput || FAILED(hr)))
        *phr = m_pInput ? hr : E_OUTOFMEMORY;
}

CPullSplitter::~CPullSplitter()
{
    Close();
}

int CPullSplitter::GetPinCount()
{
    return 1 + int(m_outputs.size());
}

CBasePin *CPullSplitter::GetPin(int n)
{
    if (n == 0)
        return m_pInput.get();
    // Position 0 is the input, so output n sits at index n - 1; null marks a position out of
    // range.
    return n > 0 && size_t(n) <= m_outputs.size() ? m_outputs[size_t(n - 1)].get() : nullptr;
}

HRESULT CPullSplitter::Open(IAsyncReader *pReader)
{
    std::vector<std::unique_ptr<CPullStreamPin>> pins;
    HRESULT hr = MakePins(pReader, &pins);
    if (FAILED(hr))
        return hr;
    // Members change only once MakePins has succeeded, so a refused file leaves them as they were.
    m_pReader = pReader;
    m_outputs = std::move(pins);
    m_rtStart = 0;
    // Needs m_outputs in place, as it takes the longest stream: 10 s of video and 12 s of sound
    // give 12 s.
    m_rtStop = Duration();
    m_dRate = 1.0;
    IncrementPinVersion();
    return S_OK;
}

void CPullSplitter::Close()
{
    for (std::unique_ptr<CPullStreamPin> &pin : m_outputs) {
        if (IPin *peer = pin->GetConnected()) {
            peer->Disconnect();
            pin->Disconnect();
        }
        m_retired.push_back(std::move(pin));
    }
    // Moving the pins out left null entries behind, so the size still tells whether there were
    // any.
    if (!m_outputs.empty())
        IncrementPinVersion();
    m_outputs.clear();
    m_pReader.Release();
}

REFERENCE_TIME CPullSplitter::Duration()
{
    CAutoLock lock(&m_lock);
    REFERENCE_TIME duration = 0;
    for (const std::unique_ptr<CPullStreamPin> &pin : m_outputs)
        duration = std::max(duration, pin->Duration());
    return duration;
}

void CPullSplitter::GetSegment(REFERENCE_TIME *pStart, REFERENCE_TIME *pStop, double *pRate)
{
    CAutoLock lock(&m_lock);
    *pStart = m_rtStart;
    *pStop = m_rtStop;
    *pRate = m_dRate;
}

HRESULT CPullSplitter::SetSegment(REFERENCE_TIME start, REFERENCE_TIME stop)
{
    CAutoLock lock(&m_lock);
    // Start is held at 0 or above and stop at start or above: 5 s to 3 s becomes an empty segment
    // at 5 s.
    m_rtStart = std::max<REFERENCE_TIME>(start, 0);
    m_rtStop = std::max(stop, m_rtStart);
    // Every stream is flushed and halted before any starts again, so no downstream filter
    // waits on a stream that is about to be flushed.
    for (std::unique_ptr<CPullStreamPin> &pin : m_outputs)
        pin->Halt();
    for (std::unique_ptr<CPullStreamPin> &pin : m_outputs)
        pin->Resume();
    return S_OK;
}

HRESULT CPullSplitter::SetRate(double rate)
{
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(rate > 0))
        return E_INVALIDARG;
    CAutoLock lock(&m_lock);
    m_dRate = rate;
    return S_OK;
}
