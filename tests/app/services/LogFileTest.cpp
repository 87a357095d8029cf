/*
 * Exercises the log against the real file system, registry and COM storage. The fixture gives each
 * test a scratch HKEY_LOCAL_MACHINE, COM on its thread and no log folder, so whatever is found
 * there later was written by that test. Most tests let the log object go out of scope first and
 * then read the file back, because the shutdown line is written only when the log closes. Graph
 * dumps are checked through a fake graph that counts its saves and by reading the stream out of
 * the compound file.
 */
#include "app/services/AppPaths.h"
#include "app/services/LogFile.h"
#include "app/services/RegistryStore.h"
#include "tests/app/services/ScratchRegistry.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <strmif.h>
#include <uuids.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string LogFolder()
{
    return MakeDataPath("\\LOG");
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(const std::string& folder)
{
    if (!Exists(folder))
        return;
    // SHFileOperation takes a list of paths that ends with an empty one, so the name needs two
    // null characters behind it.
    std::string from = folder;
    from.push_back('\0');
    from.push_back('\0');
    SHFILEOPSTRUCTA op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // Without these flags the shell could ask for confirmation or show an error box and hold up
    // the test run.
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationA(&op);
}

// The log file's bytes as they are on disk (CR LF line ends included).
std::string ReadBytes(const std::string& path)
{
    // Binary mode keeps the CR LF pairs, which text mode would turn into single line feeds.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Splits at CR LF only, so a lone line feed stays inside its line. Empty lines are kept, and text
// after the last line end counts as one more line: "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    if (start < bytes.size())
        lines.push_back(bytes.substr(start));
    return lines;
}

// A stand-in graph that persists known bytes, as a real graph with IPersistStream would.
class CFakeGraph : public IPersistStream {
public:
    explicit CFakeGraph(std::string bytes) : m_bytes(std::move(bytes)) {}

    // Follows the COM rules: a successful query adds a reference that the caller must release, and
    // a refused one sets the pointer to null.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IPersistStream) {
            *ppv = static_cast<IPersistStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    // The count never deletes the object, since the tests keep the graph on the stack.
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override
    {
        *clsid = CLSID_FilterGraph;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Load(IStream*) override { return E_NOTIMPL; }
    // Records the call and the flag before writing, so that the tests can tell whether a save was
    // tried and how it was asked for.
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override
    {
        ++m_saves;
        m_clearedDirty = clearDirty != FALSE;
        ULONG written = 0;
        return stream->Write(m_bytes.data(), static_cast<ULONG>(m_bytes.size()), &written);
    }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override
    {
        size->QuadPart = m_bytes.size();
        return S_OK;
    }

    int Saves() const { return m_saves; }
    bool ClearedDirty() const { return m_clearedDirty; }
    ULONG Refs() const { return m_refs; }

private:
    std::string m_bytes;
    // Starts at one for the test's own reference, so a caller that releases all it took leaves it
    // at one.
    ULONG m_refs = 1;
    int m_saves = 0;
    bool m_clearedDirty = false;
};

// The "ActiveMovieGraph" stream of a graph file, or "<no stream>".
std::string ReadGraphStream(const std::string& path)
{
    // The structured storage functions take wide paths only.
    WCHAR wide[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    // A file that is no compound file gives S_FALSE, which SUCCEEDED would accept, so the result
    // is compared with S_OK.
    if (StgIsStorageFile(wide) != S_OK)
        return "<no storage>";
    IStorage* storage = nullptr;
    // Exclusive access fails while anyone else has the file open, so a readable dump also shows
    // that the writer has closed it.
    if (FAILED(StgOpenStorage(wide, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage)))
        return "<no storage>";
    IStream* stream = nullptr;
    std::string bytes = "<no stream>";
    if (SUCCEEDED(storage->OpenStream(L"ActiveMovieGraph", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream))) {
        // From here on an existing but empty stream gives "", which differs from a missing one.
        bytes.clear();
        char buffer[256];
        ULONG read = 0;
        // Reading at the end can still succeed, with zero bytes, so the byte count ends the loop.
        while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
            bytes.append(buffer, read);
        stream->Release();
    }
    storage->Release();
    return bytes;
}

const std::regex kStamp(R"(\[\d\d:\d\d:\d\d\] )");

class LogFileTest : public ::testing::Test {
protected:
    // gtest builds the fixture anew for each test, so the current test's name is known here and
    // names the scratch registry.
    LogFileTest() : m_hklm(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

    // The folder is removed and its absence asserted, because several tests take its existence as
    // proof that the log was opened.
    void SetUp() override
    {
        ASSERT_TRUE(m_hklm.Ok());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        RemoveTree(LogFolder());
        ASSERT_FALSE(Exists(LogFolder()));
    }
    void TearDown() override { CoUninitialize(); }

    // To be called before the option store is built and the log opened, as the tests do.
    void SetRecordLog(DWORD value)
    {
        ASSERT_EQ(ERROR_SUCCESS, m_hklm.SetDWORD("Software\\Corvantis\\Kinovar\\Options", "recordLog", value));
    }

    CScratchHklm m_hklm;
};

// The log is destroyed before the folder is checked, so a shutdown line written on closing would
// be noticed too. The graph's save count shows that a disabled log does not even ask the graph for
// its bytes.
TEST_F(LogFileTest, RecordLogClearWritesNothingAndMakesNoFolder)
{
    SetRecordLog(0);
    CFakeGraph graph("graph");
    {
        CLogFile log;
        COptionStore options;
        OpenLogWhenRecording(options, log);
        EXPECT_FALSE(log.IsEnabled());
        log.Log("%s", "nothing");
        log.SaveGraphFile(&graph, "CNV_ParseFile.grf");
    }
    EXPECT_FALSE(Exists(LogFolder()));
    EXPECT_EQ(0, graph.Saves());
}

// Leaves the value out of the scratch registry altogether, where the test above stores a zero.
TEST_F(LogFileTest, MissingRecordLogCountsAsClear)
{
    {
        CLogFile log;
        COptionStore options;
        OpenLogWhenRecording(options, log);
        log.Log("nothing");
    }
    EXPECT_FALSE(Exists(LogFolder()));
}

// Covers the whole life of a log: the opening line, three messages with different edge cases, and
// the closing line that appears once the inner block ends.
TEST_F(LogFileTest, RecordLogSetWritesBeginLinesAndShutdownLast)
{
    SetRecordLog(1);
    const std::string path = MakeDataPath("\\LOG\\Kinovar.log");
    {
        CLogFile log;
        COptionStore options;
        OpenLogWhenRecording(options, log);
        ASSERT_TRUE(log.IsEnabled());
        log.Log("CVideoParser::ParseVideoFile - Parse done!");
        log.Log("\nCCnvManagerBase::FinishAviGraph [ %s ] - Failed: 0x%08X", "pBuilder->RenderStream", 0x80004005u);
        // Longer than a line may be, so the message has to be cut while the blank and the line end
        // stay.
        log.Log("%s", std::string(300, 'z').c_str());
        // Flushed per line: the text is on disk while the log is still open.
        const std::string early = ReadBytes(path);
        EXPECT_NE(std::string::npos, early.find("Parse done! \r\n"));
    }
    const std::vector<std::string> lines = Lines(ReadBytes(path));
    // Three messages give four lines, as the one with a leading line break takes two; the begin
    // and shutdown lines make six.
    ASSERT_EQ(6u, lines.size());
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\[\d\d:\d\d:\d\d\] Kinovar Log begin\. )"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\[\d\d:\d\d:\d\d\] CVideoParser::ParseVideoFile - Parse done! )")));
    // A message that starts with a line break stands on the line after the time stamp.
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\[\d\d:\d\d:\d\d\] )"))) << lines[2];
    EXPECT_EQ("CCnvManagerBase::FinishAviGraph [ pBuilder->RenderStream ] - Failed: 0x80004005 ", lines[3]);
    // 259 characters with the "\n"; the file holds CR LF for it.
    EXPECT_EQ(258u, lines[4].size());
    // The stamp "[hh:mm:ss] " takes 11 characters, which leaves 246 of the 300 letters before the
    // closing blank: 11 + 246 + 1 = 258.
    EXPECT_EQ(std::string(246, 'z') + " ", lines[4].substr(11));
    EXPECT_TRUE(std::regex_match(lines[5], std::regex(R"(\[\d\d:\d\d:\d\d\] Kinovar Log shutting down\. )"))) << lines[5];
}

