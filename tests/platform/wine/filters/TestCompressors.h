// Puts the test compressors of kvtestcompressors.ax (built beside the test programs) into the
// video and audio compressor categories for the life of the object. Tests that use it, and
// tests that count what those categories hold, share the CTest resource lock
// "compressor_categories".
#pragma once

#include <windows.h>

#include <vector>

#include "tests/platform/wine/filters/TestCompressorIds.h"

namespace kvtest {

class CTestCompressors {
public:
    CTestCompressors();
    ~CTestCompressors();
    CTestCompressors(const CTestCompressors &) = delete;
    CTestCompressors &operator=(const CTestCompressors &) = delete;

    // S_OK when both compressors are registered.
    HRESULT Result() const { return m_hr; }
    // The audio compressor's capability table for filters made from now on; empty: the default.
    HRESULT SetAudioCaps(const std::vector<KvTestAudioCap> &caps);

private:
    HMODULE m_module = nullptr;
    HRESULT m_hr = E_FAIL;
};

}  // namespace kvtest
