// Small pieces every filter of ours shares: its factory function, audio format blocks and
// allocator sizing.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <new>
#include <vector>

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

// The WAVEFORMATEX of an audio type with a usable WaveFormatEx block (channels, rate, byte rate
// and block align set; cbSize within the block), or null.
const WAVEFORMATEX *UsableWaveFormat(const CMediaType &mt);
// That format as a file stores it: a whole WAVEFORMATEX (cbSize 0 for a bare WAVEFORMAT) and its
// cbSize extra bytes.
std::vector<uint8_t> WaveFormatBlock(const CMediaType &mt);

// Asks the allocator for at least minBuffers buffers of minBytes (more when the downstream
// pin asked for more) and fails when it grants buffers smaller than minBytes.
HRESULT SizeAllocator(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp, long minBuffers, long minBytes);
