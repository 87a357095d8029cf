// Vistrel.ax through the system's regsvr32 under Wine: registration writes the class and
// filter keys, every registered class is created through COM, /u removes them again.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <ocidl.h>
#include <wrl/client.h>

#include <string>

#include "filters/include/IIPPVideoResizeConfig.h"
#include "filters/include/VistrelIds.h"
#include "tests/platform/dshow/RegistryKit.h"

using Microsoft::WRL::ComPtr;
using namespace kvtest;

namespace {

std::wstring ModulePath()
{
    return FileBesideProgram(L"Vistrel.ax");
}

const std::wstring kResizerKey = L"CLSID\\" + GuidText(CLSID_IPPVideoResize);
// The resizer's own class id is appended to this prefix to reach its entry in the category.
const std::wstring kInstancePrefix = L"CLSID\\" + GuidText(CLSID_LegacyAmFilterCategory) + L"\\Instance\\";

class Registration : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    // Also runs when an assertion ends the test early, so registration is restored wherever the
    // test stopped.
    void TearDown() override
    {
        // Other programs of the suite create the resizer through COM: leave it registered.
        RunRegsvr32(L"/s \"" + ModulePath() + L"\"");
        CoUninitialize();
    }
};

// The steps build on each other: register, read the keys, find the filter through the mapper,
// create both classes, unregister, then see that keys and class are gone.
TEST_F(Registration, Regsvr32RegistersCreatesAndRemoves)
{
    const std::wstring module = ModulePath();
    ASSERT_EQ(0u, RunRegsvr32(L"/s \"" + module + L"\""));

    std::wstring text;
    // A null value name reads the key's default value.
    ASSERT_TRUE(ReadString(kResizerKey, nullptr, &text));
    EXPECT_EQ(L"IPPVideoResize", text);
    ASSERT_TRUE(ReadString(kResizerKey + L"\\InprocServer32", nullptr, &text));
    // Windows paths ignore case, so the comparison does too.
    EXPECT_EQ(0, lstrcmpiW(module.c_str(), text.c_str())) << "registered path differs";
    ASSERT_TRUE(ReadString(kResizerKey + L"\\InprocServer32", L"ThreadingModel", &text));
    EXPECT_EQ(L"Both", text);

    // The filter in the legacy category: its name, merit 0x200000 and two pins.
    const std::wstring instance = kInstancePrefix + GuidText(CLSID_IPPVideoResize);
    ASSERT_TRUE(ReadString(instance, L"FriendlyName", &text));
    EXPECT_EQ(L"IPP Video Resizer (C)", text);
    BYTE data[1024];
    DWORD cb = sizeof(data);
    ASSERT_EQ(ERROR_SUCCESS,
              RegGetValueW(HKEY_CLASSES_ROOT, instance.c_str(), L"FilterData", RRF_RT_REG_BINARY, nullptr, data, &cb));
    // The two values read below lie at bytes 4 and 8 with 4 bytes each, so 12 bytes must be there.
    // memcpy is used because a byte array promises no alignment for a DWORD.
    ASSERT_GE(cb, 12u);
    DWORD merit, pins;
    memcpy(&merit, data + 4, 4);
    memcpy(&pins, data + 8, 4);
    EXPECT_EQ(0x200000u, merit);
    EXPECT_EQ(2u, pins);

    // The filter mapper finds it by its media types and merit.
    ComPtr<IFilterMapper2> mapper;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                     reinterpret_cast<void **>(mapper.GetAddressOf())));
    // One pair of major type and subtype, which is why the call below counts 1 and not 2.
    GUID types[2] = {MEDIATYPE_Video, MEDIASUBTYPE_RGB24};
    ComPtr<IEnumMoniker> found;
    // MERIT_DO_NOT_USE is 0x200000, the very merit checked above. It is the lowest merit the
    // search accepts, so the filter is still listed, while a higher minimum would leave it out. An
    // input and an output pin are both required to take RGB24 video.
    ASSERT_EQ(S_OK, mapper->EnumMatchingFilters(found.GetAddressOf(), 0, FALSE, MERIT_DO_NOT_USE, TRUE, 1, types,
                                                nullptr, nullptr, FALSE, TRUE, 1, types, nullptr, nullptr));
    bool listed = false;
    ComPtr<IMoniker> moniker;
    // Stops at the first match. Entries whose property bag does not open, or whose CLSID is not a
    // string, are passed over, because other filters on the system are listed as well.
    while (!listed && found->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void **>(bag.GetAddressOf()))))
            continue;
        VARIANT v;
        VariantInit(&v);
        if (SUCCEEDED(bag->Read(L"CLSID", &v, nullptr)) && v.vt == VT_BSTR) {
            CLSID clsid;
            listed = SUCCEEDED(CLSIDFromString(v.bstrVal, &clsid)) && clsid == CLSID_IPPVideoResize;
        }
        // Frees the string of this round, whether or not it matched.
        VariantClear(&v);
    }
    EXPECT_TRUE(listed);

    // The resizer and its property page are created.
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_IPPVideoResize, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void **>(filter.GetAddressOf())));
    // The configuration interface is asked for on the filter itself, so it must come from the same
    // object.
    ComPtr<IIPPVideoResizeConfig> config;
    EXPECT_EQ(S_OK, filter.As(&config));
    config.Reset();
    filter.Reset();
    const std::wstring pageKey = L"CLSID\\" + GuidText(CLSID_IPPVideoResizePage);
    ASSERT_TRUE(ReadString(pageKey, nullptr, &text));
    EXPECT_EQ(L"IPPVideoResize page", text);
    ComPtr<IPropertyPage> page;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_IPPVideoResizePage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                     reinterpret_cast<void **>(page.GetAddressOf())));
    page.Reset();

    ASSERT_EQ(0u, RunRegsvr32(L"/u /s \"" + module + L"\""));
    EXPECT_FALSE(KeyExists(kResizerKey));
    EXPECT_FALSE(KeyExists(instance));
    EXPECT_FALSE(KeyExists(pageKey));
    ComPtr<IBaseFilter> gone;
    // This process created the class a moment ago, so the failure also shows that a new request is
    // answered from the registry and not from the earlier success.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_IPPVideoResize, nullptr, CLSCTX_INPROC_SERVER,
                                                    IID_IBaseFilter, reinterpret_cast<void **>(gone.GetAddressOf())));
}

}  // namespace
