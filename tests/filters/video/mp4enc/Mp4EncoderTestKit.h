// The MPEG-4 encoder made through COM in Wine's filter graph between a test source and a
// test sink, and the bitstream it delivered.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "filters/include/IMP4EncoderConfig.h"
#include "tests/platform/dshow/DShowTestKit.h"

namespace kvtest {

inline constexpr REFERENCE_TIME kFrame25 = 400000;

// The media subtype of a FOURCC given as four characters.
GUID FourCCSubtypeOf(const char *fourcc);
// An MPEG-4 output type as the downstream would propose it: Video, the FOURCC subtype,
// VideoInfo with that compression code and 24 bits.
CMediaType MakeMpeg4Type(const char *fourcc, LONG width, LONG height);
// `count` frames of the moving test pattern (bottom-up BGR24) at `avgTimePerFrame`.
std::vector<TestFrame> PatternFrames(int width, int height, int count, REFERENCE_TIME avgTimePerFrame);

// Writes the bytes to a new file; false when that fails.
bool WriteBytes(const std::string &path, const std::vector<BYTE> &bytes);

class CEncoderGraph : public TestGraph {
public:
    CEncoderGraph();
    ~CEncoderGraph();

    // Wine's filter graph, the encoder by class id (as "Video Encoder") and the sink; false
    // with `error` set on failure.
    bool Create();
    // Adds a source with the frames and connects it to the encoder's input.
    HRESULT ConnectInput(const CMediaType &mt, const std::vector<TestFrame> &frames);
    // Connects the encoder's output to the sink.
    HRESULT ConnectOutput();
    HRESULT Connect(const CMediaType &mt, const std::vector<TestFrame> &frames);
    // Runs to EC_COMPLETE (false on another ending or a timeout), then stops.
    bool RunToCompletion(DWORD timeoutMs = 60000);
    // The encoder's bit rate and frame rate.
    bool Config(int *bitrate, int *frameRate);
    // The type the sink was connected with, as a VIDEOINFOHEADER (zeros when none).
    VIDEOINFOHEADER OutputFormat();
    // The properties of the allocator between the encoder and the sink.
    ALLOCATOR_PROPERTIES OutputAllocator();
    // Every delivered sample's bytes, in order: a raw MPEG-4 elementary stream.
    std::vector<BYTE> Bitstream();
    Microsoft::WRL::ComPtr<IPin> EncoderPin(PIN_DIRECTION dir);

    Microsoft::WRL::ComPtr<IBaseFilter> encoder;
    Microsoft::WRL::ComPtr<IMP4EncoderConfig> config;
    Microsoft::WRL::ComPtr<CTestSource> source;
    Microsoft::WRL::ComPtr<CTestSink> sink;
    std::string error;
};

}  // namespace kvtest