// Two threads write to one log at the same time. Each line must come out whole, and the lines of
// one thread must keep their order; how the two threads mix is left open.
TEST_F(LogFileTest, LinesOfTwoThreadsNeverInterleave)
{
    SetRecordLog(1);
    const int kLines = 300;
    {
        CLogFile log;
        log.Open();
        // Holds both threads until they exist, so that their writes overlap instead of one
        // finishing before the other starts.
        std::atomic<bool> go(false);
        auto writer = [&log, &go](char tag) {
            while (!go)
                Sleep(0);
            for (int i = 0; i < kLines; ++i)
                log.Log("thread %c line %03d %s", tag, i, std::string(120, tag).c_str());
        };
        std::thread a(writer, 'A');
        std::thread b(writer, 'B');
        go = true;
        // Both threads use the log by reference, so they must end before the block destroys it.
        a.join();
        b.join();
    }
    const std::vector<std::string> lines = Lines(ReadBytes(MakeDataPath("\\LOG\\Kinovar.log")));
    // 300 lines from each thread plus the begin and shutdown lines: 602. The loop below skips the
    // first and the last for the same reason.
    ASSERT_EQ(static_cast<size_t>(2 * kLines + 2), lines.size());
    // The next line number expected from each thread, A at index 0 and B at index 1. A lost,
    // doubled or swapped line breaks the count.
    int next[2] = {0, 0};
    const std::regex pattern(R"(\[\d\d:\d\d:\d\d\] thread ([AB]) line (\d\d\d) ([AB]+) )");
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, pattern)) << lines[i];
        const int t = m[1].str()[0] - 'A';
        EXPECT_EQ(std::string(120, m[1].str()[0]), m[3].str());
        EXPECT_EQ(next[t]++, std::stoi(m[2].str()));
    }
    EXPECT_EQ(kLines, next[0]);
    EXPECT_EQ(kLines, next[1]);
}

