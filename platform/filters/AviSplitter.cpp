/*
 * Reads an AVI's layout when the input pin connects and turns each stream into an output pin. The
 * input's CompleteConnect calls Open, which refuses the whole file if one stream has no media
 * type, and otherwise references the reader and makes the pins; BreakConnect calls Close, which
 * undoes this. The output pins push the data themselves and share the segment kept here under
 * m_lock. A seek stores the new segment first, then halts and resumes the pins so that they copy
 * it.
 */
#include "platform/filters/AviSplitter.h"

#include <algorithm>
#include <cwchar>

#include "platform/filters/PlatformFilterIds.h"

CAviSplitterInputPin::CAviSplitterInputPin(CAviSplitter *pFilter, CCritSec *pLock, HRESULT *phr)
    : CBasePin(NAME("AVI splitter input"), pFilter, pLock, phr, L"input pin", PINDIR_INPUT), m_pSplitter(pFilter)
{
}

HRESULT CAviSplitterInputPin::CheckMediaType(const CMediaType *pmt)
{
    if (*pmt->Type() != MEDIATYPE_Stream)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A source that has not identified its file may offer a null subtype. It can connect, because
    // Open still reads the file and refuses one it cannot use.
    return *pmt->Subtype() == MEDIASUBTYPE_Avi || *pmt->Subtype() == GUID_NULL ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAviSplitterInputPin::CheckConnect(IPin *pPin)
{
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    IAsyncReader *reader = nullptr;
    hr = pPin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void **>(&reader));
    if (FAILED(hr))
        return VFW_E_NO_TRANSPORT;
    reader->Release();
    return S_OK;
}

HRESULT CAviSplitterInputPin::CompleteConnect(IPin *pReceivePin)
{
    IAsyncReader *reader = nullptr;
    HRESULT hr = KV_DS_HR(pReceivePin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void **>(&reader)));
    if (FAILED(hr))
        return hr;
    // Open runs before the base class, so an unsuitable file fails the connection. On success it
    // holds its own reference, so the one from QueryInterface is released either way.
    hr = m_pSplitter->Open(reader);
    reader->Release();
    return FAILED(hr) ? hr : CBasePin::CompleteConnect(pReceivePin);
}

HRESULT CAviSplitterInputPin::BreakConnect()
{
    m_pSplitter->Close();
    return CBasePin::BreakConnect();
}

CAviSplitter::CAviSplitter(LPUNKNOWN pUnk, HRESULT *phr)
    : CBaseFilter(NAME("AVI splitter"), pUnk, &m_lock, CLSID_KvAviSplitter, phr)
{
    HRESULT hr = S_OK;
    m_pInput.reset(new (std::nothrow) CAviSplitterInputPin(this, &m_lock, &hr));
    if (phr && (!m_pInput || FAILED(hr)))
        *phr = m_pInput ? hr : E_OUTOFMEMORY;
}

CAviSplitter::~CAviSplitter()
{
    Close();
}

int CAviSplitter::GetPinCount()
{
    return 1 + int(m_outputs.size());
}

CBasePin *CAviSplitter::GetPin(int n)
{
    if (n == 0)
        return m_pInput.get();
    // Output n is m_outputs[n - 1]: with two streams, 1 and 2 are outputs and 3 gives null.
    return n > 0 && size_t(n) <= m_outputs.size() ? m_outputs[size_t(n - 1)].get() : nullptr;
}

