/*
 * Takes one source through the manager from preparation to Close on the calling thread and gathers
 * what a test checks afterwards, with helpers that set up the inputs beforehand and inspect the
 * log and the written file. Convert hangs a recorder on the manager before preparing, then
 * alternates between pumping messages and asking the recorder for an ending code until one appears
 * or time runs out. What depends on the live graph (filter names, progress) is read before Close,
 * because the graph is gone after it. The output checks run the host's ffmpeg as a separate
 * process.
 */
#include "tests/app/engine/conversion/ConversionKit.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/engine/model/CnvProfile.h"
#include "app/services/AppPaths.h"
#include "app/services/LogFile.h"
#include "app/services/RegistryStore.h"
#include "filters/include/IDeliveryCount.h"
#include "tests/support/HostCommand.h"
#include "tests/support/MediaPattern.h"

namespace kvtest {

long CEventRecorder::EndCode() const
{
    for (const CnvEvent& e : events)
        if (e.code == EC_COMPLETE || e.code == EC_USERABORT || e.code == EC_ERRORABORT)
            return e.code;
    return 0;
}

bool LoadProfileParams(const char* profileName, CnvParams& params)
{
    CCnvProfileList list;
    list.LoadAll();
    const CCnvProfile* profile = list.FindByName(profileName);
    if (!profile)
        return false;
    // The whole block is overwritten, so a test changes single fields after this call; when the
    // name is not found, params stays as it was.
    params = profile->Params();
    return true;
}

AviParams FiveSecondsWithSound()
{
    AviParams avi;
    avi.width = 640;
    avi.height = 480;
    avi.durationMs = 5000;
    return avi;
}

CnvMediaInfo MediaInfoOf(const AviParams& avi)
{
    CnvMediaInfo info = {};
    info.hasVideo = avi.video != AviVideo::None;
    // The cast comes before the division to keep fractional rates: 30000/1001 gives 29.97, not 29.
    info.frameRate = static_cast<double>(avi.fpsNum) / avi.fpsDen;
    info.width = avi.width;
    info.height = avi.height;
    info.hasAudio = avi.audio;
    info.sampleRate = static_cast<uint32_t>(avi.pcm.sampleRate);
    info.channels = static_cast<uint32_t>(avi.pcm.channels);
    info.bitsPerSample = static_cast<uint32_t>(avi.pcm.bitsPerSample);
    // Milliseconds become 100 ns units, 5000 giving 50,000,000; widened first, because a 32-bit
    // product would overflow within minutes of media.
    info.duration = static_cast<int64_t>(avi.durationMs) * 10000;
    return info;
}

void ConversionTest::SetUpTestSuite()
{
    g_Log.Open();
}

void ConversionTest::SetUp()
{
    ASSERT_TRUE(m_com.Ok());
    ASSERT_TRUE(m_scratch.Ok()) << m_scratch.Error();
    ResetConversionOptions();
}

void ResetConversionOptions()
{
    // The store outlives a single test, so a value set by one would carry over into the next.
    for (const char* option : {"Overwrite", "previewAnyTime", "VCID", "ACID", "isPAL"})
        GetOptionStore()->SetDWORD(option, 0);
}

std::string HexCode(HRESULT hr)
{
    char text[16];
    snprintf(text, sizeof text, "%08X", static_cast<unsigned>(hr));
    return text;
}

std::vector<std::wstring> FilterNames(IFilterGraph* graph)
{
    std::vector<std::wstring> names;
    CComRef<IEnumFilters> filters;
    if (!graph || FAILED(graph->EnumFilters(&filters)) || !filters)
        return names;
    for (;;) {
        CComRef<IBaseFilter> filter;
        // The end of the list answers S_FALSE and an enumerator out of step with the graph answers
        // an error; both stop here with the names found so far.
        if (filters->Next(1, &filter, nullptr) != S_OK || !filter)
            break;
        FILTER_INFO info = {};
        if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
            names.push_back(info.achName);
            // QueryFilterInfo adds a reference to the graph; without this Release the graph would
            // outlive the manager's Close.
            if (info.pGraph)
                info.pGraph->Release();
        }
    }
    return names;
}

