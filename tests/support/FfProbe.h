// Reads a media file back with Debian's ffprobe (/usr/bin/ffprobe), the independent judge of
// what the project writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

struct ProbeStream {
    int index = -1;
    std::string codecType;  // "video", "audio", ...
    std::string codecName;  // "rawvideo", "pcm_s16le", "mpeg4", ...
    std::string pixFmt;     // "bgr24", "yuyv422", ...
    int width = 0;
    int height = 0;
    int64_t headerFrames = -1;  // nb_frames as the container states it; -1 when not stated
    int64_t readFrames = -1;    // nb_read_frames: frames actually decoded (-count_frames)
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    double duration = -1.0;     // seconds; -1 when not known
    double frameRate = 0.0;     // avg_frame_rate as a number; 0 when not stated
    int64_t packets = 0;        // with ProbeOptions::sumPackets
    int64_t packetBytes = 0;
};

struct ProbeResult {
    bool ran = false;       // ffprobe could be started
    int exitCode = -1;
    std::string formatName; // "avi", "wav", ...
    double duration = -1.0;
    std::vector<ProbeStream> streams;
    std::string errors;     // what ffprobe complained about (error level), and start failures

    // ffprobe opened the file and reported at least one stream.
    bool Ok() const { return ran && exitCode == 0 && !streams.empty(); }
    const ProbeStream *Video() const { return First("video"); }
    const ProbeStream *Audio() const { return First("audio"); }
    const ProbeStream *First(const std::string &codecType) const;
};

struct ProbeOptions {
    bool countFrames = true;  // decode every frame (-count_frames)
    bool sumPackets = false;  // also add up every packet's size per stream
};

ProbeResult ProbeFile(const std::string &path, const ProbeOptions &options = ProbeOptions());

// Parses ffprobe's compact output (stream|k=v|..., format|..., packet|...); lines of any other
// shape are taken as complaints and appended to `errors`.
void ParseProbeOutput(const std::string &text, ProbeResult &result);

}  // namespace kvtest
