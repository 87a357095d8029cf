/*
 * Pure string building for the conversion driver: the finished text takes its time from
 * FormatTimeUsed, and the failure and shutdown texts are put together from their arguments alone.
 */
#include "app/shell/ConvertTexts.h"

#include <cstdio>

std::string FormatTimeUsed(uint32_t elapsedMs)
{
    const uint32_t s = elapsedMs / 1000;
    const uint32_t h = s / 3600;
    // Whole minutes less those already counted as hours. 3725000 ms gives s = 3725, h = 1, m = 62
    // - 60 = 2 and 5 seconds left, so "1h 2m 5s"; the part below a second is dropped.
    const uint32_t m = s / 60 - h * 60;
    char text[48];
    std::snprintf(text, sizeof text, "%uh %um %us", h, m, s - m * 60 - h * 3600);
    return text;
}

std::string BuildFinishedText(CnvTaskKind kind, const std::string& srcFile, uint32_t elapsedMs)
{
    const std::string used = FormatTimeUsed(elapsedMs);
    switch (kind) {
    case TaskKindCapture:
        return "Record done! Time used: " + used + ".";
    case TaskKindDvd:
        return "DVD Convert finished! Time used: " + used + ".";
    default:
        return srcFile + " convert finished! Time used: " + used + ".";
    }
}

std::string BuildFailedText(CnvTaskKind kind, const std::string& srcFile, const std::string& errorText)
{
    std::string what;
    switch (kind) {
    case TaskKindCapture:
        what = "Record failed!";
        break;
    case TaskKindDvd:
        what = "DVD Convert failed!";
        break;
    default:
        what = srcFile + " convert failed!";
        break;
    }
    return errorText.empty() ? what : what + " Error: " + errorText;
}

std::string BuildShutdownCommand(const std::string& systemFolder)
{
    std::string folder = systemFolder;
    // One trailing separator is removed because the next line adds its own; a folder without one
    // is used as it is.
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return "\"" + folder + "\\shutdown.exe\" -s -t 60 -c \"\n\n\rYour PC is shutting down by Kinovar!\" -f";
}