// The second run logs nothing itself, so only its begin and shutdown lines may remain in the file.
TEST_F(LogFileTest, OpenRecreatesTheLog)
{
    const std::string path = MakeDataPath("\\LOG\\Kinovar.log");
    {
        CLogFile log;
        log.Open();
        log.Log("first run");
    }
    {
        CLogFile log;
        log.Open();
    }
    const std::string bytes = ReadBytes(path);
    EXPECT_EQ(std::string::npos, bytes.find("first run"));
    EXPECT_EQ(2u, Lines(bytes).size());
}

// Saves two graphs under one name while the log stays open, and reads the dump back after each
// save.
TEST_F(LogFileTest, SaveGraphFileWritesTheGraphStreamAndReplacesAnEarlierDump)
{
    CLogFile log;
    log.Open();
    const std::string path = MakeDataPath("\\LOG\\CNV_FinalFile.grf");
    CFakeGraph first("first graph bytes");
    log.SaveGraphFile(&first, "CNV_FinalFile.grf");
    EXPECT_EQ(1, first.Saves());
    // The log asks the graph to clear its dirty flag as part of the save.
    EXPECT_TRUE(first.ClearedDirty());
    // References taken during the save have been given back.
    EXPECT_EQ(1u, first.Refs());
    EXPECT_EQ("first graph bytes", ReadGraphStream(path));

    // Shorter than the first graph's bytes, so a dump written over the old stream without cutting
    // it would show a leftover tail.
    CFakeGraph second("second");
    log.SaveGraphFile(&second, "CNV_FinalFile.grf");
    EXPECT_EQ("second", ReadGraphStream(path));
}

// A dump may end in three ways here: no file, a file that is no compound file, or a compound file
// without the stream. A stream that exists but is empty reads as "" and fails the test.
TEST_F(LogFileTest, GraphWithoutPersistenceLeavesNoGraphStream)
{
    CLogFile log;
    log.Open();
    IUnknown* graph = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraphNoThread, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&graph)));
    log.SaveGraphFile(graph, "CNV_ParseFile.grf");
    graph->Release();
    const std::string path = MakeDataPath("\\LOG\\CNV_ParseFile.grf");
    const std::string content = Exists(path) ? ReadGraphStream(path) : "<absent>";
    EXPECT_TRUE(content == "<absent>" || content == "<no storage>" || content == "<no stream>") << content;
}

