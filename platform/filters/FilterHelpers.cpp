/*
 * Merges a pin's own buffer needs into the request passed in, which it changes in place, then
 * commits the result to the allocator.
 */
#include "platform/filters/FilterHelpers.h"

#include <algorithm>

HRESULT SizeAllocator(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp, long minBuffers, long minBytes)
{
    pProp->cBuffers = std::max(pProp->cBuffers, minBuffers);
    pProp->cbBuffer = std::max(pProp->cbBuffer, minBytes);
    // Allocators refuse a zero alignment.
    if (pProp->cbAlign <= 0)
        pProp->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = KV_DS_HR(pAlloc->SetProperties(pProp, &actual));
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer >= minBytes ? S_OK : KV_DS_HR(VFW_E_SIZENOTSET);
}
