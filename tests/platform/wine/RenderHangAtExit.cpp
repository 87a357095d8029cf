// What Wine 8 does with a file its GStreamer splitters cannot type, shown without the project:
//   RenderHangAtExit [renders]
// renders a 44-byte file that opens like an AVI (the main window test's unreadable source)
// through a filter graph, each render on a thread of its own with a 10 s deadline, and
// returns 3 when one never came back.
//
// About one render in a hundred never returns on a loaded machine (four of these side by
// side, 100 renders each, showed one in each): the GStreamer splitter's connection waits
// without limit for a preroll that never comes once its type finder has failed, holding the
// graph's and the filter's locks; its reading thread waits inside GStreamer as well. Nothing
// of the graph can be called to end it. Every process that had such a render then ended by
// SIGSEGV after main returned: Wine faults at address 0 in its system-call dispatcher while it
// ends the threads that wait inside GStreamer. wine-exec names that end CRASHED AT EXIT.
// Built beside the tests, never run by CTest: its outcome is chance.
#include <windows.h>
#include <dshow.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct RenderJob {
    const wchar_t* file;
    HRESULT hr;
};

DWORD WINAPI Render(LPVOID param)
{
    RenderJob* job = static_cast<RenderJob*>(param);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IGraphBuilder* graph = nullptr;
    job->hr = CoCreateInstance(CLSID_FilterGraphNoThread, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph));
    if (SUCCEEDED(job->hr)) {
        job->hr = graph->RenderFile(job->file, nullptr);
        graph->Release();
    }
    CoUninitialize();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int renders = argc > 1 ? std::atoi(argv[1]) : 100;
    FILE* f = std::fopen("garbage.avi", "wb");
    if (!f)
        return 1;
    std::fputs("RIFF????AVI garbage that is no movie at all", f);
    std::fclose(f);
    wchar_t path[MAX_PATH];
    GetFullPathNameW(L"garbage.avi", MAX_PATH, path, nullptr);

    int hung = 0;
    for (int i = 0; i < renders; ++i) {
        RenderJob* job = new RenderJob{path, E_PENDING};  // a hung render keeps its job
        HANDLE thread = CreateThread(nullptr, 0, Render, job, 0, nullptr);
        if (!thread)
            return 1;
        if (WaitForSingleObject(thread, 10000) == WAIT_TIMEOUT) {
            ++hung;
            std::printf("render %d never returned\n", i);
        } else {
            delete job;
        }
        CloseHandle(thread);
    }
    std::printf("%d of %d renders never returned\n", hung, renders);
    std::fflush(stdout);
    return hung ? 3 : 0;
}
