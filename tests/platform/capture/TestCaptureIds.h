// The test capture hardware of kvtestcapture.ax: class ids, the layout a test gives the
// devices made from then on, and the module's exports for it. The module records every call
// the engine makes on the devices, their crossbars and mixer lines, one line each.
#pragma once

#include <windows.h>
#include <dshow.h>

// {7A3C1E20-5D4B-4C8E-9F61-2B7D0A9E3C01}
static const GUID CLSID_KvTestVideoCapture = {0x7a3c1e20, 0x5d4b, 0x4c8e, {0x9f, 0x61, 0x2b, 0x7d, 0x0a, 0x9e, 0x3c, 0x01}};
// {7A3C1E20-5D4B-4C8E-9F61-2B7D0A9E3C02}
static const GUID CLSID_KvTestAudioCapture = {0x7a3c1e20, 0x5d4b, 0x4c8e, {0x9f, 0x61, 0x2b, 0x7d, 0x0a, 0x9e, 0x3c, 0x02}};

constexpr int kKvMaxCrossbarInputs = 8;
constexpr int kKvMaxMixerLines = 6;

// One crossbar: its video inputs (physical connector types, input pins first in pin order,
// then one "Audio Line" input related to video input 0), and its outputs: 0 the video
// decoder output, 1 the audio decoder output, 2 a second video output.
struct KvCrossbarLayout {
    int inputCount;
    LONG inputTypes[kKvMaxCrossbarInputs];
    DWORD unroutableInputs;  // bit i: CanRoute(any output, video input i) answers S_FALSE
};

struct KvCaptureLayout {
    // Crossbars before the video capture filter's analog input: 0, 1 or 2. Crossbar 0 feeds
    // the analog input from its output 0; crossbar 1 feeds input `feedInput` of crossbar 0.
    int crossbarCount;
    KvCrossbarLayout crossbars[2];
    int feedInput;
    // With two crossbars: crossbar 0's output 2 also feeds crossbar 1's input `cycleInput`
    // (a wiring cycle); -1 for none.
    int cycleInput;
    BOOL tuner;           // the video device answers IAMTVTuner
    LONG width, height;   // RGB24 test pattern
    LONG framesPerSecond;
    LONG videoFrames;     // frames delivered after Run, then the device holds until Stop
    LONG audioMs;         // tone delivered after Run in 100 ms buffers, then it holds
    int mixerLines;       // input pins of the audio device
    WCHAR mixerNames[kKvMaxMixerLines][128];
    int lineWithoutMixer;  // an input pin that does not answer IAMAudioInputMixer; -1 for none
    double mixLevels[kKvMaxMixerLines];  // below 0: get_MixLevel fails until a level is put
    int enabledLine;       // the line enabled at creation; -1 for none
};

// One crossbar with tuner, composite and S-Video inputs; 2 s of 320x240 pattern at 25 frames
// per second and of tone; three mixer lines, none enabled, at level 0.5.
inline KvCaptureLayout KvDefaultCaptureLayout()
{
    KvCaptureLayout l = {};
    l.crossbarCount = 1;
    l.crossbars[0].inputCount = 3;
    l.crossbars[0].inputTypes[0] = PhysConn_Video_Tuner;
    l.crossbars[0].inputTypes[1] = PhysConn_Video_Composite;
    l.crossbars[0].inputTypes[2] = PhysConn_Video_SVideo;
    l.cycleInput = -1;
    l.width = 320;
    l.height = 240;
    l.framesPerSecond = 25;
    l.videoFrames = 50;
    l.audioMs = 2000;
    l.mixerLines = 3;
    const WCHAR *names[] = {L"Line In", L"Microphone", L"CD Audio"};
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; names[i][c] && c < 127; ++c)
            l.mixerNames[i][c] = names[i][c];
        l.mixLevels[i] = 0.5;
    }
    l.lineWithoutMixer = -1;
    l.enabledLine = -1;
    return l;
}

// What the devices have delivered since the call record was last cleared.
struct KvCaptureDelivered {
    LONG videoFrames;
    LONG audioMs;
};

// Exported by the module.
typedef HRESULT(WINAPI *PFN_KvSetCaptureLayout)(const KvCaptureLayout *layout);
#define KV_SET_CAPTURE_LAYOUT "KvSetCaptureLayout"
// Copies the call record (lines separated by '\n') into buffer; the size it needs when larger.
typedef int(WINAPI *PFN_KvReadCaptureCalls)(char *buffer, int size);
#define KV_READ_CAPTURE_CALLS "KvReadCaptureCalls"
typedef void(WINAPI *PFN_KvClearCaptureCalls)();
#define KV_CLEAR_CAPTURE_CALLS "KvClearCaptureCalls"
typedef void(WINAPI *PFN_KvReadCaptureDelivered)(KvCaptureDelivered *delivered);
#define KV_READ_CAPTURE_DELIVERED "KvReadCaptureDelivered"
