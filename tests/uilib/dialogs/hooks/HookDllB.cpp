// A module that imports LoadLibraryA from "KERNEL32.DLL" (capitals, through its own import
// library) and whose import section is code: HookSpin runs on the page of its import table.
#include <windows.h>

extern "C" __declspec(dllexport) void *B_LoadLibraryA()
{
    return reinterpret_cast<void *>(&LoadLibraryA);
}

extern "C" __declspec(dllexport) __attribute__((section(".idata$8"), noinline)) long HookSpin(volatile long *stop, volatile long *running)
{
    *running = 1;
    long n = 0;
    while (!*stop)
        ++n;
    return n;
}