namespace {

void PumpMessages(DWORD ms)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // With no handles this sleeps until a message arrives or ms pass; what arrives is dispatched
    // by the next call.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
}

} // namespace

ConversionResult Convert(CCnvManager& manager, const std::string& src, const std::string& dst, DWORD timeoutMs)
{
    ConversionResult result;
    CEventRecorder recorder;
    manager.SetEventHandler(&recorder);
    result.prepareHr = manager.PrepareFileConvert(src.c_str(), dst.c_str());
    result.dstFile = manager.m_dstFile;
    if (FAILED(result.prepareHr)) {
        result.filterNames = FilterNames(manager.m_pGraph);
        // Cancel comes before EndCode is read, since the abort it reports is the ending event of a
        // failed preparation.
        manager.Cancel();
        result.endCode = recorder.EndCode();
        manager.Close();
        result.stoppedAfterClose = manager.IsStopped() && !manager.m_pGraph;
        return result;
    }
    result.filterNames = FilterNames(manager.m_pGraph);
    result.seekOk = manager.SeekToStart();
    manager.ApplyFilterSettings(true);
    result.runHr = manager.Run();
    const DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps; a failed Run skips the wait
    // and leaves endCode at 0.
    while (SUCCEEDED(result.runHr) && recorder.EndCode() == 0 && GetTickCount() - start < timeoutMs)
        PumpMessages(20);
    result.endCode = recorder.EndCode();
    if (result.endCode) {
        result.percentAtEnd = manager.GetProgressPercent();
        manager.GetProgressText(result.textAtEnd);
    }
    manager.Close();
    result.stoppedAfterClose = manager.IsStopped() && !manager.m_pGraph;
    return result;
}

std::string ReadLog()
{
    // Binary mode keeps the \r\n pairs that tests search for; a file that cannot be opened gives
    // an empty string.
    std::ifstream in(MakeDataPath("\\LOG\\Kinovar.log"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

::testing::AssertionResult DecodesCleanly(const std::string& path)
{
    const HostCommandResult r =
        RunHostCommand({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", HostPathOf(path), "-f", "null", "-"});
    if (!r.started)
        return ::testing::AssertionFailure() << "ffmpeg did not start: " << r.error;
    // ffmpeg can exit with 0 after damaged frames, so text on either stream also counts as
    // failure.
    if (r.exitCode != 0 || !r.output.empty() || !r.error.empty())
        return ::testing::AssertionFailure() << "exit " << r.exitCode << ": " << r.output << r.error;
    return ::testing::AssertionSuccess();
}

int FirstFrameIndex(const std::string& path, int width, int height)
{
    const std::string raw = path + ".frame0.bgr";
    // A picture left by an earlier call must not be read as this one's.
    DeleteFileA(raw.c_str());
    const HostCommandResult r = RunHostCommand({"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", HostPathOf(path),
                                                "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgr24",
                                                HostPathOf(raw)});
    if (!r.started || r.exitCode != 0)
        return -1;
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A short file would be read past its end; 320x240 needs 230,400 bytes.
    if (data.size() < static_cast<size_t>(width) * height * 3)
        return -1;
    return ReadFrameIndexBgr24(data.data(), width, height, width * 3, false);
}

LONGLONG Delivered(IFilterGraph* graph, const wchar_t* name)
{
    CComRef<IBaseFilter> filter;
    CComRef<IDeliveryCount> count;
    LONGLONG delivered = -1;
    if (graph && SUCCEEDED(graph->FindFilterByName(name, &filter)) && filter &&
        SUCCEEDED(filter.QueryInterface(IID_IDeliveryCount, count)))
        if (FAILED(count->GetDeliveredSamples(&delivered)))
            delivered = -1;
    // 0 means the filter is there but has passed on nothing, unlike -1.
    return delivered;
}

}  // namespace kvtest
