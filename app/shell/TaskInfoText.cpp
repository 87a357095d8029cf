/*
 * Builds the task panel's HTML from a snapshot of the task, with no access to the window or the
 * file. The head and the size line are separate strings, and the size line falls back on the
 * bit-rate estimate when no real file size is given.
 */
#include "app/shell/TaskInfoText.h"

#include <cstdarg>
#include <cstdio>

namespace {

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Printf(const char* format, ...)
{
    // Output beyond 511 characters is cut. Full file names are therefore appended to the HTML
    // directly and do not pass through here.
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

constexpr int64_t kUnitsPerSecond = 10000000;  // 100-ns units

} // namespace

// Part seconds are dropped before multiplying. A duration of 109000000 units counts as 10 seconds;
// at 1500000 bit/s video and 128000 bit/s audio that gives 1875000 + 160000 = 2035000 bytes. An
// unknown or negative duration gives 0.
uint64_t EstimateOutputBytes(const CnvParams& params, const CnvMediaInfo& media)
{
    const uint64_t seconds = media.duration > 0 ? static_cast<uint64_t>(media.duration / kUnitsPerSecond) : 0;
    uint64_t bytes = 0;
    if (params.videoEnabled && params.videoBitrate > 0)
        bytes += seconds * static_cast<uint64_t>(params.videoBitrate) / 8;
    if (params.audioEnabled && params.audioBitrate > 0)
        bytes += seconds * static_cast<uint64_t>(params.audioBitrate) / 8;
    return bytes;
}

std::string FormatSizeText(uint64_t bytes)
{
    // The limit itself still counts as KB: 1048576 gives "1024.00 KB", while 2035000 gives "1.94
    // MB".
    if (bytes <= 1048576)
        return Printf("%.2f KB", static_cast<double>(bytes) / 1024.0);
    return Printf("%.2f MB", static_cast<double>(bytes) / 1048576.0);
}

std::string BuildTaskInfoHead(const TaskInfoSource& info)
{
    std::string html = "<font face=\"Tahoma\" size=\"10pt\"><b>Task information</b><br>";
    html += "Input: <font color=darkgreen>";
    switch (info.kind) {
    case TaskKindDvd:
        html += Printf("DVD Video (%s)", info.srcFile.substr(0, 2).c_str());
        break;
    case TaskKindCapture:
        html += info.srcFile;
        break;
    default:
        html += "<a msg=\"playsrc\" tooltip=\"Play source video?\">" + info.srcFile + "</a>";
        break;
    }
    html += "</font>";
    const CnvMediaInfo& m = info.media;
    html += Printf(" (%d x %d, %.2f FPS, %s, %u Hz)", m.width, m.height, m.frameRate,
                   m.channels == 1 ? "Mono" : "Stereo", m.sampleRate);
    html += "<br>Output: ";
    if (info.dstExists)
        html += "<a msg=\"playdst\" tooltip=\"Play converted video?\">" + info.dstFile + "</a> ";
    else
        html += "<a msg=\"changedst\" tooltip=\"Change output file name?\">" + info.dstFile + "</a> ";
    html += " (";
    const CnvParams& p = info.params;
    if (p.videoEnabled) {
        int32_t width = p.width, height = p.height;
        // Zero width means the source's size, and height is then taken from the source too,
        // whatever the parameters hold. Frame rate and sample rate use zero the same way.
        if (width == 0) {
            width = m.width;
            height = m.height;
        }
        const double rate = p.frameRate == 0.0 ? m.frameRate : p.frameRate;
        html += Printf("VIDEO: %d x %d, %.2f FPS, %d kbps; ", width, height, rate, p.videoBitrate / 1000);
    }
    if (p.audioEnabled) {
        const uint32_t rate = p.sampleRate == 0 ? m.sampleRate : p.sampleRate;
        html += Printf("AUDIO: %u Hz, %d kbps", rate, p.audioBitrate / 1000);
    }
    html += ")";
    return html;
}

std::string BuildTaskInfoSizeLine(const TaskInfoSource& info, int64_t fileSize)
{
    // Zero is a real size; only a negative value selects the estimate.
    if (fileSize >= 0)
        return "<br>Output file size: <font color=gray>" + FormatSizeText(static_cast<uint64_t>(fileSize));
    return "<br>Output file size estimation: <font color=gray>" +
           FormatSizeText(EstimateOutputBytes(info.params, info.media));
}
