// The module-wide state of the test capture hardware: the layout given by the test, the
// record of calls made on the devices, and what the devices delivered.
#pragma once

#include <windows.h>

#include <string>

#include "tests/platform/capture/TestCaptureIds.h"

namespace kvcapture {

KvCaptureLayout Layout();
void SetLayout(const KvCaptureLayout &layout);
KvCaptureLayout DefaultLayout();

// Appends one line to the call record (printf format).
void Record(const char *format, ...);
std::string Calls();
void ClearCalls();

void ResetDelivered();
void AddDeliveredVideoFrame();
void AddDeliveredAudioMs(LONG ms);
KvCaptureDelivered Delivered();

}  // namespace kvcapture