HRESULT CAviSplitter::Open(IAsyncReader *pReader)
{
    LONGLONG total = 0, available = 0;
    HRESULT hr = KV_DS_HR(pReader->Length(&total, &available));
    if (FAILED(hr))
        return hr;
    const kv::AviReadFn read = [pReader](uint64_t offset, uint32_t size, void *dst) {
        // SyncRead answers S_FALSE when the end of the file cuts a read short, so only S_OK counts
        // as success.
        return size == 0 || pReader->SyncRead(LONGLONG(offset), LONG(size), static_cast<BYTE *>(dst)) == S_OK;
    };
    kv::AviContents contents;
    std::string error;
    if (!kv::ReadAviIndex(read, uint64_t(std::min(total, available)), &contents, &error))
        return DShowLogFailure(VFW_E_INVALID_FILE_FORMAT, __PRETTY_FUNCTION__, error.c_str());
    std::vector<CMediaType> types(contents.streams.size());
    for (size_t s = 0; s < contents.streams.size(); ++s) {
        std::string why;
        // Every type is worked out before the reader is kept or a pin is made, so a refusal here
        // leaves nothing to undo.
        if (!CAviStreamPin::MediaTypeOf(contents.streams[s], &types[s], &why))
            return DShowLogFailure(VFW_E_TYPE_NOT_ACCEPTED, __PRETTY_FUNCTION__,
                                   ("stream " + std::to_string(s) + ": " + why).c_str());
    }
    m_pReader = pReader;
    m_pReader->AddRef();
    for (size_t s = 0; s < contents.streams.size(); ++s) {
        wchar_t name[16];
        swprintf(name, 16, L"Stream %02u", unsigned(s));
        hr = S_OK;
        std::unique_ptr<CAviStreamPin> pin(
            new (std::nothrow) CAviStreamPin(this, &m_lock, &hr, name, contents.streams[s], types[s], m_pReader));
        if (!pin || FAILED(hr)) {
            Close();
            return pin ? hr : E_OUTOFMEMORY;
        }
        m_outputs.push_back(std::move(pin));
    }
    m_rtStart = 0;
    m_rtStop = Duration();
    m_dRate = 1.0;
    IncrementPinVersion();
    return S_OK;
}

void CAviSplitter::Close()
{
    for (std::unique_ptr<CAviStreamPin> &pin : m_outputs) {
        if (IPin *peer = pin->GetConnected()) {
            peer->Disconnect();
            pin->Disconnect();
        }
        m_retired.push_back(std::move(pin));
    }
    // The moved-from entries still count, so the version changes only if there were pins to
    // retire.
    if (!m_outputs.empty())
        IncrementPinVersion();
    m_outputs.clear();
    if (m_pReader) {
        m_pReader->Release();
        m_pReader = nullptr;
    }
}

REFERENCE_TIME CAviSplitter::Duration()
{
    CAutoLock lock(&m_lock);
    REFERENCE_TIME duration = 0;
    for (const std::unique_ptr<CAviStreamPin> &pin : m_outputs)
        duration = std::max(duration, pin->Duration());
    return duration;
}

void CAviSplitter::GetSegment(REFERENCE_TIME *pStart, REFERENCE_TIME *pStop, double *pRate)
{
    CAutoLock lock(&m_lock);
    *pStart = m_rtStart;
    *pStop = m_rtStop;
    *pRate = m_dRate;
}

HRESULT CAviSplitter::SetSegment(REFERENCE_TIME start, REFERENCE_TIME stop)
{
    CAutoLock lock(&m_lock);
    m_rtStart = std::max<REFERENCE_TIME>(start, 0);
    // A stop before the start gives an empty range: -5 and -10 become 0 and 0. The lock stays held
    // below while each restarted pin takes it again in GetSegment, so it must be re-entrant.
    m_rtStop = std::max(stop, m_rtStart);
    // Every stream is flushed and halted before any starts again, so no downstream filter
    // waits on a stream that is about to be flushed.
    for (std::unique_ptr<CAviStreamPin> &pin : m_outputs)
        pin->Halt();
    for (std::unique_ptr<CAviStreamPin> &pin : m_outputs)
        pin->Resume();
    return S_OK;
}

HRESULT CAviSplitter::SetRate(double rate)
{
    // Written this way round, the test refuses NaN as well as zero and negative rates.
    if (!(rate > 0))
        return E_INVALIDARG;
    CAutoLock lock(&m_lock);
    m_dRate = rate;
    return S_OK;
}
