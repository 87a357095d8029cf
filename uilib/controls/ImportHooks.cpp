/*
 * Redirects calls to exported functions by overwriting import table entries. AddImportHook records
 * a hook and patches the modules found in a snapshot, while PatchLoadedModule applies the recorded
 * hooks to one module and, recursively, to the loaded modules it imports from. Both paths meet in
 * PatchModule, which logs each successful write so that RemoveImportHooks can undo it.
 * HookReplacementFor answers the same question for an address obtained in another way. The lock
 * guards both lists and is not recursive.
 */
#include "uilib/controls/ImportHooks.h"

#include <tlhelp32.h>

#include <cstring>
#include <string>
#include <vector>

namespace lqa {
namespace {

// `exported` identifies the hook: entries are matched by this address, and a second hook for it is
// refused. `module` is compared with the library names in import descriptors, so it has to be
// spelled as they spell it, apart from case.
struct CHook {
    std::string module;
    std::string function;
    void *exported;
    void *replacement;
    bool skipOwnModule;
};

// An import-table entry this code wrote, with what it held before.
struct CPatchedEntry {
    HMODULE module;
    void **entry;
    void *original;
    void *replacement;
};

// Heap records, never destroyed by static destructors: the unload path runs before them.
SRWLOCK g_lock = SRWLOCK_INIT;
// Both lists are created together by the first AddImportHook and dropped together by
// RemoveImportHooks, so testing g_hooks for null covers g_patched too.
std::vector<CHook> *g_hooks;
std::vector<CPatchedEntry> *g_patched;

// An SRW lock cannot be taken twice by one thread, so the internal patch helpers leave locking to
// the public functions. Calling one of those while this object exists would deadlock.
class CExclusive {
public:
    CExclusive() { AcquireSRWLockExclusive(&g_lock); }
    ~CExclusive() { ReleaseSRWLockExclusive(&g_lock); }
};

HMODULE OwnModule()
{
    return ModuleOfAddress(reinterpret_cast<const void *>(&AddImportHook));
}

// Reads the headers of a mapped image, where table positions are offsets from the load address.
// Null means that there is nothing to patch: no valid headers or no import directory.
const IMAGE_IMPORT_DESCRIPTOR *ImportDescriptors(HMODULE module)
{
    auto *base = reinterpret_cast<const BYTE *>(module);
    auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    if (!base || dos->e_magic != IMAGE_DOS_SIGNATURE)
        return nullptr;
    auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    // The magic number also has to match this build's header layout, since the fields read below
    // sit elsewhere in an image of the other bitness.
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC)
        return nullptr;
    if (nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT)
        return nullptr;
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress || dir.Size < sizeof(IMAGE_IMPORT_DESCRIPTOR))
        return nullptr;
    return reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
}

bool IsWritable(DWORD protect)
{
    // The low byte holds the basic protection, and modifiers such as PAGE_GUARD (0x100) lie above
    // it: 0x104 is reduced to 0x04, PAGE_READWRITE.
    const DWORD p = protect & 0xFF;
    return p == PAGE_READWRITE || p == PAGE_WRITECOPY || p == PAGE_EXECUTE_READWRITE || p == PAGE_EXECUTE_WRITECOPY;
}

bool IsExecutable(DWORD protect)
{
    const DWORD p = protect & 0xFF;
    return p == PAGE_EXECUTE || p == PAGE_EXECUTE_READ || p == PAGE_EXECUTE_READWRITE || p == PAGE_EXECUTE_WRITECOPY;
}

// Writes one entry. A read-only page is made writable for the write alone, through the
// entry's own address range (one page), keeping its execute right: other threads may be
// running code that shares the page.
bool WriteEntry(void **entry, void *value)
{
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(entry, &info, sizeof info) || info.State != MEM_COMMIT)
        return false;
    if (IsWritable(info.Protect)) {
        // The exchange is atomic, so a thread calling through the entry meanwhile gets either the
        // old or the new address, never a mixture.
        InterlockedExchangePointer(entry, value);
        return true;
    }
    const DWORD writable = IsExecutable(info.Protect) ? PAGE_EXECUTE_READWRITE : PAGE_READWRITE;
    DWORD previous = 0;
    if (!VirtualProtect(entry, sizeof *entry, writable, &previous))
        return false;
    InterlockedExchangePointer(entry, value);
    DWORD ignored = 0;
    // VirtualProtect fails without a place for the old protection, so the unneeded value is still
    // received.
    VirtualProtect(entry, sizeof *entry, previous, &ignored);
    FlushInstructionCache(GetCurrentProcess(), entry, sizeof *entry);
    return true;
}

