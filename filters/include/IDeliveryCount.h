// IDeliveryCount: what an own filter has passed downstream, answered by the resizer and the
// audio filter beside their configuration interfaces. The engine asks it when a conversion
// ends: a run in which neither filter delivered anything has written no picture and no sound.
#pragma once

#include <windows.h>
#include <unknwn.h>

inline constexpr IID IID_IDeliveryCount = {0x5becb54a, 0x9604, 0x4296, {0xa3, 0xa6, 0x79, 0x0c, 0xa3, 0x30, 0x6d, 0x7e}};

struct IDeliveryCount : public IUnknown {
    // Media samples handed to the output pin since streaming last started (kept after the
    // stop until the next start); E_POINTER for a null pointer.
    virtual HRESULT STDMETHODCALLTYPE GetDeliveredSamples(LONGLONG *count) = 0;
};

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IDeliveryCount, 0x5becb54a, 0x9604, 0x4296, 0xa3, 0xa6, 0x79, 0x0c, 0xa3, 0x30, 0x6d, 0x7e)
#endif