// The name alone is 304 characters, beyond MAX_PATH (260). The path must be refused before the
// graph is asked to save.
TEST_F(LogFileTest, OverlongGraphPathIsNotWritten)
{
    CLogFile log;
    log.Open();
    CFakeGraph graph("x");
    const std::string name = std::string(300, 'n') + ".grf";
    log.SaveGraphFile(&graph, name.c_str());
    EXPECT_EQ(0, graph.Saves());
}

TEST_F(LogFileTest, NullArgumentsAreIgnored)
{
    CLogFile log;
    log.Open();
    CFakeGraph graph("x");
    log.SaveGraphFile(nullptr, "CNV_ParseFile.grf");
    log.SaveGraphFile(&graph, nullptr);
    EXPECT_EQ(0, graph.Saves());
}

} // namespace

namespace {

// Points this process's application-data folder at a scratch folder through a redirected
// HKEY_CURRENT_USER, so a first run (no data folder at all) can be played.
class CScratchAppData {
public:
    // Builds a substitute user key under the real HKEY_CURRENT_USER, stores the folder in it and
    // only then redirects the root. Keys left by an aborted run are deleted first.
    explicit CScratchAppData(const std::string& folder) : m_folder(folder)
    {
        const std::string keyPath = "Software\\KinovarTests\\AppDataUser";
        RegDeleteTreeA(HKEY_CURRENT_USER, keyPath.c_str());
        RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_user, nullptr);
        HKEY folders = nullptr;
        // The folder is stored in both keys, so a lookup through either of them finds it.
        for (const char* name : {"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                                 "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"}) {
            RegCreateKeyExA(m_user, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &folders, nullptr);
            // The length of a REG_SZ value includes the terminating null.
            RegSetValueExA(folders, "AppData", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                           static_cast<DWORD>(folder.size() + 1));
            RegCloseKey(folders);
        }
        RegOverridePredefKey(HKEY_CURRENT_USER, m_user);
    }
    ~CScratchAppData()
    {
        // The redirection must end first. While it is active, the delete below would search inside
        // the substitute key and leave the key itself behind.
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegCloseKey(m_user);
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KinovarTests\\AppDataUser");
    }

private:
    std::string m_folder;
    HKEY m_user = nullptr;
};

// Opening the log must create the vendor and program folders as well as the log folder, since none
// of them exists yet.
TEST_F(LogFileTest, FirstRunCreatesTheDataFolderWithTheLogFolder)
{
    char temp[MAX_PATH] = {};
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
    // The process id keeps runs that happen at the same time out of each other's folder.
    const std::string appData = std::string(temp) + "kv-appdata-" + std::to_string(GetCurrentProcessId());
    RemoveTree(appData);
    ASSERT_TRUE(CreateDirectoryA(appData.c_str(), nullptr));
    {
        // Declared before the log, so it is destroyed after it and the log closes while the
        // redirection is still in force.
        CScratchAppData redirect(appData);
        const std::string dataFolder = MakeDataPath("");
        // Stops the test if the redirection has no effect, before a log is opened in the user's
        // real data folder.
        ASSERT_EQ(appData + "\\Corvantis\\Kinovar", dataFolder);
        ASSERT_FALSE(Exists(appData + "\\Corvantis"));
        CLogFile log;
        log.Open();
        log.Log("first run");
        EXPECT_TRUE(Exists(dataFolder + "\\LOG\\Kinovar.log"));
    }
    // The path is spelled out because MakeDataPath follows the real user key again at this point.
    const std::vector<std::string> lines = Lines(ReadBytes(appData + "\\Corvantis\\Kinovar\\LOG\\Kinovar.log"));
    ASSERT_EQ(3u, lines.size());
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\[\d\d:\d\d:\d\d\] Kinovar Log begin\. )"))) << lines[0];
    RemoveTree(appData);
}

} // namespace
