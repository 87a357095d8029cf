/*
 * Measures when the video and audio of a media file start and end, by running ffprobe and reading
 * its compact output. ReadSpans sorts the lines into streams and packets, ProbeFields splits each
 * into keys and values, and the packets then widen the span of their type. If the run fails,
 * errors holds the output and no span is filled.
 */
#include "tests/support/StreamSpans.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "tests/support/HostCommand.h"

namespace kvtest {

double FileSpans::Start() const
{
    // The huge value stands for a missing stream, so it loses to a real one. With neither present
    // the result is 1e9, and -1e9 from End().
    return std::min(video.present ? video.start : 1e9, audio.present ? audio.start : 1e9);
}

double FileSpans::End() const
{
    return std::max(video.present ? video.end : -1e9, audio.present ? audio.end : -1e9);
}

// Splits at each bar and then at the first equals sign. "packet|stream_index=0|pts_time=0.04"
// gives two entries, as the leading word has no equals sign.
std::map<std::string, std::string> ProbeFields(const std::string &line)
{
    std::map<std::string, std::string> fields;
    std::stringstream in(line);
    std::string part;
    while (std::getline(in, part, '|')) {
        const size_t eq = part.find('=');
        if (eq != std::string::npos)
            fields[part.substr(0, eq)] = part.substr(eq + 1);
    }
    return fields;
}

FileSpans ReadSpans(const std::string &path)
{
    FileSpans spans;
    const HostCommandResult r = RunHostCommand(
        {"/usr/bin/ffprobe", "-v", "error", "-show_entries",
         "stream=index,codec_type,start_time:packet=stream_index,pts_time,dts_time,duration_time", "-of", "compact",
         HostPathOf(path)});
    if (!r.started || r.exitCode != 0) {
        spans.errors = r.output + r.error;
        return spans;
    }
    std::map<int, std::string> types;
    std::map<int, std::string> starts;
    std::vector<std::map<std::string, std::string>> packets;
    std::stringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("stream|", 0) == 0) {
            std::map<std::string, std::string> f = ProbeFields(line);
            types[std::atoi(f["index"].c_str())] = f["codec_type"];
            starts[std::atoi(f["index"].c_str())] = f["start_time"];
        } else if (line.rfind("packet|", 0) == 0) {
            packets.push_back(ProbeFields(line));
        }
    }
    for (const auto &t : types) {
        spans.videoStreams += t.second == "video";
        spans.audioStreams += t.second == "audio";
    }
    // Packets wait until all lines are read, so the type of their stream is known whichever
    // section comes first.
    for (auto &p : packets) {
        const int index = std::atoi(p["stream_index"].c_str());
        const std::string &type = types[index];
        StreamSpan &span = type == "video" ? spans.video : spans.audio;
        if (type != "video" && type != "audio")
            continue;
        // Falls back to the decoding time when there is no presentation time; a packet with
        // neither is left out.
        const std::string &at = p["pts_time"] != "N/A" ? p["pts_time"] : p["dts_time"];
        if (at.empty() || at == "N/A")
            continue;
        const double start = std::atof(at.c_str());
        // An unknown duration counts as zero. A packet at 1.96 lasting 0.04 moves the end to 2.0.
        const double length = p["duration_time"] == "N/A" ? 0.0 : std::atof(p["duration_time"].c_str());
        span.present = true;
        // Packets may be listed in decoding order, so the earliest and latest times are searched
        // for rather than taken from the first and last packet.
        span.start = std::min(span.start, start);
        span.end = std::max(span.end, start + length);
    }
    // Where the container says a stream starts (an edit list hides an encoder's priming
    // packets), when it says so.
    for (const auto &t : types) {
        StreamSpan &span = t.second == "video" ? spans.video : spans.audio;
        const std::string &start = starts[t.first];
        if (span.present && !start.empty() && start != "N/A")
            span.start = std::atof(start.c_str());
    }
    spans.ok = true;
    return spans;
}

}  // namespace kvtest
