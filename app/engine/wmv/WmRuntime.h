// The Windows Media runtime, loaded on first use from the system folder only: a runtime file
// planted beside the program (or anywhere else on the search path) is never picked up.
#pragma once

#include <windows.h>
#include <wmsdkidl.h>

#include <functional>

// Makes a profile manager; what CWmvHelper calls. Tests hand the helper a scripted one.
using WmProfileManagerFactory = std::function<HRESULT(IWMProfileManager**)>;

// WMCreateProfileManager of "<system folder>\wmvcore.dll". A runtime that cannot be loaded
// gives its load error as an HRESULT; a runtime without the export gives
// HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND).
[[nodiscard]] HRESULT CreateSystemWmProfileManager(IWMProfileManager** manager);
