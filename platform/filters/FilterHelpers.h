// Small pieces every stand-in shares: its factory function and allocator sizing.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <new>

#include "platform/dshow/dshow_base.h"

// The factory function of a filter whose constructor takes (pUnk, phr); the class names it a
// friend. A constructor failure stays in *phr, and the class factory then deletes the object.
template <class T>
CUnknown *WINAPI NewFilter(LPUNKNOWN pUnk, HRESULT *phr)
{
    T *p = new (std::nothrow) T(pUnk, phr);
    if (!p && phr)
        *phr = E_OUTOFMEMORY;
    return p;
}

// Asks the allocator for at least minBuffers buffers of minBytes (more when the downstream
// pin asked for more) and fails when it grants buffers smaller than minBytes.
HRESULT SizeAllocator(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp, long minBuffers, long minBytes);
