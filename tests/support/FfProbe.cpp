/*
 * Runs ffprobe on the host and turns its compact output into a ProbeResult. ProbeFile maps the
 * paths, builds the command and runs it; ParseProbeOutput then splits each line into a section
 * name and key=value fields and files them under the stream index. Complaints come from three
 * places, the output, a report file and the command runner, and are joined in the errors text.
 */
#include "tests/support/FfProbe.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/HostCommand.h"

#ifdef _WIN32
#include <process.h>
#define KV_GETPID _getpid
#else
#include <unistd.h>
#define KV_GETPID getpid
#endif

namespace kvtest {

namespace {

const char kFfprobe[] = "/usr/bin/ffprobe";
const char kEnv[] = "/usr/bin/env";

// ffprobe's complaints go to a report file rather than stderr: the Wine bridge passes only
// standard output back, and the file reads the same natively and under Wine.
std::string ReportPathFor()
{
    // The process id separates concurrent test programs and the atomic counter separates calls and
    // threads within one, so no two running probes share a report.
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec)
        dir = std::filesystem::current_path();
    std::ostringstream name;
    name << "kv-ffprobe-" << KV_GETPID() << "-" << counter++ << ".log";
    return (dir / name.str()).u8string();
}

// FFREPORT separates its options with ':' and escapes with '\'.
std::string EscapeReportValue(const std::string &v)
{
    std::string out;
    for (char c : v) {
        // A host path /tmp/a:b becomes /tmp/a\:b; unescaped, its colon would end the file option
        // early.
        if (c == ':' || c == '\\' || c == '\'')
            out += '\\';
        out += c;
    }
    return out;
}

// The report starts with "Command line:" and the command; what follows is the complaints.
std::string ReadReport(const std::string &path)
{
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::string line, text;
    bool skipNext = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The heading sets the flag and is dropped; the line after it, the command itself, is
        // dropped too and clears the flag. Everything else that is not blank is kept. A report
        // that cannot be opened gives an empty text.
        if (skipNext || line == "Command line:") {
            skipNext = !skipNext;
            continue;
        }
        if (!line.empty())
            text += line + "\n";
    }
    return text;
}

// Splits "section|k=v|k=v" at unescaped '|' (compact output escapes '|' and '\' with '\').
std::vector<std::string> SplitFields(const std::string &line)
{
    // Starts with one empty field, so the result has at least one element and callers may read the
    // first without a check.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // The character after a backslash is taken literally: packet|a=x\|y|b=1 gives three
        // fields, the second being a=x|y. A lone backslash at the end of the line is kept as it
        // is.
        if (c == '\\' && i + 1 < line.size()) {
            fields.back() += line[++i];
        } else if (c == '|') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

int64_t ToInt(const std::string &v, int64_t fallback)
{
    if (v.empty() || v == "N/A")
        return fallback;
    char *end = nullptr;
    long long n = std::strtoll(v.c_str(), &end, 10);
    // The whole text must be a number: 12 is accepted, while 12x gives the fallback.
    return end && *end == 0 ? n : fallback;
}

double ToDouble(const std::string &v)
{
    if (v.empty() || v == "N/A")
        return -1.0;
    std::istringstream in(v);
    // Pins the decimal point to '.', whatever global locale the test program has set.
    in.imbue(std::locale::classic());
    double d = -1.0;
    in >> d;
    return in.fail() ? -1.0 : d;
}

// "num/den" as a number; 0 for "0/0", "N/A" or nothing.
double RateOf(const std::string &v)
{
    const size_t slash = v.find('/');
    if (slash == std::string::npos)
        return 0.0;
    const double num = ToDouble(v.substr(0, slash)), den = ToDouble(v.substr(slash + 1));
    // 30000/1001 gives about 29.97. A part that does not parse comes back as -1 and so fails the
    // same test as a zero.
    return num > 0 && den > 0 ? num / den : 0.0;
}

// Finds the stream or appends a new one, so packet lines may come before the line that describes
// their stream. The reference is good only until the next append, which can move the vector's
// elements.
ProbeStream &StreamAt(ProbeResult &r, int index)
{
    for (ProbeStream &s : r.streams)
        if (s.index == index)
            return s;
    r.streams.emplace_back();
    r.streams.back().index = index;
    return r.streams.back();
}

}  // namespace

// The pointer refers into the streams vector, so it must not be used after streams are added or
// the result is gone.
const ProbeStream *ProbeResult::First(const std::string &codecType) const
{
    for (const ProbeStream &s : streams)
        if (s.codecType == codecType)
            return &s;
    return nullptr;
}

