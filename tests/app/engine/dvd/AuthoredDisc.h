// What an analysis must learn of the disc tests/support/make-dvd-fixture authors: two titles
// of 6 and 4 s with 3 and 2 chapters, English and German audio, PAL pictures; and its page.
#pragma once

#include <gtest/gtest.h>

#include "app/engine/dvd/DvdDiscInfo.h"
#include "tests/app/engine/tasks/TaskTestKit.h"

namespace kvtest {

inline void ExpectAuthoredDisc(const DvdDiscInfo& info)
{
    ASSERT_EQ(2u, info.titles.size());
    const ULONG chapters[] = {3, 2};
    const double seconds[] = {6.0, 4.0};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const DvdTitleInfo& title = info.titles[i];
        EXPECT_EQ(1, title.parsed);
        EXPECT_EQ(chapters[i], title.numChapters);
        EXPECT_NEAR(seconds[i], title.duration / 1e7, 0.1);
        ASSERT_EQ(2u, title.titleAttr.ulNumberOfAudioStreams);
        EXPECT_EQ(0x0409u, title.titleAttr.AudioAttributes[0].Language);
        EXPECT_EQ(0x0407u, title.titleAttr.AudioAttributes[1].Language);
        EXPECT_EQ(720u, title.titleAttr.VideoAttributes.ulSourceResolutionX);
        EXPECT_EQ(576u, title.titleAttr.VideoAttributes.ulSourceResolutionY);
    }
    EXPECT_EQ(2, CountOf(info.titlesPage, ">English - United States</option>"));
    EXPECT_EQ(2, CountOf(info.titlesPage, ">German - Germany</option>"));
    EXPECT_NE(std::string::npos, info.titlesPage.find("<td>00:00:06</td>"));
    EXPECT_NE(std::string::npos, info.titlesPage.find("<td>00:00:04</td>"));
    EXPECT_NE(std::string::npos, info.titlesPage.find("<option value=3>3 </option>"));
}

}  // namespace kvtest
