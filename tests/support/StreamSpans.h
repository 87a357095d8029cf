// Where a file's picture and sound start and end, as ffprobe reads its packets: the judge of
// streams that must start and end together.
#pragma once

#include <map>
#include <string>

namespace kvtest {

struct StreamSpan {
    bool present = false;
    double start = 1e9, end = -1e9;  // seconds, over every packet
};

struct FileSpans {
    bool ok = false;
    std::string errors;
    StreamSpan video, audio;
    int videoStreams = 0, audioStreams = 0;

    double Start() const;
    double End() const;
};

// The spans of the video and of the audio packets (each kind over its streams); the container's
// own start of a stream (an edit list hiding an encoder's priming packets) where it states one.
FileSpans ReadSpans(const std::string &path);

// The key=value fields of one line of ffprobe's compact output.
std::map<std::string, std::string> ProbeFields(const std::string &line);

}  // namespace kvtest
