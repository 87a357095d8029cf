// One scenario of the import-table hooks per process (the hooks are process-wide and the
// library must be loaded and unloaded freshly): lqa_hook_probe <scenario>. Lacquera.dll is
// loaded at run time, as a program that turns the hooks on late would. Exit code 0 when
// every check holds; each failed check prints one line.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int g_failures = 0;

// A failed check does not end the scenario, so one run can report several failures. Steps that
// cannot go on without a result test it again themselves and return 1.
void Check(bool ok, const char *what)
{
    if (!ok) {
        std::printf("FAIL: %s\n", what);
        ++g_failures;
    }
}

// The import-table entry of `function` from `dll` (any descriptor of that name).
void **ImportSlot(HMODULE module, const char *dll, const char *function)
{
    // A loaded module's handle is its base address, and the offsets in its headers count from
    // there.
    auto *base = reinterpret_cast<BYTE *>(module);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + reinterpret_cast<IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); d->Name; ++d) {
        // The name is compared without case, so "kernel32.dll" also finds "KERNEL32.DLL".
        // Descriptors without OriginalFirstThunk are passed over: after loading, FirstThunk holds
        // addresses, and the function names can be read only from the other array.
        if (_stricmp(reinterpret_cast<char *>(base + d->Name), dll) != 0 || !d->OriginalFirstThunk)
            continue;
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->OriginalFirstThunk);
        // The two arrays run in parallel: slots[i] holds the address of the function that names[i]
        // names.
        auto **slots = reinterpret_cast<void **>(base + d->FirstThunk);
        for (int i = 0; names[i].u1.AddressOfData; ++i) {
            // An import by ordinal has no name, and its number must not be used as an offset to
            // one.
            if (IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal))
                continue;
            auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names[i].u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char *>(byName->Name), function) == 0)
                return &slots[i];
        }
    }
    return nullptr;
}

// Gives the address the entry holds now, or null when the module or the import is missing. Callers
// looking for a replacement test for null too, since null also differs from the real function.
void *Slot(HMODULE module, const char *dll, const char *function)
{
    void **slot = module ? ImportSlot(module, dll, function) : nullptr;
    return slot ? *slot : nullptr;
}

// A data-file mapping is the file as stored: every import address entry still equals its
// name entry (nothing was resolved or patched in it).
bool DataFileImportsUntouched(HMODULE handle)
{
    // Windows marks a data-file handle in its low bits; they are cleared to get the address where
    // the mapping starts.
    auto *base = reinterpret_cast<BYTE *>(reinterpret_cast<ULONG_PTR>(handle) & ~ULONG_PTR(3));
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + reinterpret_cast<IMAGE_DOS_HEADER *>(base)->e_lfanew);
    auto *sections = IMAGE_FIRST_SECTION(nt);
    // In this mapping the sections lie at their file offsets, so an offset meant for a loaded
    // image has to be converted. With VirtualAddress 0x3000 and PointerToRawData 0x1200, 0x3010
    // becomes 0x1210. An offset outside the stored sections gives null.
    auto raw = [&](DWORD rva) -> BYTE * {
        for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER &s = sections[i];
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData)
                return base + s.PointerToRawData + (rva - s.VirtualAddress);
        }
        return nullptr;
    };
    auto *d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(
        raw(nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress));
    if (!d)
        return false;
    int compared = 0;
    for (; d->Name; ++d) {
        auto *names = reinterpret_cast<ULONG_PTR *>(raw(d->OriginalFirstThunk));
        auto *slots = reinterpret_cast<ULONG_PTR *>(raw(d->FirstThunk));
        for (int i = 0; names && slots && names[i]; ++i, ++compared)
            if (slots[i] != names[i])
                return false;
    }
    // At least one entry must have been compared, or a table with nothing in it would pass.
    return compared > 0;
}

typedef void (*GlobalSubclassFn)();
typedef void *(*ProbeFn)();
typedef long (*SpinFn)(volatile long *, volatile long *);

// Each scenario creates this before it calls the install function. Afterwards GetProcAddress gives
// the program the replacement, and there would be no real address left to compare with.
struct CReal {
    void *loadLibraryA = reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryA"));
    void *adjust = reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectEx"));
};

// *install is null when the library or its export is not found, so callers must test it before the
// call.
HMODULE LoadLacquera(GlobalSubclassFn *install)
{
    HMODULE lqa = LoadLibraryW(L"Lacquera.dll");
    *install = lqa ? reinterpret_cast<GlobalSubclassFn>(GetProcAddress(lqa, "ISGlobalSubclassDialog")) : nullptr;
    return lqa;
}

// The exported function returns what its own module's import entry holds at that moment, so the
// same call before and after a patch shows the change.
void *Probe(HMODULE module, const char *name)
{
    auto fn = reinterpret_cast<ProbeFn>(reinterpret_cast<void *>(GetProcAddress(module, name)));
    return fn ? fn() : nullptr;
}

