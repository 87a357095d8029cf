// Sonquill.ax as registered by the prefix fixture: class keys, the filter's entry in the
// legacy filter category, creation through COM and the filter's interfaces and pins.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <ocidl.h>

#include "tests/filters/audio/SonquillTestKit.h"
#include "tests/platform/dshow/RegistryKit.h"

using namespace sqtest;
using namespace kvtest;

namespace {

// Tests the registered module from the outside, in two steps: registry entries are read as a
// client would find them, then the filter is created through COM and asked for its interfaces,
// pins and initial settings. No graph is built and no pin is connected, so the values seen are
// those of an untouched filter. The fixture only enters and leaves the apartment; the COM pointers
// are locals of the test bodies and are therefore released before TearDown calls CoUninitialize.
class SonquillModule : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

}  // namespace

TEST_F(SonquillModule, RegistersBothClassesAndTheFilter)
{
    const std::wstring filterKey = L"CLSID\\" + GuidText(CLSID_Sonquill);
    const std::wstring pageKey = L"CLSID\\" + GuidText(CLSID_SonquillPage);
    std::wstring text;
    ASSERT_TRUE(ReadString(filterKey, nullptr, &text));
    EXPECT_EQ(L"Sonquill", text);
    ASSERT_TRUE(ReadString(pageKey, nullptr, &text));
    EXPECT_EQ(L"Sonquill", text);
    // Both classes have to name the same module and threading model. The path is searched for the
    // file name only, because its directory depends on where the module was registered.
    for (const std::wstring &key : {filterKey, pageKey}) {
        ASSERT_TRUE(ReadString(key + L"\\InprocServer32", L"ThreadingModel", &text));
        EXPECT_EQ(L"Both", text);
        ASSERT_TRUE(ReadString(key + L"\\InprocServer32", nullptr, &text));
        EXPECT_NE(std::wstring::npos, text.find(L"Sonquill.ax"));
    }

    const std::wstring category = L"CLSID\\" + GuidText(CLSID_LegacyAmFilterCategory) + L"\\Instance\\";
    ASSERT_TRUE(ReadString(category + GuidText(CLSID_Sonquill), L"FriendlyName", &text));
    EXPECT_EQ(L"Sonquill (C)", text);
    // FilterData is a packed binary value. The merit is read at byte 4 and the pin count at byte
    // 8, by memcpy because a byte array promises no DWORD alignment.
    BYTE data[512];
    DWORD cb = sizeof(data);
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CLASSES_ROOT, (category + GuidText(CLSID_Sonquill)).c_str(),
                                          L"FilterData", RRF_RT_REG_BINARY, nullptr, data, &cb));
    DWORD merit = 0, pins = 0;
    memcpy(&merit, data + 4, 4);
    memcpy(&pins, data + 8, 4);
    EXPECT_EQ(0x200000u, merit);
    EXPECT_EQ(2u, pins);
    // The property page is a COM class but no filter, so it must have no entry in the filter
    // category.
    EXPECT_FALSE(ReadString(category + GuidText(CLSID_SonquillPage), L"FriendlyName", &text));
}

TEST_F(SonquillModule, CreatesTheFilterWithItsInterfacesAndPins)
{
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CreateSonquill(filter.GetAddressOf()));
    CLSID clsid = {};
    EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_TRUE(clsid == CLSID_Sonquill);

    ComPtr<ISonquillConfig> config;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_ISonquillConfig, reinterpret_cast<void **>(config.GetAddressOf())));
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(S_OK, filter.As(&pages));
    CAUUID ids = {};
    ASSERT_EQ(S_OK, pages->GetPages(&ids));
    ASSERT_EQ(1u, ids.cElems);
    EXPECT_TRUE(ids.pElems[0] == CLSID_SonquillPage);
    // GetPages allocates the array with the COM task allocator and the caller owns it.
    CoTaskMemFree(ids.pElems);
    EXPECT_EQ(E_POINTER, pages->GetPages(nullptr));

    // Pins "SQ_in" and "SQ_out", in that order.
    ComPtr<IEnumPins> pinsEnum;
    ASSERT_EQ(S_OK, filter->EnumPins(pinsEnum.GetAddressOf()));
    const wchar_t *names[] = {L"SQ_in", L"SQ_out"};
    const PIN_DIRECTION dirs[] = {PINDIR_INPUT, PINDIR_OUTPUT};
    for (int i = 0; i < 2; ++i) {
        ComPtr<IPin> pin;
        ASSERT_EQ(S_OK, pinsEnum->Next(1, pin.GetAddressOf(), nullptr));
        PIN_INFO info = {};
        ASSERT_EQ(S_OK, pin->QueryPinInfo(&info));
        EXPECT_STREQ(names[i], info.achName);
        EXPECT_EQ(dirs[i], info.dir);
        // QueryPinInfo returns the filter with a reference added; without this Release the filter
        // would outlive the test.
        if (info.pFilter)
            info.pFilter->Release();
    }
    ComPtr<IPin> none;
    // S_FALSE on a third request proves that the enumeration ends after two pins.
    EXPECT_EQ(S_FALSE, pinsEnum->Next(1, none.GetAddressOf(), nullptr));
}

TEST_F(SonquillModule, FreshFilterConfiguration)
{
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CreateSonquill(filter.GetAddressOf()));
    ComPtr<ISonquillConfig> config;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_ISonquillConfig, reinterpret_cast<void **>(config.GetAddressOf())));
    // Starting from -1 shows that the zeros are really written by the getters.
    LONG rate = -1, channels = -1, bits = -1, mode = -1;
    EXPECT_EQ(S_OK, config->GetOutputFormat(&rate, &channels, &bits));
    EXPECT_EQ(0, rate);
    EXPECT_EQ(0, channels);
    EXPECT_EQ(0, bits);
    EXPECT_EQ(S_OK, config->GetChannelMode(&mode));
    EXPECT_EQ(0, mode);
    WAVEFORMATEX wfx;
    // The non-zero fill makes the comparison with a zeroed structure prove that every byte was
    // written, although S_OK is returned with no input connected.
    memset(&wfx, 0x5a, sizeof(wfx));
    EXPECT_EQ(S_OK, config->GetInputFormat(&wfx));
    const WAVEFORMATEX zero = {};
    EXPECT_EQ(0, memcmp(&zero, &wfx, sizeof(wfx)));
    // Before any sample has arrived the call fails and leaves the caller's variable as it was,
    // hence the recognisable 123.
    REFERENCE_TIME t = 123;
    EXPECT_EQ(E_FAIL, config->GetFirstSampleTime(&t));
    EXPECT_EQ(123, t);
    EXPECT_EQ(E_POINTER, config->GetFirstSampleTime(nullptr));
    EXPECT_EQ(E_POINTER, config->GetOutputFormat(nullptr, &channels, &bits));
    EXPECT_EQ(E_POINTER, config->GetInputFormat(nullptr));
    EXPECT_EQ(S_OK, config->EnableDelivery(FALSE));
    // A start of 3 s behind a stop of 2 s is accepted: the setter does not check the order of its
    // arguments.
    EXPECT_EQ(S_OK, config->SetRange(30000000, 20000000));
}
