/*
 * Puts recording class objects in front of two real filter classes. The CFilterSpies constructor
 * empties the shared logs, fetches the real class objects, wraps each in a factory and registers
 * the factories under the same class ids. A creation then reaches CSpyFactory, whose spy
 * aggregates the real filter, logs selected configuration calls and forwards them, while other
 * interfaces come from the inner filter. The real class objects must be fetched before the
 * registration, or the lookup could return the spies' own factories. Logs and factories are shared
 * by the whole process, so CFilterSpies objects must follow one another and not overlap.
 */
#include "tests/app/engine/capture/FilterSpies.h"

#include <dshow.h>

#include <mutex>

#include "filters/include/IIPPVideoResizeConfig.h"
#include "filters/include/ISonquillConfig.h"

namespace kvtest {

namespace {

// Guards both logs. It is held only while a log is read or written, not during a call into a real
// filter, so a filter that calls back into a spy cannot deadlock on it.
std::mutex g_lock;
FilterSpyLog g_video;
FilterSpyLog g_audio;

// The outer object: its own identity and reference count, the spied interface (which the
// derived spy implements), everything else from the aggregated real filter.
template <typename Config>
class CSpyOuter : public Config {
public:
    explicit CSpyOuter(REFIID configIid) : m_configIid(configIid) {}
    virtual ~CSpyOuter() = default;

    // Must succeed before the spy is handed out, since the forwarding methods use m_config without
    // a check. After a failure the caller's Release cleans up whatever was already obtained.
    HRESULT Init(IClassFactory *real)
    {
        // COM requires IID_IUnknown when an outer object is given. The pointer returned is the
        // inner object's own unknown, whose count controls the life of the real filter.
        HRESULT hr = real->CreateInstance(this, IID_IUnknown, reinterpret_cast<void **>(&m_inner));
        if (FAILED(hr))
            return hr;
        // The query raises the outer count from 1 to 2, and the Release below brings it back to 1.
        // Without that the spy would hold itself alive forever.
        hr = m_inner->QueryInterface(m_configIid, reinterpret_cast<void **>(&m_config));
        if (SUCCEEDED(hr))
            Release();  // the inner interface counts on us; that reference is not ours to keep
        return hr;
    }

    // Answering IUnknown here gives the pair one COM identity. Interfaces taken from the inner
    // object count their references on this outer one, so a client cannot tell the two apart.
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid != IID_IUnknown && riid != m_configIid)
            return m_inner ? m_inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
        *ppv = static_cast<Config *>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_ref); }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The new count is kept in a local because the members are gone after the delete below.
        const LONG ref = InterlockedDecrement(&m_ref);
        if (ref == 0) {
            // Calls back into AddRef and Release during the teardown move the count between 1 and
            // 2, so it does not reach 0 a second time and delete the object twice.
            m_ref = 1;  // guards the teardown below
            if (m_config) {
                // Restores the reference that Init gave back: the count goes to 2, and the release
                // of m_config, which is passed on to this object, returns it to 1.
                AddRef();
                m_config->Release();
            }
            // Comes after m_config, because dropping the inner unknown can destroy the real filter
            // and with it the interface behind m_config.
            if (m_inner)
                m_inner->Release();
            delete this;
        }
        return ref;
    }

protected:
    IID m_configIid;
    // Starts at 1 for the creator; CSpyFactory gives this reference up at the end of
    // CreateInstance.
    LONG m_ref = 1;
    IUnknown *m_inner = nullptr;
    Config *m_config = nullptr;
};

// Logs SetParams, EnableDelivery and SetRange; the other methods are only forwarded.
class CVistrelSpy : public CSpyOuter<IIPPVideoResizeConfig> {
public:
    CVistrelSpy() : CSpyOuter(IID_IIPPVideoResizeConfig) {}
    STDMETHODIMP SetParams(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10,
                           int a11, int a12, int a13, int a14, int a15, int a16) override
    {
        {
            // The entry is made before the call is forwarded, so calls that the real filter
            // refuses are in the log too. The inner braces end the lock before the forwarding.
            std::lock_guard<std::mutex> lock(g_lock);
            g_video.setParams.push_back({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16});
        }
        return m_config->SetParams(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16);
    }
    STDMETHODIMP GetParams(ResizeSettings *settings) override { return m_config->GetParams(settings); }
    STDMETHODIMP SetPreviewWindow(HWND hwnd, int l, int t, int r, int b) override
    {
        return m_config->SetPreviewWindow(hwnd, l, t, r, b);
    }
    STDMETHODIMP GetInputFormat(VIDEOINFOHEADER *format) override { return m_config->GetInputFormat(format); }
    STDMETHODIMP EnableDelivery(BOOL deliver) override
    {
        {
            std::lock_guard<std::mutex> lock(g_lock);
            g_video.delivery.push_back(deliver);
        }
        return m_config->EnableDelivery(deliver);
    }
    STDMETHODIMP SetRange(REFERENCE_TIME start, REFERENCE_TIME stop) override
    {
        {
            std::lock_guard<std::mutex> lock(g_lock);
            g_video.ranges.emplace_back(start, stop);
        }
        return m_config->SetRange(start, stop);
    }
    STDMETHODIMP GetFirstSampleTime(REFERENCE_TIME *time) override { return m_config->GetFirstSampleTime(time); }
};