// The replacement seen from the program, the real function from the library; modules
// loaded before and after are patched (also through "KERNEL32.DLL"), a data file is not.
int Install()
{
    const CReal real;
    RECT r = {};
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);  // the program imports it
    HMODULE a = LoadLibraryW(L"lqa_hookdll_a.dll");
    Check(a && Probe(a, "A_LoadLibraryA") == real.loadLibraryA, "module A resolves the real LoadLibraryA");
    GlobalSubclassFn install;
    HMODULE lqa = LoadLacquera(&install);
    Check(lqa && install, "Lacquera.dll loads and exports ISGlobalSubclassDialog");
    if (!install)
        return 1;
    install();

    // The replacement's address is known only from the program's own patched entries. The checks
    // below use these two values as the measure for GetProcAddress and for modules A and B.
    void *exeLoadLibrary = Slot(GetModuleHandleW(nullptr), "kernel32.dll", "LoadLibraryA");
    void *exeAdjust = Slot(GetModuleHandleW(nullptr), "user32.dll", "AdjustWindowRectEx");
    Check(exeLoadLibrary && exeLoadLibrary != real.loadLibraryA, "the program's LoadLibraryA is replaced");
    Check(exeAdjust && exeAdjust != real.adjust, "the program's AdjustWindowRectEx is replaced");
    void *looked = reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectEx"));
    Check(looked == exeAdjust, "GetProcAddress from the program gives the replacement");
    // If this entry were patched as well, a call the library makes to AdjustWindowRectEx would end
    // up in its own replacement.
    Check(Slot(lqa, "user32.dll", "AdjustWindowRectEx") == real.adjust, "the library keeps the real function");
    Check(Probe(a, "A_LoadLibraryA") == exeLoadLibrary, "module A, loaded before, is patched");
    Check(Probe(a, "A_AdjustWindowRectEx") == exeAdjust, "module A's AdjustWindowRectEx is patched");

    HMODULE data = LoadLibraryExW(L"lqa_hookdll_b.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // A module loaded for running starts on a 64 KB boundary, so a set low bit proves this is a
    // data-file mapping.
    Check(data && (reinterpret_cast<ULONG_PTR>(data) & 3), "module B maps as a data file");
    Check(data && DataFileImportsUntouched(data), "the data file's import table is left as stored");
    if (data)
        FreeLibrary(data);
    // Module B arrives after install() and must be patched without a second call. The load itself
    // goes through the program's replaced LoadLibraryA.
    HMODULE b = LoadLibraryA("lqa_hookdll_b.dll");
    Check(b && Probe(b, "B_LoadLibraryA") == exeLoadLibrary, "module B, importing KERNEL32.DLL, is patched");

    // Rectangles outside a skinned dialog's start are the system's.
    RECT mine = {10, 10, 110, 60}, system = mine;
    auto adjust = reinterpret_cast<BOOL(WINAPI *)(RECT *, DWORD, BOOL, DWORD)>(looked);
    Check(adjust(&mine, WS_OVERLAPPEDWINDOW, FALSE, 0) != 0, "the replacement answers");
    reinterpret_cast<BOOL(WINAPI *)(RECT *, DWORD, BOOL, DWORD)>(real.adjust)(&system, WS_OVERLAPPEDWINDOW, FALSE, 0);
    Check(EqualRect(&mine, &system) != FALSE, "the replacement gives the system's rectangle");
    return g_failures ? 1 : 0;
}

// Two installs, then the library is unloaded: every entry is the real function again.
int Unload()
{
    const CReal real;
    RECT r = {};
    // The direct call gives the program an import entry for this function; without one, Slot would
    // return null below.
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
    HMODULE a = LoadLibraryW(L"lqa_hookdll_a.dll");
    GlobalSubclassFn install;
    HMODULE lqa = LoadLacquera(&install);
    if (!install)
        return 1;
    install();
    // The second install finds entries that are already replaced. If it took those addresses for
    // the originals, unloading would put back pointers into a library that is gone.
    install();
    HMODULE b = LoadLibraryA("lqa_hookdll_b.dll");
    Check(Probe(b, "B_LoadLibraryA") != real.loadLibraryA, "module B is patched");
    // No hooked function has been looked up with GetProcAddress since install(), because a
    // replacement handed out that way keeps the library loaded, as Pinned shows. Probe looks up
    // only the test modules' own exports.
    FreeLibrary(lqa);
    Check(GetModuleHandleW(L"Lacquera.dll") == nullptr, "the library is unloaded");
    Check(Slot(GetModuleHandleW(nullptr), "kernel32.dll", "LoadLibraryA") == real.loadLibraryA,
          "the program's LoadLibraryA is restored");
    Check(Slot(GetModuleHandleW(nullptr), "user32.dll", "AdjustWindowRectEx") == real.adjust,
          "the program's AdjustWindowRectEx is restored");
    Check(Probe(a, "A_LoadLibraryA") == real.loadLibraryA, "module A is restored");
    Check(Probe(a, "A_AdjustWindowRectEx") == real.adjust, "module A's AdjustWindowRectEx is restored");
    Check(Probe(b, "B_LoadLibraryA") == real.loadLibraryA, "module B is restored");
    return g_failures ? 1 : 0;
}

