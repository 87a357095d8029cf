// Puts devices of kvtestcapture.ax (built beside the test programs) into the video and audio
// input device categories for the life of the object, and reaches the module's layout, call
// record and delivery counts. Tests that use it, or that count what those categories hold,
// share the CTest resource lock "capture_devices".
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/platform/capture/TestCaptureIds.h"

namespace kvtest {

struct TestDeviceEntry {
    bool audio;
    std::wstring instance;      // the registry key's name; the enumerator lists keys in name order
    std::wstring friendlyName;
    bool withFriendlyName = true;  // false: the entry's "FriendlyName" value is removed
};

class CTestCaptureDevices {
public:
    explicit CTestCaptureDevices(const std::vector<TestDeviceEntry> &entries);
    ~CTestCaptureDevices();
    CTestCaptureDevices(const CTestCaptureDevices &) = delete;
    CTestCaptureDevices &operator=(const CTestCaptureDevices &) = delete;

    // S_OK when the module and every entry are registered.
    HRESULT Result() const { return m_hr; }

    // The layout of devices made from now on; the module's default until set.
    HRESULT SetLayout(const KvCaptureLayout &layout);
    static KvCaptureLayout DefaultLayout();
    std::string Calls();
    // The call lines that contain `part`, in order.
    std::vector<std::string> CallsWith(const std::string &part);
    void ClearCalls();
    KvCaptureDelivered Delivered();

private:
    template <typename F>
    F Export(const char *name);

    HMODULE m_module = nullptr;
    HRESULT m_hr = E_FAIL;
    std::vector<TestDeviceEntry> m_entries;
};

}  // namespace kvtest
