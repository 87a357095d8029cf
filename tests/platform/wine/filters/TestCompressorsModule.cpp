// kvtestcompressors.ax: compressors for the engine's installed-compressor paths, registered in
// the video and audio compressor categories only while a test asks for them. The video one
// passes uncompressed pictures through; the audio one is the MP3 encoder whose bit rate is
// chosen through its output pin's IAMStreamConfig from a table the test sets.
#include <windows.h>
#include <dshow.h>
#include <mmreg.h>

#include <algorithm>
#include <new>
#include <vector>

#include "platform/dshow/dshow_base.h"
#include "platform/wine/filters/Mp3Encoder.h"
#include "tests/platform/wine/filters/PassThroughTransform.h"
#include "tests/platform/wine/filters/TestCompressorIds.h"

namespace {

// The wave format tag 0x55 (WAVE_FORMAT_MPEGLAYER3) placed in the common subtype GUID.
const GUID kSubtypeMp3 = {0x55, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Guards g_caps, which the exported setter replaces while filters may be copying it. An empty
// g_caps stands for the default table.
CCritSec g_csCaps;
std::vector<KvTestAudioCap> g_caps;

std::vector<KvTestAudioCap> DefaultCaps()
{
    return {{44100, 2, 8000}, {44100, 2, 12000}, {44100, 2, 16000}, {44100, 2, 24000}};
}

// Returns a copy made under the lock, so a pin keeps its own table when the global one is replaced
// later. The result is never empty, because an empty global falls back to the default.
std::vector<KvTestAudioCap> CurrentCaps()
{
    CAutoLock lock(&g_csCaps);
    return g_caps.empty() ? DefaultCaps() : g_caps;
}

// Copies every uncompressed picture through unchanged.
class CTestVideoCompressor : public CPassThroughTransform {
public:
    static CUnknown *WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT *phr)
    {
        CUnknown *p = new (std::nothrow) CTestVideoCompressor(pUnk);
        if (!p && phr)
            *phr = E_OUTOFMEMORY;
        return p;
    }

    // Accepts only BI_RGB pictures described by a VIDEOINFOHEADER. The format type and length are
    // checked before the cast, since other format blocks are laid out differently or may be too
    // short to read biCompression from.
    HRESULT CheckInputType(const CMediaType *mt) override
    {
        if (*mt->Type() != MEDIATYPE_Video || *mt->FormatType() != FORMAT_VideoInfo ||
            mt->FormatLength() < sizeof(VIDEOINFOHEADER))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const VIDEOINFOHEADER *vih = reinterpret_cast<const VIDEOINFOHEADER *>(mt->Format());
        return vih->bmiHeader.biCompression == BI_RGB ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

private:
    explicit CTestVideoCompressor(LPUNKNOWN pUnk)
        : CPassThroughTransform(NAME("Test video compressor"), pUnk, CLSID_KvTestVideoCompressor)
    {
    }
};

// The pin and the filter refer to each other: the pin stores a filter pointer, and SetFormat,
// which calls Choose, is defined only after the filter class is complete.
class CTestAudioCompressor;

// The output pin with IAMStreamConfig over the capability table.
class CTestAudioOutputPin : public CTransformOutputPin, public IAMStreamConfig {
public:
    CTestAudioOutputPin(CTestAudioCompressor *pFilter, HRESULT *phr);

    // Both bases bring in IUnknown. The macro gives the pin one set of those methods, which
    // forwards to its owner and reaches the query below for interface lookups.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IAMStreamConfig)
            return GetInterface(static_cast<IAMStreamConfig *>(this), ppv);
        return CTransformOutputPin::NonDelegatingQueryInterface(riid, ppv);
    }

    STDMETHODIMP SetFormat(AM_MEDIA_TYPE *pmt) override;
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE **ppmt) override;
    STDMETHODIMP GetNumberOfCapabilities(int *piCount, int *piSize) override
    {
        if (!piCount || !piSize)
            return E_POINTER;
        *piCount = int(m_caps.size());
        *piSize = sizeof(AUDIO_STREAM_CONFIG_CAPS);
        return S_OK;
    }
    STDMETHODIMP GetStreamCaps(int iIndex, AM_MEDIA_TYPE **ppmt, BYTE *pSCC) override
    {
        if (!ppmt || !pSCC)
            return E_POINTER;
        // Valid indexes run from 0 to size - 1. The negative test comes before the cast, which
        // would otherwise turn -1 into a huge value. Out of range gives S_FALSE and leaves both
        // outputs untouched.
        if (iIndex < 0 || size_t(iIndex) >= m_caps.size())
            return S_FALSE;
        const KvTestAudioCap &c = m_caps[size_t(iIndex)];
        *ppmt = TypeOf(c);
        if (!*ppmt)
            return E_OUTOFMEMORY;
        // The caller's buffer must hold a whole AUDIO_STREAM_CONFIG_CAPS, the size
        // GetNumberOfCapabilities reports. Each capability is one fixed format, so minimum and
        // maximum are equal; the bits-per-sample fields stay 0.
        AUDIO_STREAM_CONFIG_CAPS *caps = reinterpret_cast<AUDIO_STREAM_CONFIG_CAPS *>(pSCC);
        memset(caps, 0, sizeof(*caps));
        caps->guid = MEDIATYPE_Audio;
        caps->MinimumChannels = caps->MaximumChannels = c.channels;
        caps->ChannelsGranularity = 1;
        caps->MinimumSampleFrequency = caps->MaximumSampleFrequency = c.sampleRate;
        caps->SampleFrequencyGranularity = 1;
        return S_OK;
    }

