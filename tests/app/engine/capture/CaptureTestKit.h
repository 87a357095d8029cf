// What the capture tests share: the conversion tests' fixture (COM, scratch folder, log,
// options), the test devices by name, and a message pump for graphs run on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "app/engine/capture/DevCnvManager.h"
#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/platform/capture/TestCaptureDevices.h"
#include "tests/support/MessagePump.h"

namespace kvtest {

// One video device "Kinovar test camera" and one audio device "Kinovar test microphone".
std::vector<TestDeviceEntry> CameraAndMicrophone();
std::vector<TestDeviceEntry> MicrophoneOnly();

// The index of the device of that name in the list, or -1 (the prefix may list devices of its
// own, such as Wine's audio input, so tests pick theirs by name).
int VideoDeviceIndex(const CDeviceList& list, const char* name);
int AudioDeviceIndex(const CDeviceList& list, const char* name);


// A capture manager set up the way the shell drives it: the profile's parameter block, the
// graph made, the test devices chosen by name and their filters added.
class CaptureTest : public ConversionTest {
protected:
    void Choose(CDevCnvManager& manager, bool withAudio = true);
};

}  // namespace kvtest
