// How a host hands its log sink to the module behind an object it created: the filters of our
// own modules answer it, so their failed steps reach the host's log file. Objects of other
// modules do not, and keep their own output.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "base/log/StepLog.h"

// {5E0B7A52-3C1D-4B8E-9F21-6A7C0D4E1B93}
inline constexpr IID IID_ILogSinkTarget = {0x5e0b7a52, 0x3c1d, 0x4b8e,
                                           {0x9f, 0x21, 0x6a, 0x7c, 0x0d, 0x4e, 0x1b, 0x93}};

struct ILogSinkTarget : public IUnknown {
    // Sets the sink of the object's whole module (every object of it logs there from now on);
    // null restores the module's default. Returns S_OK.
    virtual HRESULT STDMETHODCALLTYPE SetSink(PFN_LOG_SINK sink) = 0;
};

// Hands this module's sink to the module behind object when it answers ILogSinkTarget;
// nothing otherwise.
void ShareLogSink(IUnknown* object);