    // The MP3 type of a capability (CoTaskMemAlloc'd), or null.
    static AM_MEDIA_TYPE *TypeOf(const KvTestAudioCap &c)
    {
        MPEGLAYER3WAVEFORMAT mp3 = {};
        mp3.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
        mp3.wfx.nChannels = c.channels;
        mp3.wfx.nSamplesPerSec = c.sampleRate;
        // The byte rate carries the bit rate of the capability, and it is what SetFormat later
        // compares to tell entries with the same sample rate and channels apart.
        mp3.wfx.nAvgBytesPerSec = c.bytesPerSecond;
        mp3.wfx.nBlockAlign = 1;
        // Counts the 12 bytes that follow the WAVEFORMATEX part in the larger MP3 structure.
        mp3.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
        mp3.wID = MPEGLAYER3_ID_MPEG;
        mp3.nFramesPerBlock = 1;
        CMediaType mt;
        mt.SetType(&MEDIATYPE_Audio);
        mt.SetSubtype(&kSubtypeMp3);
        mt.SetFormatType(&FORMAT_WaveFormatEx);
        mt.SetSampleSize(1);
        if (!mt.SetFormat(reinterpret_cast<const BYTE *>(&mp3), sizeof(mp3)))
            return nullptr;
        // Makes a deep copy, so the result outlives the local mt. The caller frees it with
        // DeleteMediaType.
        return CreateMediaType(&mt);
    }

    // Snapshot of the table taken when the pin is made. It has at least one entry, so index 0 is
    // valid from the start.
    std::vector<KvTestAudioCap> m_caps;
    // Index into m_caps of the format in force; Choose moves it only after the encoder has
    // accepted the bit rate.
    size_t m_current = 0;

private:
    // Not reference counted: the filter owns this pin, and a reference back to it would keep both
    // alive for good.
    CTestAudioCompressor *m_pCompressor;
};

