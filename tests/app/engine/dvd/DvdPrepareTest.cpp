// The DVD manager's graph preparation: Wine's own navigator fails it with its code, the
// scripted (pinless) navigator gets its folder and options, the filters enter the graph in
// order, and a graph in which neither own filter got connected fails before it is saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/engine/dvd/DvdCnvManager.h"
#include "app/services/LogFile.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/app/engine/dvd/ScriptedNavigator.h"
#include "tests/app/engine/tasks/TaskTestKit.h"
#include "tests/support/DvdNavigatorServer.h"

namespace {

using Names = std::vector<std::wstring>;

// Returns the graph's filter names in the order the filters were added, so a test can compare them
// with a plain list. A null graph or a failed enumeration gives an empty list, which then shows up
// as a mismatch in the comparison.
Names FilterNames(IFilterGraph* graph)
{
    Names names;
    CComRef<IEnumFilters> filters;
    if (!graph || FAILED(graph->EnumFilters(&filters)))
        return names;
    for (;;) {
        CComRef<IBaseFilter> filter;
        if (filters->Next(1, &filter, nullptr) != S_OK)
            break;
        // Zeroed first, so that a failed query leaves an empty name and a null pGraph instead of
        // stack garbage.
        FILTER_INFO info = {};
        filter->QueryFilterInfo(&info);
        // QueryFilterInfo hands out a counted reference to the graph. Without this release each
        // listed filter would keep the graph alive.
        if (info.pGraph)
            info.pGraph->Release();
        names.push_back(info.achName);
    }
    // Wine enumerates the newest filter first.
    std::reverse(names.begin(), names.end());
    return names;
}

class DvdPrepare : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without COM.
        ASSERT_TRUE(m_com.Ok());
        kvtest::RestartLog();
        std::memset(&m_manager.Params(), 0, sizeof m_manager.Params());
        m_manager.Params().videoEnabled = 1;
        m_manager.Params().audioEnabled = 1;
        m_manager.Params().fileType = 1;
        // Marker values: the tests look at them afterwards to tell whether a call replaced the
        // task names or left them.
        m_manager.m_srcFile = "before";
        m_manager.m_dstFile = "before.avi";
    }

    // Declared before the manager so that it is constructed first and destroyed last; the
    // manager's COM pointers must be gone before the apartment closes.
    kvtest::CComApartment m_com;
    CDvdCnvManager m_manager;
};

TEST_F(DvdPrepare, WinesOwnNavigatorFailsWithItsCode)
{
    kvtest::CDvdNavigatorServer wine(kvtest::CDvdNavigatorServer::Wine);
    ASSERT_TRUE(wine.Ok());
    EXPECT_EQ(E_NOTIMPL, m_manager.PrepareDVDConvert("X:\\VIDEO_TS", "C:\\out.avi"));
    // The source name is already "DVD" although the preparation failed.
    EXPECT_EQ("DVD", m_manager.m_srcFile);
    const std::string log = kvtest::ReadLogText();
    // The leading newline ties the match to the start of a log line. 0x80004001 is E_NOTIMPL, the
    // same code the call returned above.
    const size_t graph = log.find(
        "\nCDvdCnvManager::PrepareDVDGraph [ pDvdControl->SetDVDDirectory(CT2W(dvdPath)) ] - Failed: 0x80004001");
    const size_t prepare = log.find("\nCDvdCnvManager::PrepareDVDConvert [ PrepareDVDGraph(dvdPath) ] - Failed: 0x80004001");
    ASSERT_NE(std::string::npos, graph) << log;
    ASSERT_NE(std::string::npos, prepare) << log;
    // The inner function logs its failure before the caller logs the same code, so the innermost
    // cause comes first in the log.
    EXPECT_LT(graph, prepare);
}

// One run of the loop below: audio goes into the parameters, preview into CreateLeftDVDGraph, and
// names lists the expected filters, oldest first.
struct PrepareCase {
    const char* name;
    bool audio;
    bool preview;
    Names names;
};

TEST_F(DvdPrepare, PinlessNavigatorGetsItsFolderButNoOwnFilterConnects)
{
    // The prefix has the MPEG-2 decoder stand-in: it comes first, whatever the navigator.
    const PrepareCase cases[] = {
        {"conversion", true, false, {L"MPEG-2 Decoder", L"Vistrel", L"Sonquill", L"DVDNavigator"}},
        {"conversion without audio", false, false, {L"MPEG-2 Decoder", L"Vistrel", L"DVDNavigator"}},
        {"preview", true, true, {L"MPEG-2 Decoder", L"Vistrel", L"Sonquill", L"DVDNavigator"}},
    };
    for (const PrepareCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own disc, so its call list starts empty. The disc comes before the
        // registration and the manager because the navigators keep a bare pointer to it and must
        // be gone first.
        kvtest::ScriptedDisc disc;
        disc.titles.resize(1);
        kvtest::CScriptedNavigatorRegistration registration(&disc);
        ASSERT_TRUE(registration.Ok());
        CDvdCnvManager manager;
        std::memcpy(&manager.Params(), &m_manager.Params(), sizeof manager.Params());
        manager.Params().audioEnabled = c.audio ? 1 : 0;
        manager.m_srcFile = "before";
        ASSERT_EQ(S_OK, manager.InitFilterGraph());
        EXPECT_EQ(S_OK, manager.PrepareDVDGraph("X:\\VIDEO_TS"));
        EXPECT_EQ(c.names, FilterNames(manager.m_pGraph));
        // The navigator has no pins, so nothing can be connected and the call fails; the preview
        // flag is set all the same.
        EXPECT_EQ(E_FAIL, manager.CreateLeftDVDGraph(c.preview));
        EXPECT_EQ(c.preview ? TRUE : FALSE, manager.m_bPreview);
        const std::vector<std::string> calls = {"SetDVDDirectory X:\\VIDEO_TS", "SetOption 1 0", "SetOption 3 1"};
        // Guards the begin() + 3 below. Only the first three calls are compared, so later ones do
        // not matter here.
        ASSERT_GE(disc.calls.size(), 3u);
        EXPECT_EQ(calls, std::vector<std::string>(disc.calls.begin(), disc.calls.begin() + 3));
        EXPECT_EQ("before", manager.m_srcFile);
        manager.Close();
    }
    const std::string log = kvtest::ReadLogText();
    EXPECT_EQ(std::string::npos, log.find("MPEG-2 Decoder"));
    // CreateLeftDVDGraph returned E_FAIL in each case, yet logs nothing itself. The line comes
    // from its caller, as the preview test below shows.
    EXPECT_EQ(std::string::npos, log.find("Failed"));
}

TEST_F(DvdPrepare, PreviewLeavesTheTaskNames)
{
    kvtest::ScriptedDisc disc;
    disc.titles.resize(1);
    kvtest::CScriptedNavigatorRegistration registration(&disc);
    // Unlike PrepareDVDConvert, which sets the source name to "DVD", the preview must keep both
    // names even when it fails.
    EXPECT_EQ(E_FAIL, m_manager.PrepareDVDPreview("X:\\VIDEO_TS"));
    EXPECT_EQ("before", m_manager.m_srcFile);
    EXPECT_EQ("before.avi", m_manager.m_dstFile);
    EXPECT_NE(std::string::npos,
              kvtest::ReadLogText().find("\nCDvdCnvManager::PrepareDVDPreview [ CreateLeftDVDGraph(TRUE) ] - Failed: 0x80004005"));
}

}  // namespace
