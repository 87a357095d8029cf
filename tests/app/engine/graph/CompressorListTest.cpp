// Compressor category lists over Wine's system device enumerator, which offers three video
// compressors and no audio compressor.
#include <gtest/gtest.h>

#include <string>

#include "app/engine/graph/FilterCategoryList.h"
#include "app/engine/analysis/VideoCnvInfo.h"
#include "tests/app/engine/ComApartment.h"

namespace {

// Gives the moniker's display name in the ANSI code page, or an empty string when it has none. COM
// allocates the wide string, so it is freed with CoTaskMemFree once it has been converted. The
// last byte of the zeroed buffer is kept out of the conversion, so the text stays terminated.
std::string DisplayName(IMoniker* moniker)
{
    LPOLESTR name = nullptr;
    if (FAILED(moniker->GetDisplayName(nullptr, nullptr, &name)) || !name)
        return std::string();
    char text[1024] = {};
    WideCharToMultiByte(CP_ACP, 0, name, -1, text, sizeof text - 1, nullptr, nullptr);
    CoTaskMemFree(name);
    return text;
}

class CompressorList : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no list is built without COM. The
    // apartment is a fixture member and therefore outlives the lists and references local to a
    // test.
    void SetUp() override { ASSERT_TRUE(m_com.Ok()); }
    kvtest::CComApartment m_com;
};

TEST_F(CompressorList, VideoCategoryListsWhatThePlatformOffers)
{
    CFilterCategoryList list(CLSID_VideoCompressorCategory);
    ASSERT_EQ(3, list.GetCount());
    EXPECT_EQ("Cinepak Video codec", list.GetFriendlyName(0));
    EXPECT_EQ("Wine MS-RLE video codec", list.GetFriendlyName(1));
    EXPECT_EQ("Wine Video 1 video codec", list.GetFriendlyName(2));
    // Indexes past either end give an empty name or a null moniker, so callers may ask without
    // checking the count first.
    EXPECT_EQ("", list.GetFriendlyName(3));
    EXPECT_EQ("", list.GetFriendlyName(-1));
    EXPECT_FALSE(list.GetMoniker(3));
    // Filling the list does not choose an entry; there is no filter until a selection succeeds.
    EXPECT_FALSE(list.GetFilter());

    // Enumerating again gives the same entries, not twice as many.
    list.Enumerate();
    EXPECT_EQ(3, list.GetCount());
}

TEST_F(CompressorList, SelectionByNameIsCaseSensitiveAndKeepsTheEarlierChoice)
{
    CFilterCategoryList list(CLSID_VideoCompressorCategory);
    ASSERT_EQ(3, list.GetCount());
    // The display name is read from the entry itself, so the test does not depend on its full
    // wording, just on the part "mrle".
    const std::string display = DisplayName(list.GetMoniker(1));
    ASSERT_NE(std::string::npos, display.find("mrle")) << display;

    // With true the whole display name has to match, so a fragment fails; with false a fragment is
    // enough. Letter case counts in the second form too, as MRLE shows below.
    EXPECT_FALSE(list.SelectByName("mrle", true));
    EXPECT_FALSE(list.GetFilter());
    EXPECT_TRUE(list.SelectByName("mrle", false));
    // This reference keeps the first filter alive for the later pointer comparisons. Were it
    // freed, a new filter could be given the same address and the comparison would prove nothing.
    CComRef<IBaseFilter> chosen = list.GetFilter();
    ASSERT_TRUE(chosen);

    EXPECT_FALSE(list.SelectByName("MRLE", false));
    EXPECT_FALSE(list.SelectByName("xvid", false));
    EXPECT_EQ(chosen.Get(), list.GetFilter().Get());

    EXPECT_TRUE(list.SelectByName(display.c_str(), true));
    EXPECT_TRUE(list.GetFilter());
    // A successful selection makes a new filter, even when it names the entry already chosen.
    EXPECT_NE(chosen.Get(), list.GetFilter().Get());
}

TEST_F(CompressorList, SelectOutsideTheListChangesNothing)
{
    CFilterCategoryList list(CLSID_VideoCompressorCategory);
    ASSERT_TRUE(list.Select(2));
    CComRef<IBaseFilter> chosen = list.GetFilter();
    ASSERT_TRUE(chosen);
    // Valid indexes are 0 to 2, so -1 and 3 lie just outside. The refused calls must leave the
    // filter of entry 2 in place.
    for (int index : {-1, 3, 1023, 1024})
        EXPECT_FALSE(list.Select(index)) << index;
    EXPECT_EQ(chosen.Get(), list.GetFilter().Get());
}

TEST_F(CompressorList, OptionChoosesOnlyAnInstalledEntry)
{
    CFilterCategoryList list(CLSID_VideoCompressorCategory);
    ASSERT_EQ(3, list.GetCount());
    // A preselection by name must not stand in for the option's choice.
    ASSERT_TRUE(list.SelectByName("cvid", false));
    // Options count from 1, so with three entries 0 and 4 are the nearest values outside the
    // range.
    EXPECT_FALSE(list.SelectByOption(0));
    EXPECT_FALSE(list.SelectByOption(4));
    EXPECT_FALSE(list.SelectByOption(1024));

    CComRef<IBaseFilter> second = list.SelectByOption(2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second.Get(), list.GetFilter().Get());
    CLSID clsid = {};
    // Two bindings of one moniker give different objects, so the class ids are compared and not
    // the pointers. Option 2 has to match index 1.
    ASSERT_EQ(S_OK, second->GetClassID(&clsid));
    CComRef<IBaseFilter> direct;
    ASSERT_EQ(S_OK, list.GetMoniker(1)->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&direct)));
    CLSID expected = {};
    ASSERT_EQ(S_OK, direct->GetClassID(&expected));
    EXPECT_TRUE(IsEqualGUID(expected, clsid));
}

TEST_F(CompressorList, AudioCategoryIsEmptyHere)
{
    CFilterCategoryList list(CLSID_AudioCompressorCategory);
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ("", list.GetFriendlyName(0));
    EXPECT_FALSE(list.SelectByName("MPEG Layer-3", false));
    // An empty name must not count as a match when there is no entry it could belong to.
    EXPECT_FALSE(list.SelectByName("", false));
    EXPECT_FALSE(list.Select(0));
    EXPECT_FALSE(list.SelectByOption(1));
    EXPECT_FALSE(list.GetFilter());
}

TEST_F(CompressorList, ConversionInfoStartsWithDefaultsAndBothLists)
{
    CVideoCnvInfo info;
    EXPECT_TRUE(info.m_dstFile.empty());
    EXPECT_TRUE(info.m_srcFile.empty());
    EXPECT_EQ(nullptr, info.m_hPreviewWnd);
    EXPECT_TRUE(IsRectEmpty(&info.m_rcPreview));
    EXPECT_EQ(6, info.Params().fileType);
    EXPECT_EQ(360000u, info.Params().duration);
    EXPECT_EQ(0, info.m_mediaInfo.width);
    EXPECT_EQ(0, info.m_mediaInfo.duration);
    // Both lists exist even when their category is empty, so the count tells whether there is a
    // choice, not the pointer. They are asserted first because the lines below go through them.
    ASSERT_TRUE(info.m_pVideoCompressors);
    ASSERT_TRUE(info.m_pAudioCompressors);
    EXPECT_EQ(3, info.m_pVideoCompressors->GetCount());
    EXPECT_EQ(0, info.m_pAudioCompressors->GetCount());
    EXPECT_TRUE(IsEqualGUID(CLSID_VideoCompressorCategory, info.m_pVideoCompressors->GetCategory()));
}

}  // namespace
