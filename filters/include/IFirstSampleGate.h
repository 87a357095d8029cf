// IFirstSampleGate: whether the first timed sample of the streaming run has reached an own
// filter, and its start time, answered by the resizer and the audio filter beside their
// configuration interfaces. Their GetFirstSampleTime methods keep their own rules (the
// resizer's refuses a start of 0 or earlier); this one tells the arrival itself, so a caller
// can wait for the event instead of polling a method that may never succeed.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <strmif.h>

inline constexpr IID IID_IFirstSampleGate = {0xee9463fb, 0x8a9a, 0x4d75, {0xbe, 0x3c, 0x2e, 0xe8, 0xf4, 0x58, 0xf4, 0xbd}};

struct IFirstSampleGate : public IUnknown {
    // S_OK and the start time (any value, 0 and negative included) once the run's first timed
    // sample has arrived; S_FALSE before, leaving *start as it was. E_POINTER for null.
    virtual HRESULT STDMETHODCALLTYPE GetFirstSample(REFERENCE_TIME *start) = 0;
    // A manual-reset event, set from that arrival until the filter starts over (the resizer at
    // its stop, the audio filter at its start). The filter owns the handle: it stays valid
    // while the caller holds a reference and must not be closed. E_POINTER for null.
    virtual HRESULT STDMETHODCALLTYPE GetFirstSampleEvent(HANDLE *event) = 0;
};

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IFirstSampleGate, 0xee9463fb, 0x8a9a, 0x4d75, 0xbe, 0x3c, 0x2e, 0xe8, 0xf4, 0x58, 0xf4, 0xbd)
#endif
