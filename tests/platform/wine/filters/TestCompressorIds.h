// The test compressors of kvtestcompressors.ax: class ids, the instance names under which they
// are registered in the video and audio compressor categories (holding the texts the engine's
// preselection looks for), and the capability table of the audio one.
#pragma once

#include <windows.h>

// {6F4E2A10-3B7C-4D61-9A52-0C8E1D7B4A01}
static const GUID CLSID_KvTestVideoCompressor = {0x6f4e2a10, 0x3b7c, 0x4d61, {0x9a, 0x52, 0x0c, 0x8e, 0x1d, 0x7b, 0x4a, 0x01}};
// {6F4E2A10-3B7C-4D61-9A52-0C8E1D7B4A02}
static const GUID CLSID_KvTestAudioCompressor = {0x6f4e2a10, 0x3b7c, 0x4d61, {0x9a, 0x52, 0x0c, 0x8e, 0x1d, 0x7b, 0x4a, 0x02}};

#define KV_TEST_VIDEO_COMPRESSOR_INSTANCE L"Kinovar test xvid compressor"
#define KV_TEST_AUDIO_COMPRESSOR_INSTANCE L"Kinovar test MPEG Layer-3 compressor"

// One output format the audio compressor offers through IAMStreamConfig: MPEG Layer-3 at this
// rate, channel count and byte rate (a valid MP3 bit rate times 125).
struct KvTestAudioCap {
    DWORD sampleRate;
    WORD channels;
    DWORD bytesPerSecond;
};

// Exported by the module: replaces the capability table (at most 32 entries) for filters made
// afterwards; null or 0 restores the default of 44.1 kHz stereo at 64, 96, 128 and 192 kbit/s.
typedef HRESULT(WINAPI *PFN_KvSetTestAudioCaps)(const KvTestAudioCap *caps, int count);
#define KV_SET_TEST_AUDIO_CAPS "KvSetTestAudioCaps"
