// A module loaded before the hooks: what its import table holds for two hooked functions.
#include <windows.h>

extern "C" __declspec(dllexport) void *A_LoadLibraryA()
{
    return reinterpret_cast<void *>(&LoadLibraryA);
}

extern "C" __declspec(dllexport) void *A_AdjustWindowRectEx()
{
    return reinterpret_cast<void *>(&AdjustWindowRectEx);
}
