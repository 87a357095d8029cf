// The prefix's system clock: the filter graph's default clock comes from the stand-in module,
// and the clock ends cleanly however its last release meets the advise thread: released right
// after a request fired, and while one is pending, many times over, each release with a
// deadline.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <string>

using Microsoft::WRL::ComPtr;

namespace {

std::wstring ModuleOf(const void *address)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return L"";
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring name = path;
    const size_t slash = name.find_last_of(L"\\/");
    name = slash == std::wstring::npos ? name : name.substr(slash + 1);
    for (wchar_t &c : name)
        c = towlower(c);
    return name;
}

// The module whose code answers the object's calls (its first vtable entry).
std::wstring ModuleOfObject(IUnknown *object)
{
    return ModuleOf(reinterpret_cast<void *>((*reinterpret_cast<void ***>(object))[0]));
}

class SystemClock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

DWORD WINAPI ReleaseProc(LPVOID param)
{
    static_cast<IUnknown *>(param)->Release();
    return 0;
}

// Drops the last reference on a thread of its own: false when the release did not return.
bool ReleaseWithin(IReferenceClock *clock, DWORD ms)
{
    HANDLE thread = CreateThread(nullptr, 0, ReleaseProc, clock, 0, nullptr);
    if (!thread)
        return false;
    const bool ended = WaitForSingleObject(thread, ms) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

using MakeClock = HRESULT (*)(IReferenceClock **clock);

HRESULT RegisteredClock(IReferenceClock **clock)
{
    return CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                            reinterpret_cast<void **>(clock));
}

// Rounds of make, advise, release: odd rounds release with a request still pending, even ones
// just after one fired, while the advise thread goes round its loop. Fails at the first last
// release that does not return within 5 s (its thread is left behind).
void ReleaseRounds(MakeClock make, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        IReferenceClock *clock = nullptr;
        ASSERT_EQ(S_OK, make(&clock));
        HANDLE fired = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ASSERT_TRUE(fired);
        REFERENCE_TIME now = 0;
        ASSERT_TRUE(SUCCEEDED(clock->GetTime(&now)));
        DWORD_PTR cookie = 0;
        const bool keepPending = round % 2 != 0;
        ASSERT_EQ(S_OK, clock->AdviseTime(now, keepPending ? 10000000 : 10000, reinterpret_cast<HEVENT>(fired), &cookie));
        if (!keepPending)
            ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(fired, 5000));
        ASSERT_TRUE(ReleaseWithin(clock, 5000)) << "the clock's last release did not return";
        CloseHandle(fired);
    }
}

}  // namespace

TEST_F(SystemClock, TheGraphsDefaultClockIsTheStandIn)
{
    ComPtr<IFilterGraph> graph;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)));
    ComPtr<IFilterGraph2> graph2;
    ASSERT_EQ(S_OK, graph.As(&graph2));
    ASSERT_EQ(S_OK, graph2->SetDefaultSyncSource());
    ComPtr<IMediaFilter> media;
    ASSERT_EQ(S_OK, graph.As(&media));
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(S_OK, media->GetSyncSource(&clock));
    ASSERT_TRUE(clock);
    EXPECT_EQ(L"kvplatformfilters.ax", ModuleOfObject(clock.Get()));
}

TEST_F(SystemClock, LastReleaseEndsWhateverTheAdviseThreadIsDoing)
{
    ReleaseRounds(RegisteredClock, 300);
}
