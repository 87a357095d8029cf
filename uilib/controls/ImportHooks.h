// Import-table hooks: a function of a system module is redirected in the import address
// table of every loaded module, and of every module loaded later through the LoadLibrary
// replacements, until the hooks are removed.
//
// Contract:
// - The list of hooks and every table write happen under one lock, so two threads that load
//   modules while hooks are added or removed never patch one entry twice.
// - An entry is written with the rights of its own page kept: only that page changes, and
//   only for the write, so code that shares the page keeps running on other threads.
// - Every entry written is remembered; removal restores exactly those that still hold the
//   replacement, in modules that are still loaded. Removal walks no module list, so it may
//   run under the loader lock (library unload), but never at process exit.
#pragma once

#include <windows.h>

namespace lqa {

// Adds a hook and patches every loaded module. False when the exporting module or function
// is unknown, or a hook for the same function exists already (nothing is patched twice).
bool AddImportHook(const char *module, const char *function, void *replacement, bool skipOwnModule);
// Patches a module that has just been loaded (and the loaded modules it imports from) with
// every hook.
void PatchLoadedModule(HMODULE module);
// The replacement of a hooked function's exported address, else `address` itself.
void *HookReplacementFor(void *address);
// Restores every entry written and drops every hook.
void RemoveImportHooks();
// True once a hook exists.
bool ImportHooksInstalled();

// The module that holds `address` (its allocation base), null when none.
HMODULE ModuleOfAddress(const void *address);

} // namespace lqa