// A replacement handed out by GetProcAddress keeps the library loaded.
int Pinned()
{
    const CReal real;
    GlobalSubclassFn install;
    HMODULE lqa = LoadLacquera(&install);
    if (!install)
        return 1;
    install();
    // The lookup must come after install(): only then does it hand out the replacement, which is
    // what holds the library past FreeLibrary.
    auto adjust = reinterpret_cast<BOOL(WINAPI *)(RECT *, DWORD, BOOL, DWORD)>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectEx")));
    Check(reinterpret_cast<void *>(adjust) != real.adjust, "the replacement is handed out");
    FreeLibrary(lqa);
    Check(GetModuleHandleW(L"Lacquera.dll") != nullptr, "the library stays loaded");
    RECT mine = {0, 0, 100, 50}, system = mine;
    // Were the library gone, this call would jump to unmapped memory. The result is compared with
    // the real function's to show that the code also still works.
    adjust(&mine, WS_CAPTION, FALSE, 0);
    reinterpret_cast<BOOL(WINAPI *)(RECT *, DWORD, BOOL, DWORD)>(real.adjust)(&system, WS_CAPTION, FALSE, 0);
    Check(EqualRect(&mine, &system) != FALSE, "the pointer still works");
    return g_failures ? 1 : 0;
}

// The signals between the two threads: HookSpin sets g_running on entry, Threads sets g_stop after
// the patch, and SpinThread sets g_returned once HookSpin has come back.
volatile long g_stop;
volatile long g_running;
volatile long g_returned;

DWORD WINAPI SpinThread(void *fn)
{
    reinterpret_cast<SpinFn>(fn)(&g_stop, &g_running);
    g_returned = 1;
    return 0;
}

// A thread runs code on the page of module B's import table while the hooks patch it.
int Threads()
{
    const CReal real;
    HMODULE b = LoadLibraryW(L"lqa_hookdll_b.dll");
    void *spin = b ? reinterpret_cast<void *>(GetProcAddress(b, "HookSpin")) : nullptr;
    // The address of the entry is kept, not its content, so the same place can be read again after
    // the patch.
    void **slot = b ? ImportSlot(b, "KERNEL32.DLL", "LoadLibraryA") : nullptr;
    Check(spin && slot, "module B and its entry");
    if (!spin || !slot)
        return 1;
    MEMORY_BASIC_INFORMATION before = {}, code = {}, after = {};
    VirtualQuery(slot, &before, sizeof before);
    VirtualQuery(spin, &code, sizeof code);
    // VirtualQuery rounds the address it is given down to its page, so equal bases mean that the
    // entry and the code share a page. Without that the scenario would prove nothing.
    Check(before.BaseAddress == code.BaseAddress, "the spinning code shares the entry's page");
    // The low byte holds the basic access right; the mask drops extra flags such as PAGE_GUARD.
    // The page must be made writable for the patch, and if it lost its execute right even briefly,
    // the spinning thread would fault.
    Check((before.Protect & 0xFF) == PAGE_EXECUTE_READ, "the entry's page is executable and read-only");
    HANDLE thread = CreateThread(nullptr, 0, SpinThread, spin, 0, nullptr);
    // The thread is inside the code on that page before anything is patched.
    while (!g_running)
        SwitchToThread();
    GlobalSubclassFn install;
    LoadLacquera(&install);
    if (install)
        install();
    void *patched = *slot;
    // The stop comes only after the patch, so the thread has been running on the page the whole
    // time.
    InterlockedExchange(&g_stop, 1);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    VirtualQuery(slot, &after, sizeof after);
    Check(patched != real.loadLibraryA, "module B's entry is patched");
    // The full value is compared here, so the page must end without the write access the patch
    // needed.
    Check(after.Protect == before.Protect, "the entry's page keeps its rights");
    Check(g_returned == 1, "the thread ran through the patch and left its code normally");
    return g_failures ? 1 : 0;
}

} // namespace

// The exit code is 0 when the checks hold, 1 for a failed check or a missing part, and 2 for an
// unknown scenario. A call without an argument counts as unknown, so a wrong command line cannot
// pass as success.
int main(int argc, char **argv)
{
    const std::string scenario = argc > 1 ? argv[1] : "";
    int rc = 2;
    if (scenario == "install")
        rc = Install();
    else if (scenario == "unload")
        rc = Unload();
    else if (scenario == "pinned")
        rc = Pinned();
    else if (scenario == "threads")
        rc = Threads();
    else
        std::printf("unknown scenario \"%s\"\n", scenario.c_str());
    // Sends the failure lines out before the process shuts down, which in some scenarios happens
    // with the library still loaded.
    std::fflush(stdout);
    return rc;
}
