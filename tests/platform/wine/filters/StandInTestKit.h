// Graph pieces for the stand-in filter tests: the stand-ins created by class id (so through
// the prefix registration, as the engine creates them), sources of generated PCM and RGB24,
// a pass-through that swallows end of stream (to stop a graph the way a ranged conversion
// ends), and readers of what the File Writer left on disk.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dshow/dshow_base.h"
#include "platform/wine/filters/PlatformFilterIds.h"
#include "tests/platform/dshow/DShowTestKit.h"
#include "tests/support/MediaPattern.h"

namespace kvtest {

using Microsoft::WRL::ComPtr;

// A stand-in created by class id and added to the graph under `name`.
HRESULT AddFilter(IGraphBuilder *graph, const CLSID &clsid, LPCWSTR name, ComPtr<IBaseFilter> &filter);
// Names the File Writer's file through IFileSinkFilter2.
HRESULT SetOutputFile(IBaseFilter *writer, const std::string &path, bool overwrite);

// The first pin of that direction that is not connected (referenced), or null.
ComPtr<IPin> FreePin(IBaseFilter *filter, PIN_DIRECTION dir);
int CountPins(IBaseFilter *filter, PIN_DIRECTION dir);
// Connects the first free output of `from` to the first free input of `to`, directly.
HRESULT ConnectFree(IGraphBuilder *graph, IBaseFilter *from, IBaseFilter *to);

CMediaType PcmType(const PcmFormat &format);
// The pattern sound in samples of chunkMs, timed from 0.
std::vector<TestFrame> PcmFrames(const PcmFormat &format, uint32_t durationMs, uint32_t chunkMs);
std::vector<uint8_t> PcmBytes(const PcmFormat &format, uint32_t durationMs);
// Bottom-up BGR24 pattern frames at `fps`.
CMediaType Rgb24Type(int width, int height, int fps);
std::vector<TestFrame> Rgb24Frames(int width, int height, int fps, int count);

// A source added to the graph; `source` keeps a reference of its own.
HRESULT AddSource(IGraphBuilder *graph, const CMediaType &mt, std::vector<TestFrame> frames, LPCWSTR name,
                  CTestSource **source);

// A pass-through that delivers every sample and never passes end of stream on.
HRESULT AddEosBlocker(IGraphBuilder *graph, ComPtr<IBaseFilter> &filter);

// A pass-through that attaches `changed` to the sample at index `at` (a type change in the stream).
HRESULT AddTypeChanger(IGraphBuilder *graph, const CMediaType &changed, int at, ComPtr<IBaseFilter> &filter);

std::vector<uint8_t> ReadFileBytes(const std::string &path);
uint32_t ReadU32(const std::vector<uint8_t> &b, size_t at);
// The payload of the first RIFF chunk with that id at or after `from` (chunks walked from
// offset 12); empty when absent. *offset receives the payload's position.
std::vector<uint8_t> RiffChunk(const std::vector<uint8_t> &file, uint32_t id, size_t *offset = nullptr);

// Bit rate (kbit/s) of the MPEG audio frame header at the start of `data`; 0 when none.
int Mp3FrameBitrate(const uint8_t *data, size_t size);

}  // namespace kvtest
