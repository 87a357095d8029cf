// IDeliveryCount: what an own filter has passed downstream, and the end of its delivery,
// answered by the resizer and the audio filter beside their configuration interfaces. The
// engine asks it when a conversion ends: a run in which neither filter delivered anything has
// written no picture and no sound. A user's stop ends both filters' delivery first, so that
// what they passed on before reaches the file ahead of the end of stream.
#pragma once

#include <windows.h>
#include <unknwn.h>

inline constexpr IID IID_IDeliveryCount = {0xf2dabc91, 0x589e, 0x4869, {0x9d, 0x7a, 0x50, 0xf2, 0xcb, 0x26, 0x35, 0x18}};

struct IDeliveryCount : public IUnknown {
    // Media samples handed to the output pin since streaming last started (kept after the
    // stop until the next start); E_POINTER for a null pointer.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetDeliveredSamples(LONGLONG *count) = 0;
    // Ends the output stream now, behind everything delivered before (a sample being handled
    // is finished first); what still arrives is dropped until a flush or Stop. S_FALSE when
    // the stream has ended already or the filter is stopped.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE EndDelivery() = 0;
    // The end time of the last sample passed on since streaming started: S_OK, or S_FALSE
    // once the output stream has ended; E_FAIL before the first sample; E_POINTER for null.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE GetDeliveredEnd(REFERENCE_TIME *end) = 0;
    // Holds this filter's delivery to at most `lead` ahead of what `leader` has passed on,
    // until the leader's stream ends (null ends the pacing). In a conversion the sound is
    // paced behind the pictures, so a user's stop ends both near one time. E_NOTIMPL where
    // the filter is never paced.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE PaceBehind(IDeliveryCount *leader, REFERENCE_TIME lead) = 0;
};

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IDeliveryCount, 0xf2dabc91, 0x589e, 0x4869, 0x9d, 0x7a, 0x50, 0xf2, 0xcb, 0x26, 0x35, 0x18)
#endif
