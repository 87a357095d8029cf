// The device list against the system device enumerator: a prefix without capture hardware,
// then the test devices registered in the input device categories.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include <string>
#include <vector>

#include "app/engine/capture/DeviceList.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/platform/capture/TestCaptureDevices.h"
#include "tests/support/CategoryNames.h"

namespace {

using kvtest::CTestCaptureDevices;
using kvtest::SystemNames;
using kvtest::TestDeviceEntry;

// Converts through the system's ANSI code page, so a wide test name can be compared with the
// narrow names that the list returns.
std::string Ansi(const std::wstring& text)
{
    // Two bytes for each wide character plus one for the terminator: the 300-character name gets a
    // 601-byte buffer.
    std::string out(text.size() * 2 + 1, '\0');
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], int(out.size()), nullptr, nullptr);
    // Because the input length is -1, the returned count includes the terminating zero, so 301
    // becomes a size of 300. A failed conversion returns 0 and gives an empty string.
    out.resize(n > 0 ? size_t(n - 1) : 0);
    return out;
}

// Copies the names into strings, so the result stays usable after a later Refresh. Each index
// below the count must give a device, as the pointer is used without a check.
std::vector<std::string> ListedVideo(const CDeviceList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.GetVideoDeviceCount(); ++i)
        names.push_back(list.GetVideoDevice(i)->GetName());
    return names;
}

std::vector<std::string> ListedAudio(const CDeviceList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.GetAudioDeviceCount(); ++i)
        names.push_back(list.GetAudioDevice(i)->GetName());
    return names;
}

class DeviceListTest : public ::testing::Test {
protected:
    // As a fixture member it is built before the test body runs and outlives the COM references
    // that the body keeps in locals.
    kvtest::CComApartment m_com;
};

TEST_F(DeviceListTest, PrefixWithoutCaptureHardwareListsNoVideoDeviceAndOnlyTheSystemsAudio)
{
    // The same list object serves all the tests in this process, so each test calls Refresh before
    // it looks at the contents.
    CDeviceList* list = CDeviceList::GetInstance();
    ASSERT_EQ(list, CDeviceList::GetInstance());
    EXPECT_EQ(S_OK, list->Refresh());
    EXPECT_EQ(0, list->GetVideoDeviceCount());
    // With a count of 0, index 0 is already one past the end; an index outside the list gives null
    // on either side.
    EXPECT_EQ(nullptr, list->GetVideoDevice(0));
    EXPECT_EQ(nullptr, list->GetVideoDevice(-1));
    // The prefix's null sound device may give Wine's own audio input; nothing else is there.
    EXPECT_EQ(SystemNames(CLSID_AudioInputDeviceCategory), ListedAudio(*list));
    EXPECT_EQ(nullptr, list->GetAudioDevice(list->GetAudioDeviceCount()));
    EXPECT_EQ(nullptr, list->GetAudioDevice(-1));
}

TEST_F(DeviceListTest, ListsInEnumeratorOrderSkipsANamelessEntryAndCutsALongName)
{
    // The prefix has 37 characters, and 37 + 263 = 300, well over the 255 that the list keeps.
    const std::wstring longName = L"Kinovar test camera with a long name " + std::wstring(263, L'x');
    ASSERT_EQ(300u, longName.size());
    // Camera B is registered before camera A, although its id and its name both sort after A's. A
    // list that sorted its entries could thus be told from one that keeps the enumerator's order.
    CTestCaptureDevices devices({
        {false, L"kv-2-camera", L"Kinovar test camera B"},
        {false, L"kv-1-camera", L"Kinovar test camera A"},
        {false, L"kv-3-nameless", L"Kinovar test camera without name", false},
        {false, L"kv-4-long", longName},
        {true, L"kv-microphone", L"Kinovar test microphone"},
    });
    ASSERT_EQ(S_OK, devices.Result());

    CDeviceList* list = CDeviceList::GetInstance();
    ASSERT_EQ(S_OK, list->Refresh());
    // The expected order is read from the enumerator itself, so the test assumes no particular
    // order of registration.
    const std::vector<std::string> system = SystemNames(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(3u, system.size()) << "the nameless entry is not readable";
    const std::vector<std::string> listed = ListedVideo(*list);
    ASSERT_EQ(3, list->GetVideoDeviceCount());
    // The cut at 255 leaves shorter names as they are, so one comparison serves all three entries.
    // The count asserted above keeps listed[i] in range.
    for (size_t i = 0; i < system.size(); ++i)
        EXPECT_EQ(system[i].substr(0, 255), listed[i]) << "position " << i;
    // The long name is cut to its first 255 characters.
    const std::string longAnsi = Ansi(longName);
    // Without this flag the loop would pass unnoticed if no listed name had 255 characters.
    bool sawLong = false;
    for (const std::string& name : listed)
        if (name.size() == 255) {
            EXPECT_EQ(longAnsi.substr(0, 255), name);
            sawLong = true;
        }
    EXPECT_TRUE(sawLong);
    EXPECT_EQ(nullptr, list->GetVideoDevice(3)) << "the entries after the nameless one moved up";
    EXPECT_EQ(SystemNames(CLSID_AudioInputDeviceCategory), ListedAudio(*list));
}

TEST_F(DeviceListTest, AFilterIsBoundOnceAndARefreshMakesNewRecords)
{
    CTestCaptureDevices devices({{false, L"kv-camera", L"Kinovar test camera"}});
    ASSERT_EQ(S_OK, devices.Result());
    CDeviceList* list = CDeviceList::GetInstance();
    ASSERT_EQ(S_OK, list->Refresh());
    ASSERT_EQ(1, list->GetVideoDeviceCount());
    // This pointer belongs to the current list and is not used again after the second Refresh
    // below.
    CVideoDevice* device = list->GetVideoDevice(0);
    EXPECT_STREQ("Kinovar test camera", device->GetName());
    CComRef<IBaseFilter> first = device->CreateFilter();
    CComRef<IBaseFilter> second = device->CreateFilter();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, first->GetClassID(&clsid));
    EXPECT_EQ(CLSID_KvTestVideoCapture, clsid);
    EXPECT_EQ(1u, devices.CallsWith("video.Create").size()) << "one bind, one filter";

    // A new list binds a new filter; the old one lives on through the test's reference.
    ASSERT_EQ(S_OK, list->Refresh());
    // The record is fetched anew from the refreshed list. As first still holds the old filter, its
    // address cannot be reused, and different pointers really mean different filters.
    CComRef<IBaseFilter> third = list->GetVideoDevice(0)->CreateFilter();
    ASSERT_TRUE(third);
    EXPECT_NE(first.Get(), third.Get());
}

}  // namespace