// The caller must hold the lock exclusively, because this appends to g_patched. A null `visited`
// limits the work to `module`; otherwise loaded imports are patched first. If A and B import each
// other, A is reached again through B, but an entry replaced there no longer matches `exported`
// and is not logged twice.
void PatchModule(const CHook &hook, HMODULE module, std::vector<HMODULE> *visited)
{
    if (hook.skipOwnModule && module == OwnModule())
        return;
    const IMAGE_IMPORT_DESCRIPTOR *imports = ImportDescriptors(module);
    if (!imports)
        return;
    auto *base = reinterpret_cast<BYTE *>(module);
    if (visited) {
        for (const IMAGE_IMPORT_DESCRIPTOR *d = imports; d->Name; ++d) {
            // Only finds modules that are already loaded and adds no reference to them.
            HMODULE imported = GetModuleHandleA(reinterpret_cast<const char *>(base + d->Name));
            if (!imported)
                continue;
            bool seen = false;
            for (HMODULE m : *visited)
                seen = seen || m == imported;
            if (seen)
                continue;
            // Recorded before the recursion, which is what ends circular imports.
            visited->push_back(imported);
            PatchModule(hook, imported, visited);
        }
    }
    // A module may import from one library through several descriptors (one per import
    // library it was linked with): the first entry of any of them is the one.
    for (const IMAGE_IMPORT_DESCRIPTOR *d = imports; d->Name; ++d) {
        if (_stricmp(reinterpret_cast<const char *>(base + d->Name), hook.module.c_str()) != 0)
            continue;
        for (auto **entry = reinterpret_cast<void **>(base + d->FirstThunk); *entry; ++entry) {
            // Comparing addresses instead of names also catches functions imported by ordinal.
            if (*entry != hook.exported)
                continue;
            // A failed write is not logged, so removal never touches an entry that was not
            // changed.
            if (WriteEntry(entry, hook.replacement))
                g_patched->push_back({module, entry, hook.exported, hook.replacement});
            return;
        }
    }
}

void PatchAllModules(const CHook &hook)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    MODULEENTRY32W entry;
    entry.dwSize = sizeof entry;
    // No `visited` list is needed, as the snapshot already names the modules one by one.
    for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry))
        PatchModule(hook, entry.hModule, nullptr);
    CloseHandle(snapshot);
}

} // namespace

HMODULE ModuleOfAddress(const void *address)
{
    MEMORY_BASIC_INFORMATION info;
    if (!address || !VirtualQuery(address, &info, sizeof info) || info.State != MEM_COMMIT)
        return nullptr;
    // For an address inside a loaded image, the allocation base is the load address, which is also
    // the value of its HMODULE.
    return static_cast<HMODULE>(info.AllocationBase);
}

bool AddImportHook(const char *module, const char *function, void *replacement, bool skipOwnModule)
{
    // The exporting module has to be loaded already; this call does not load it.
    HMODULE exporter = GetModuleHandleA(module);
    void *exported = exporter ? reinterpret_cast<void *>(GetProcAddress(exporter, function)) : nullptr;
    if (!exported || !replacement)
        return false;
    CExclusive lock;
    if (!g_hooks) {
        g_hooks = new std::vector<CHook>;
        g_patched = new std::vector<CPatchedEntry>;
    }
    for (const CHook &h : *g_hooks)
        if (h.exported == exported)
            return false;
    // Newest first, as lookups expect.
    g_hooks->insert(g_hooks->begin(), CHook{module, function, exported, replacement, skipOwnModule});
    PatchAllModules(g_hooks->front());
    return true;
}

void PatchLoadedModule(HMODULE module)
{
    // A data-file or image-resource load hands out a tagged handle, never an image to patch.
    if (!module || (reinterpret_cast<ULONG_PTR>(module) & 3))
        return;
    CExclusive lock;
    if (!g_hooks)
        return;
    for (const CHook &hook : *g_hooks) {
        // Each hook needs a fresh list, or modules visited for the first hook would be skipped for
        // the next.
        std::vector<HMODULE> visited;
        PatchModule(hook, module, &visited);
    }
}

void *HookReplacementFor(void *address)
{
    // Shared mode lets lookups run side by side, while adding and removing hooks still excludes
    // them.
    AcquireSRWLockShared(&g_lock);
    void *result = address;
    if (g_hooks)
        for (const CHook &h : *g_hooks)
            if (h.exported == address) {
                result = h.replacement;
                break;
            }
    ReleaseSRWLockShared(&g_lock);
    return result;
}

void RemoveImportHooks()
{
    CExclusive lock;
    if (!g_hooks)
        return;
    for (const CPatchedEntry &p : *g_patched) {
        // Only modules still loaded at their old place, and entries still holding ours.
        HMODULE holder = nullptr;
        // The reference count stays unchanged, so there is no handle to release here.
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCWSTR>(p.entry), &holder) ||
            holder != p.module)
            continue;
        // An entry that someone else has overwritten since is left alone, as restoring it would
        // cut off their redirection.
        if (*p.entry == p.replacement)
            WriteEntry(p.entry, p.original);
    }
    delete g_patched;
    delete g_hooks;
    // Null pointers put the code back in its initial state, so a later AddImportHook starts with
    // new lists.
    g_patched = nullptr;
    g_hooks = nullptr;
}

bool ImportHooksInstalled()
{
    AcquireSRWLockShared(&g_lock);
    const bool installed = g_hooks && !g_hooks->empty();
    ReleaseSRWLockShared(&g_lock);
    return installed;
}

} // namespace lqa