// The MP3 encoder with its output pin replaced by one that has a capability table. The pin holds
// the table and the current index, while this class turns an index into an encoder bit rate
// through Choose.
class CTestAudioCompressor : public CMp3Encoder {
public:
    static CUnknown *WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT *phr)
    {
        // Constructors cannot return a result, so they report failure through hr. A filter that
        // was allocated but failed to initialise is deleted here, and the caller gets null and the
        // error.
        HRESULT hr = S_OK;
        CTestAudioCompressor *p = new (std::nothrow) CTestAudioCompressor(pUnk, &hr);
        if (!p) {
            if (phr)
                *phr = E_OUTOFMEMORY;
            return nullptr;
        }
        if (FAILED(hr)) {
            delete p;
            if (phr)
                *phr = hr;
            return nullptr;
        }
        return p;
    }

    // Installed compressors are not configured through the MP3 encoder's interface.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override
    {
        if (riid == IID_ILameEncoderConfig) {
            if (ppv)
                *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return CMp3Encoder::NonDelegatingQueryInterface(riid, ppv);
    }

    // Turns the entry's byte rate into kbit/s for the encoder: 12000 * 8 / 1000 = 96. The index
    // must be within m_caps; the constructor passes 0 and SetFormat a loop index. If SetBitrate
    // refuses, m_current keeps its old value, so GetFormat goes on reporting the earlier choice.
    HRESULT Choose(size_t index)
    {
        CTestAudioOutputPin *pin = static_cast<CTestAudioOutputPin *>(m_pOutput);
        HRESULT hr = SetBitrate(pin->m_caps[index].bytesPerSecond * 8 / 1000);
        if (SUCCEEDED(hr))
            pin->m_current = index;
        return hr;
    }

private:
    CTestAudioCompressor(LPUNKNOWN pUnk, HRESULT *phr) : CMp3Encoder(pUnk, phr, CLSID_KvTestAudioCompressor)
    {
        // The pin must exist before Choose, which reads its table. The cast in Choose also relies
        // on m_pOutput holding this pin type. Passing an unfinished filter is possible because
        // this pin's own constructor only stores the pointer.
        m_pOutput = new (std::nothrow) CTestAudioOutputPin(this, phr);
        if (!m_pOutput && phr)
            *phr = E_OUTOFMEMORY;
        else if (m_pOutput)
            Choose(0);
    }
};

CTestAudioOutputPin::CTestAudioOutputPin(CTestAudioCompressor *pFilter, HRESULT *phr)
    : CTransformOutputPin(NAME("Test audio compressor output"), pFilter, phr, L"XForm Out"),
      m_caps(CurrentCaps()),
      m_pCompressor(pFilter)
{
}

// Reports the chosen capability, not a connection's type, so it also works before the pin is
// connected. The caller frees the result.
STDMETHODIMP CTestAudioOutputPin::GetFormat(AM_MEDIA_TYPE **ppmt)
{
    if (!ppmt)
        return E_POINTER;
    *ppmt = TypeOf(m_caps[m_current]);
    return *ppmt ? S_OK : E_OUTOFMEMORY;
}

