/*
 * Lists the capture devices and turns each moniker into a record that owns what is made from it.
 * Refresh rebuilds both lists, and no filter is created until CreateFilter binds the moniker. That
 * call has to come before the others: CreateDeviceCrossbar and CreateAudioMixer give null without
 * the bound filter, and the interface look-ups also need the builder from SetCaptureBuilder.
 * Crossbars and mixers are handed out as plain pointers, which end with the next such call or with
 * the record.
 */
#include "app/engine/capture/DeviceList.h"

#include <cstring>

#include "app/services/LogFile.h"
#include "base/log/StepLog.h"

namespace {

// Cuts by bytes and always terminates: of a 300-byte name 255 bytes are kept and the zero goes to
// index 255, the last of the array. A null name gives an empty one.
void CopyName(char (&to)[kDeviceNameChars + 1], const char* name)
{
    const size_t length = name ? std::strlen(name) : 0;
    const size_t kept = length < size_t(kDeviceNameChars) ? length : size_t(kDeviceNameChars);
    if (kept)
        std::memcpy(to, name, kept);
    to[kept] = '\0';
}

// The filter argument is the record's own member and serves as the cache. A failed bind leaves it
// null, so the next call tries again, while a success is returned from then on without binding.
CComRef<IBaseFilter> BindFilter(IMoniker* moniker, CComRef<IBaseFilter>& filter)
{
    if (!filter && moniker) {
        CComRef<IBindCtx> context;
        if (SUCCEEDED(CreateBindCtx(0, &context)))
            moniker->BindToObject(context, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    }
    return filter;
}

// The device's "FriendlyName" as ANSI text cut to the record's length; false when the
// property bag or the value cannot be read.
bool ReadFriendlyName(IMoniker* moniker, char (&name)[kDeviceNameChars + 1])
{
    CComRef<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))) || !bag)
        return false;
    VARIANT value;
    VariantInit(&value);
    // The type set beforehand asks the property bag for a string; the check after Read still
    // guards against another type.
    value.vt = VT_BSTR;
    const HRESULT hr = bag->Read(L"FriendlyName", &value, nullptr);
    bool ok = false;
    if (hr == S_OK && value.vt == VT_BSTR) {
        // No more characters are converted than the record keeps; a double-byte text may
        // still give more bytes, which the copy cuts.
        const int length = value.bstrVal ? static_cast<int>(SysStringLen(value.bstrVal)) : 0;
        // At two bytes a character, 255 characters need 510 bytes, which fit the 511 offered. A
        // conversion with an explicit length writes no terminator, so the zero fill supplies it.
        char text[2 * kDeviceNameChars + 2] = {};
        if (length > 0)
            WideCharToMultiByte(CP_ACP, 0, value.bstrVal, length < kDeviceNameChars ? length : kDeviceNameChars, text,
                                sizeof text - 1, nullptr, nullptr);
        CopyName(name, text);
        ok = true;
    }
    // Frees the string the bag allocated, so it must follow the conversion that reads it.
    VariantClear(&value);
    return ok;
}

} // namespace

CVideoDevice::CVideoDevice(IMoniker* moniker, const char* name) : m_pMoniker(moniker), m_pinCategory(PIN_CATEGORY_CAPTURE)
{
    CopyName(m_szName, name);
}

CVideoDevice::~CVideoDevice() = default;

CComRef<IBaseFilter> CVideoDevice::CreateFilter()
{
    return BindFilter(m_pMoniker, m_pFilter);
}

// Looks on the capture pin for interleaved media first, the type used by DV devices, and then for
// plain video. A success code with a null object still counts as absent.
bool CVideoDevice::FindInterface(REFIID iid, void** object)
{
    if (!m_pBuilder)
        return false;
    HRESULT hr = m_pBuilder->FindInterface(&m_pinCategory, &MEDIATYPE_Interleaved, m_pFilter, iid, object);
    if (FAILED(hr))
        hr = m_pBuilder->FindInterface(&m_pinCategory, &MEDIATYPE_Video, m_pFilter, iid, object);
    return SUCCEEDED(hr) && *object;
}

bool CVideoDevice::GetCaptureStreamConfig(CComRef<IAMStreamConfig>& config)
{
    return FindInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config));
}

bool CVideoDevice::GetTVTuner(CComRef<IAMTVTuner>& tuner)
{
    return FindInterface(IID_IAMTVTuner, reinterpret_cast<void**>(&tuner));
}