// Works like the video spy, with SetOutputFormat in the place of SetParams; channel mode changes
// are forwarded without an entry.
class CSonquillSpy : public CSpyOuter<ISonquillConfig> {
public:
    CSonquillSpy() : CSpyOuter(IID_ISonquillConfig) {}
    STDMETHODIMP SetOutputFormat(LONG rate, LONG channels, LONG bits) override
    {
        {
            std::lock_guard<std::mutex> lock(g_lock);
            g_audio.outputFormats.push_back({rate, channels, bits});
        }
        return m_config->SetOutputFormat(rate, channels, bits);
    }
    STDMETHODIMP GetOutputFormat(LONG *rate, LONG *channels, LONG *bits) override
    {
        return m_config->GetOutputFormat(rate, channels, bits);
    }
    STDMETHODIMP SetChannelMode(LONG mode) override { return m_config->SetChannelMode(mode); }
    STDMETHODIMP GetChannelMode(LONG *mode) override { return m_config->GetChannelMode(mode); }
    STDMETHODIMP GetInputFormat(WAVEFORMATEX *format) override { return m_config->GetInputFormat(format); }
    STDMETHODIMP EnableDelivery(BOOL enable) override
    {
        {
            std::lock_guard<std::mutex> lock(g_lock);
            g_audio.delivery.push_back(enable);
        }
        return m_config->EnableDelivery(enable);
    }
    STDMETHODIMP SetRange(REFERENCE_TIME start, REFERENCE_TIME stop) override
    {
        {
            std::lock_guard<std::mutex> lock(g_lock);
            g_audio.ranges.emplace_back(start, stop);
        }
        return m_config->SetRange(start, stop);
    }
    STDMETHODIMP GetFirstSampleTime(REFERENCE_TIME *time) override { return m_config->GetFirstSampleTime(time); }
};

// Makes spies over the real class object; never freed while registered (static storage).
template <typename Spy>
class CSpyFactory : public IClassFactory {
public:
    // Takes over the caller's reference to the real class object and releases it in the
    // destructor. The log is only referred to and must outlive the factory.
    CSpyFactory(IClassFactory *real, FilterSpyLog &log) : m_real(real), m_log(log) {}
    virtual ~CSpyFactory() { m_real->Release(); }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory *>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts: references taken by COM do not decide the life of a factory, which ends when a
    // later CFilterSpies deletes it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // The spy is itself the outer object of the real filter and has no support for an outer
        // object of its own.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        Spy *spy = new Spy();
        HRESULT hr = spy->Init(m_real);
        if (SUCCEEDED(hr))
            hr = spy->QueryInterface(riid, ppv);
        // On success the query raised the count to 2, and this leaves 1 for the caller. If Init or
        // the query failed, the count falls to 0 and the spy is destroyed.
        spy->Release();
        if (SUCCEEDED(hr)) {
            std::lock_guard<std::mutex> lock(g_lock);
            // Counts only filters that were really handed out.
            ++m_log.created;
        }
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    IClassFactory *m_real;
    FilterSpyLog &m_log;
};

// These outlive the CFilterSpies that made them: its destructor only revokes the registration, and
// the next constructor deletes them.
CSpyFactory<CVistrelSpy> *g_videoFactory = nullptr;
CSpyFactory<CSonquillSpy> *g_audioFactory = nullptr;

}  // namespace

CFilterSpies::CFilterSpies()
{
    {
        // Clears what an earlier CFilterSpies recorded, so a test sees only its own calls.
        std::lock_guard<std::mutex> lock(g_lock);
        g_video = FilterSpyLog{};
        g_audio = FilterSpyLog{};
    }
    IClassFactory *realVideo = nullptr, *realAudio = nullptr;
    m_hr = CoGetClassObject(CLSID_IPPVideoResize, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                            reinterpret_cast<void **>(&realVideo));
    if (FAILED(m_hr))
        return;
    m_hr = CoGetClassObject(CLSID_Sonquill, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                            reinterpret_cast<void **>(&realAudio));
    if (FAILED(m_hr)) {
        // No factory owns this reference yet, so it has to be released by hand.
        realVideo->Release();
        return;
    }
    delete g_videoFactory;
    delete g_audioFactory;
    g_videoFactory = new CSpyFactory<CVistrelSpy>(realVideo, g_video);
    g_audioFactory = new CSpyFactory<CSonquillSpy>(realAudio, g_audio);
    m_hr = CoRegisterClassObject(CLSID_IPPVideoResize, g_videoFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                 &m_cookies[0]);
    if (SUCCEEDED(m_hr))
        m_hr = CoRegisterClassObject(CLSID_Sonquill, g_audioFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                     &m_cookies[1]);
}

CFilterSpies::~CFilterSpies()
{
    // Looks at the cookies and not at m_hr: if only the first registration succeeded, that one is
    // still revoked, and a cookie of 0 marks a class that was not registered.
    for (DWORD cookie : m_cookies)
        if (cookie)
            CoRevokeClassObject(cookie);
}

FilterSpyLog CFilterSpies::Video() const
{
    // The copy is made under the lock, so the caller can examine it while filters go on logging.
    std::lock_guard<std::mutex> lock(g_lock);
    return g_video;
}

FilterSpyLog CFilterSpies::Audio() const
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_audio;
}

}  // namespace kvtest