// Adds to the result instead of resetting it: packet counts and errors accumulate over repeated
// calls, while format and stream values are overwritten.
void ParseProbeOutput(const std::string &text, ProbeResult &r)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::vector<std::string> fields = SplitFields(line);
        const std::string &section = fields[0];
        // A line that is not a known section with at least one field is kept as an error message,
        // so stray text in the output is not lost.
        if (fields.size() < 2 ||
            (section != "stream" && section != "format" && section != "packet" && section != "error")) {
            r.errors += line + "\n";
            continue;
        }
        std::map<std::string, std::string> kv;
        for (size_t i = 1; i < fields.size(); ++i) {
            // Splits at the first '=' only, so a value may contain more of them. Fields without
            // one are ignored.
            size_t eq = fields[i].find('=');
            if (eq != std::string::npos)
                kv[fields[i].substr(0, eq)] = fields[i].substr(eq + 1);
        }
        if (section == "error") {
            // Looking up an absent key yields an empty string, which the converters below turn
            // into their fallback values.
            r.errors += kv["string"] + " (" + kv["code"] + ")\n";
        } else if (section == "format") {
            r.formatName = kv["format_name"];
            r.duration = ToDouble(kv["duration"]);
        } else if (section == "packet") {
            ProbeStream &s = StreamAt(r, static_cast<int>(ToInt(kv["stream_index"], -1)));
            // Totals build up one packet line at a time; a packet without a readable size still
            // counts but adds no bytes.
            s.packets += 1;
            s.packetBytes += ToInt(kv["size"], 0);
        } else {
            ProbeStream &s = StreamAt(r, static_cast<int>(ToInt(kv["index"], -1)));
            s.codecType = kv["codec_type"];
            s.codecName = kv["codec_name"];
            s.pixFmt = kv["pix_fmt"];
            s.width = static_cast<int>(ToInt(kv["width"], 0));
            s.height = static_cast<int>(ToInt(kv["height"], 0));
            // -1 marks a frame count that was not given, which keeps it apart from a real count of
            // 0.
            s.headerFrames = ToInt(kv["nb_frames"], -1);
            s.readFrames = ToInt(kv["nb_read_frames"], -1);
            s.sampleRate = static_cast<int>(ToInt(kv["sample_rate"], 0));
            s.channels = static_cast<int>(ToInt(kv["channels"], 0));
            s.bitsPerSample = static_cast<int>(ToInt(kv["bits_per_sample"], 0));
            s.duration = ToDouble(kv["duration"]);
            s.frameRate = RateOf(kv["avg_frame_rate"]);
        }
    }
}

ProbeResult ProbeFile(const std::string &path, const ProbeOptions &options)
{
    ProbeResult r;
    std::string hostPath = HostPathOf(path);
    // ffprobe runs on the host and cannot use a path that only the test program understands, so an
    // unmappable path ends here with ran still at its default.
    if (hostPath.empty()) {
        r.errors = "cannot map " + path + " to a host path";
        return r;
    }
    std::string entries = "format=format_name,duration:stream=index,codec_type,codec_name,pix_fmt,width,height,"
                          "nb_frames,sample_rate,channels,bits_per_sample,duration,avg_frame_rate";
    // Extends the stream section, so it has to come before the packet section is appended with its
    // own colon.
    if (options.countFrames)
        entries += ",nb_read_frames";
    if (options.sumPackets)
        entries += ":packet=stream_index,size";
    std::string report = ReportPathFor();
    std::string hostReport = HostPathOf(report);
    if (hostReport.empty()) {
        r.errors = "cannot map " + report + " to a host path";
        return r;
    }
    // Going through env puts FFREPORT into the child's environment using nothing but an argument
    // list. Quiet logging keeps the console silent, while the report has its own level and
    // -show_error puts a failure into the parsed output.
    std::vector<std::string> argv = {kEnv, "FFREPORT=file=" + EscapeReportValue(hostReport) + ":level=16", kFfprobe,
                                     "-hide_banner", "-v", "quiet", "-show_error"};
    if (options.countFrames)
        argv.push_back("-count_frames");
    argv.insert(argv.end(), {"-show_entries", entries, "-of", "compact", hostPath});

    HostCommandResult run = RunHostCommand(argv);
    r.ran = run.started;
    r.exitCode = run.exitCode;
    if (!run.started) {
        r.errors = run.error;
        return r;
    }
    // env answers 126/127 when it cannot run ffprobe itself.
    if (run.exitCode == 126 || run.exitCode == 127) {
        // The launcher did start in this case, so the flag set from its result is taken back.
        // Parsing still goes on, to pick up whatever was printed.
        r.ran = false;
        r.errors = std::string("could not start ") + kFfprobe + "\n";
    }
    ParseProbeOutput(run.output, r);
    // Has to be read before the file is removed below. The error_code overload keeps a failed
    // removal from throwing and losing the result.
    r.errors += ReadReport(report);
    r.errors += run.error;
    std::error_code ec;
    std::filesystem::remove(std::filesystem::u8path(report), ec);
    return r;
}

}  // namespace kvtest
