/*
 * Turns calls on two configuration interfaces into lines of text that a test can compare in order.
 * A caller reaches a spy by querying it for its interface; EnableDelivery and SetRange then append
 * to the vector given at construction. Other queries and state changes go on to CBaseFilter,
 * unless the video spy was built with a failing result. Spies given the same vector keep the order
 * of video and audio calls against each other.
 */
#include "ConfigSpies.h"

#include <cstdio>

namespace kvtest {

namespace {

// {7A0E4C11-9D3B-4B52-8E6F-2C1D0B9A8F71}
const CLSID CLSID_ResizeSpy = {0x7a0e4c11, 0x9d3b, 0x4b52, {0x8e, 0x6f, 0x2c, 0x1d, 0x0b, 0x9a, 0x8f, 0x71}};
// {7A0E4C12-9D3B-4B52-8E6F-2C1D0B9A8F71}
const CLSID CLSID_AudioSpy = {0x7a0e4c12, 0x9d3b, 0x4b52, {0x8e, 0x6f, 0x2c, 0x1d, 0x0b, 0x9a, 0x8f, 0x71}};

std::string RangeText(const char* who, REFERENCE_TIME start, REFERENCE_TIME stop)
{
    char text[96];
    // Times are written as raw 100 ns units, so a range of 0 to 6 s reads "video SetRange 0
    // 60000000". Two 20-character numbers make 56 characters with this prefix, well within the
    // buffer.
    snprintf(text, sizeof text, "%s SetRange %lld %lld", who, static_cast<long long>(start), static_cast<long long>(stop));
    return text;
}

}  // namespace

CResizeSpy::CResizeSpy(std::vector<std::string>* calls, HRESULT runResult)
    : CBaseFilter(NAME("Resize spy"), nullptr, &m_lock, CLSID_ResizeSpy), m_pCalls(calls), m_runResult(runResult)
{
}

STDMETHODIMP CResizeSpy::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // Both bases derive from IUnknown, so the cast picks the vtable the caller asked for.
    if (riid == IID_IIPPVideoResizeConfig)
        return GetInterface(static_cast<IIPPVideoResizeConfig*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CResizeSpy::Pause()
{
    // Starting a stopped graph pauses its filters first, so the refusal has to be here as well as
    // in Run. The base is not called then, and the filter's state stays as it was.
    return FAILED(m_runResult) ? m_runResult : CBaseFilter::Pause();
}

STDMETHODIMP CResizeSpy::Run(REFERENCE_TIME start)
{
    return FAILED(m_runResult) ? m_runResult : CBaseFilter::Run(start);
}

STDMETHODIMP CResizeSpy::EnableDelivery(BOOL bDeliver)
{
    m_pCalls->push_back(bDeliver ? "video EnableDelivery 1" : "video EnableDelivery 0");
    return S_OK;
}

STDMETHODIMP CResizeSpy::SetRange(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop)
{
    m_pCalls->push_back(RangeText("video", rtStart, rtStop));
    return S_OK;
}

CAudioSpy::CAudioSpy(std::vector<std::string>* calls)
    : CBaseFilter(NAME("Audio spy"), nullptr, &m_lock, CLSID_AudioSpy), m_pCalls(calls)
{
}

STDMETHODIMP CAudioSpy::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_ISonquillConfig)
        return GetInterface(static_cast<ISonquillConfig*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CAudioSpy::EnableDelivery(BOOL enable)
{
    m_pCalls->push_back(enable ? "audio EnableDelivery 1" : "audio EnableDelivery 0");
    return S_OK;
}

STDMETHODIMP CAudioSpy::SetRange(REFERENCE_TIME start, REFERENCE_TIME stop)
{
    m_pCalls->push_back(RangeText("audio", start, stop));
    return S_OK;
}

}  // namespace kvtest
