// IColorCnvConfig: the colour-space converter's configuration interface, methods in slot order.
// Both methods are accepted and change nothing: the converter has no settings.
#pragma once

#include <windows.h>

#include "filters/include/VistrelIds.h"

struct IColorCnvConfig : public IUnknown {
    // Four values, not kept; S_OK.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetParams(int param1, int param2, int param3, int param4) = 0;
    // One value, not kept; S_OK.
    [[nodiscard]] virtual HRESULT STDMETHODCALLTYPE SetOption(int option) = 0;
};

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IColorCnvConfig, 0x618c8d12, 0x3bcc, 0x4ff3, 0xb4, 0xd8, 0xd9, 0x89, 0xf1, 0xb0, 0x5f, 0x4d)
#endif