// Does not store the caller's type; it looks for a capability with the same tag, sample rate,
// channels and byte rate and chooses that. With the default table, 44100 Hz stereo at 12000
// bytes/s matches index 1 and sets 96 kbit/s. The first of duplicate entries wins, and a type
// outside the table is refused with the current choice unchanged.
STDMETHODIMP CTestAudioOutputPin::SetFormat(AM_MEDIA_TYPE *pmt)
{
    if (!pmt)
        return E_POINTER;
    // Only WAVEFORMATEX fields are compared, so a block without the MP3 extension is long enough.
    if (pmt->formattype != FORMAT_WaveFormatEx || pmt->cbFormat < sizeof(WAVEFORMATEX))
        return VFW_E_INVALIDMEDIATYPE;
    const WAVEFORMATEX *wf = reinterpret_cast<const WAVEFORMATEX *>(pmt->pbFormat);
    for (size_t i = 0; i < m_caps.size(); ++i) {
        const KvTestAudioCap &c = m_caps[i];
        if (wf->wFormatTag == WAVE_FORMAT_MPEGLAYER3 && wf->nSamplesPerSec == c.sampleRate &&
            wf->nChannels == c.channels && wf->nAvgBytesPerSec == c.bytesPerSecond)
            return m_pCompressor->Choose(i);
    }
    return VFW_E_INVALIDMEDIATYPE;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI KvSetTestAudioCaps(const KvTestAudioCap *caps, int count)
{
    if (count < 0 || count > 32 || (count > 0 && !caps))
        return E_INVALIDARG;
    // Every entry is checked before the table is touched, so a bad one leaves the previous table
    // whole.
    for (int i = 0; i < count; ++i)
        if (!Mp3SampleRateSupported(caps[i].sampleRate) || caps[i].channels < 1 || caps[i].channels > 2 ||
            caps[i].bytesPerSecond == 0)
            return E_INVALIDARG;
    CAutoLock lock(&g_csCaps);
    // With null and 0 this assigns an empty range, which CurrentCaps reads as the default. Filters
    // that already exist keep their copies.
    g_caps.assign(caps, caps + count);
    return S_OK;
}

// No setup records: the module registers its classes itself, in the compressor categories.
CFactoryTemplate g_Templates[] = {
    {L"Test video compressor", &CLSID_KvTestVideoCompressor, CTestVideoCompressor::CreateInstance, nullptr, nullptr},
    {L"Test audio compressor", &CLSID_KvTestAudioCompressor, CTestAudioCompressor::CreateInstance, nullptr, nullptr},
};
// The DirectShow base classes find g_Templates and g_cTemplates by these names, so both must stay
// outside the unnamed namespace.
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

namespace {

// One category registration. Removal passes the same class id, category and instance as
// registration, so both directions must read them from the same entry.
struct CategoryEntry {
    const CLSID *clsid;
    const CLSID *category;
    const WCHAR *instance;
    const WCHAR *name;
};

const CategoryEntry kEntries[] = {
    {&CLSID_KvTestVideoCompressor, &CLSID_VideoCompressorCategory, KV_TEST_VIDEO_COMPRESSOR_INSTANCE,
     L"Kinovar test xvid compressor"},
    {&CLSID_KvTestAudioCompressor, &CLSID_AudioCompressorCategory, KV_TEST_AUDIO_COMPRESSOR_INSTANCE,
     L"Kinovar test MPEG Layer-3 compressor"},
};

// Adds or removes the category entries through the filter mapper. The calling thread must have COM
// initialised.
HRESULT RegisterCategories(BOOL bRegister)
{
    IFilterMapper2 *mapper = nullptr;
    HRESULT hr = KV_STEP(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                           reinterpret_cast<void **>(&mapper)));
    if (FAILED(hr))
        return hr;
    for (const CategoryEntry &e : kEntries) {
        if (bRegister) {
            REGFILTER2 rf = {};
            rf.dwVersion = 1;
            // This merit keeps automatic graph building from picking the test filters, while
            // category enumeration still lists them.
            rf.dwMerit = MERIT_DO_NOT_USE;
            rf.cPins = 0;
            hr = KV_STEP(mapper->RegisterFilter(*e.clsid, e.name, nullptr, e.category, e.instance, &rf));
        } else {
            hr = mapper->UnregisterFilter(e.category, e.instance, *e.clsid);
            // An entry that is already absent counts as removed, so unregistering twice succeeds.
            if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
                KV_STEP(hr);
            else
                hr = S_OK;
        }
        if (FAILED(hr))
            break;
    }
    mapper->Release();
    return hr;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID pv) { return DllEntryPoint(h, reason, pv); }

STDAPI DllRegisterServer()
{
    // The class ids are registered first, because a category entry is only usable when COM can
    // create the class it names.
    HRESULT hr = AMovieDllRegisterServer2(TRUE);
    if (SUCCEEDED(hr))
        hr = RegisterCategories(TRUE);
    return hr;
}

STDAPI DllUnregisterServer()
{
    // Undoes registration in reverse order. The server entries are removed even when the category
    // step fails, and the first error is the one returned.
    HRESULT hr = RegisterCategories(FALSE);
    HRESULT hrServer = AMovieDllRegisterServer2(FALSE);
    return FAILED(hr) ? hr : hrServer;
}
