// Conversions through CCnvManager the way the shell drives them: a generated source, a
// profile's parameter block, prepare, seek to the start, ranges, run, the graph's events
// pumped on the test's thread until the task ends, then Close.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/engine/conversion/CnvManager.h"
#include "tests/app/engine/ComApartment.h"
#include "tests/support/AviWriter.h"
#include "tests/support/TestScratch.h"

namespace kvtest {

// What conversion tests share: COM on the test's thread, a scratch folder of the test's own,
// the log open and the options a conversion reads at their defaults.
class ConversionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    CComApartment m_com;
    CScratchDir m_scratch = ScratchForCurrentTest();
};

struct CnvEvent {
    long code;
    LONG_PTR param1;
    LONG_PTR param2;
};

class CEventRecorder : public CDSGraphEventHandler {
public:
    void OnGraphEvent(long code, LONG_PTR p1, LONG_PTR p2) override { events.push_back(CnvEvent{code, p1, p2}); }
    // The first event that ends a task (EC_COMPLETE, EC_USERABORT, EC_ERRORABORT), or 0.
    long EndCode() const;
    std::vector<CnvEvent> events;
};

struct ConversionResult {
    HRESULT prepareHr = E_FAIL;
    bool seekOk = true;
    HRESULT runHr = E_FAIL;
    long endCode = 0;           // 0 when no ending event came before the deadline
    bool stoppedAfterClose = false;
    int percentAtEnd = -1;      // GetProgressPercent when the ending event came
    std::string textAtEnd;      // GetProgressText then
    std::string dstFile;        // what the manager wrote to (after its output-name check)
    std::vector<std::wstring> filterNames;  // the prepared graph's filters
};

// The parameter block of a default profile, looked up by its name in the profiles folder
// (written first when empty). False when there is no such profile.
bool LoadProfileParams(const char* profileName, CnvParams& params);

// The media description the file analysis would give for a generated AVI.
CnvMediaInfo MediaInfoOf(const AviParams& avi);

// Five seconds of 640x480 pictures at 25 frames/s with 44.1 kHz stereo sound.
AviParams FiveSecondsWithSound();

// Prepares, seeks, sets ranges and runs, then pumps this thread's messages until the task's
// ending event or timeoutMs; closes the graph in every case.
ConversionResult Convert(CCnvManager& manager, const std::string& src, const std::string& dst,
                         DWORD timeoutMs = 120000);

// The options a conversion reads, at their defaults: Overwrite, previewAnyTime, VCID, ACID, isPAL.
void ResetConversionOptions();

// An HRESULT as the log writes it: eight upper-case hex digits.
std::string HexCode(HRESULT hr);

// The names of the filters of the manager's graph.
std::vector<std::wstring> FilterNames(IFilterGraph* graph);

// Reads the text log of this run.
std::string ReadLog();

// The samples the graph's own filter of that name ("Vistrel", "Sonquill") has passed on; -1
// without one.
LONGLONG Delivered(IFilterGraph* graph, const wchar_t* name);

// ffmpeg decodes the whole file and reports no error.
::testing::AssertionResult DecodesCleanly(const std::string& path);

// Decodes frame 0 of a video file with the host's ffmpeg to bottom-up BGR24 and reads the
// pattern's frame index; -1 when it cannot be read.
int FirstFrameIndex(const std::string& path, int width, int height);

}  // namespace kvtest
