// Class ids and interfaces that belong to the stand-ins alone; the outside filters' ids they
// answer come from platform/dshow/OutsideFilterIds.h.
#pragma once

#include <windows.h>
#include <objbase.h>

#include "platform/dshow/OutsideFilterIds.h"

// The AVI splitter has an id of its own: it takes only the files it can hand out and leaves
// the rest to the system's splitter.
// {C1E8D734-5B0F-4C54-9E1D-2A6F0B7C83D5}
inline constexpr GUID CLSID_KvAviSplitter = {0xc1e8d734, 0x5b0f, 0x4c54, {0x9e, 0x1d, 0x2a, 0x6f, 0x0b, 0x7c, 0x83, 0xd5}};
// The record of configuration calls the encoding multiplexers keep for tests.
// {7D0C3F5E-2B61-4E8A-9C47-1F3A8B6D2E90}
inline constexpr GUID IID_IKvCallRecord = {0x7d0c3f5e, 0x2b61, 0x4e8a, {0x9c, 0x47, 0x1f, 0x3a, 0x8b, 0x6d, 0x2e, 0x90}};


// Every configuration call a stand-in took, as "slot(value,...) slot(...)" in call order.
struct IKvCallRecord : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCalls(LPSTR text, ULONG size) = 0;
};