// The old crossbar goes first, so a pointer from an earlier call is dead even when this one
// returns null. The first input pin whose category is analog video is taken. The result may be a
// crossbar without routes, when nothing that can be routed is connected to that pin.
CCrossbar* CVideoDevice::CreateDeviceCrossbar()
{
    m_pCrossbar.reset();
    CComRef<IEnumPins> pins;
    if (!m_pFilter || FAILED(m_pFilter->EnumPins(&pins)) || !pins)
        return nullptr;
    for (;;) {
        CComRef<IPin> pin;
        if (pins->Next(1, &pin, nullptr) != S_OK || !pin)
            break;
        PIN_INFO info = {};
        if (FAILED(pin->QueryPinInfo(&info)))
            continue;
        // Only the direction is needed, but QueryPinInfo returns a counted filter pointer that
        // would leak if it were not released.
        if (info.pFilter)
            info.pFilter->Release();
        CComRef<IKsPropertySet> properties;
        if (info.dir != PINDIR_INPUT ||
            FAILED(pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&properties))) || !properties)
            continue;
        GUID category = GUID_NULL;
        DWORD returned = 0;
        if (properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category,
                            &returned) == S_OK &&
            category == PIN_CATEGORY_ANALOGVIDEOIN) {
            m_pCrossbar.reset(new CCrossbar(pin, false, false));
            break;
        }
    }
    return m_pCrossbar.get();
}

CAudioDevice::CAudioDevice(IMoniker* moniker, const char* name) : m_pMoniker(moniker)
{
    CopyName(m_szName, name);
}

CAudioDevice::~CAudioDevice() = default;

CComRef<IBaseFilter> CAudioDevice::CreateFilter()
{
    return BindFilter(m_pMoniker, m_pFilter);
}

// As with the crossbar, an earlier mixer pointer is dead after this call, whatever it returns.
CAudioMixer* CAudioDevice::CreateAudioMixer()
{
    m_pMixer.reset();
    if (m_pFilter)
        m_pMixer.reset(new CAudioMixer(m_pFilter));
    return m_pMixer.get();
}

CDeviceList* CDeviceList::GetInstance()
{
    // Made on first use and never freed: records hold COM objects that must not be
    // released after COM has gone at exit.
    static CDeviceList* const s_list = new CDeviceList();
    return s_list;
}

HRESULT CDeviceList::Refresh()
{
    // Enumerate only appends, so without this the devices would be listed twice.
    Clear();
    HRESULT hr = Enumerate(false);
    if (SUCCEEDED(hr))
        hr = Enumerate(true);
    return hr;
}

// Deletes the records and with them their crossbars and mixers. A filter obtained from
// CreateFilter lives on while its holder keeps the reference.
void CDeviceList::Clear()
{
    m_videoDevices.clear();
    m_audioDevices.clear();
}

HRESULT CDeviceList::Enumerate(bool audio)
{
    CComRef<ICreateDevEnum> devEnum;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                  reinterpret_cast<void**>(&devEnum));
    // A success without an object is turned into a failure, so the one branch below covers both.
    if (SUCCEEDED(hr) && !devEnum)
        hr = E_NOINTERFACE;
    if (FAILED(hr)) {
        KV_PROGRESS("Create [System Device Enumerator] failed! 0x%08X",
                  static_cast<unsigned>(hr));
        return hr;
    }
    CComRef<IEnumMoniker> monikers;
    // An empty category answers S_FALSE with a null enumerator, which is a success code; hence the
    // comparison with S_OK.
    if (devEnum->CreateClassEnumerator(audio ? CLSID_AudioInputDeviceCategory : CLSID_VideoInputDeviceCategory,
                                       &monikers, 0) != S_OK ||
        !monikers)
        return S_OK;
    monikers->Reset();
    for (;;) {
        CComRef<IMoniker> moniker;
        if (monikers->Next(1, &moniker, nullptr) != S_OK || !moniker)
            break;
        char name[kDeviceNameChars + 1];
        // Skipped devices take no index: if the second of three has no readable name, the third is
        // found at index 1.
        if (!ReadFriendlyName(moniker, name))
            continue;
        if (audio)
            m_audioDevices.emplace_back(new CAudioDevice(moniker, name));
        else
            m_videoDevices.emplace_back(new CVideoDevice(moniker, name));
    }
    return S_OK;
}

CVideoDevice* CDeviceList::GetVideoDevice(int index) const
{
    return static_cast<unsigned>(index) < m_videoDevices.size() ? m_videoDevices[index].get() : nullptr;
}

CAudioDevice* CDeviceList::GetAudioDevice(int index) const
{
    return static_cast<unsigned>(index) < m_audioDevices.size() ? m_audioDevices[index].get() : nullptr;
}
