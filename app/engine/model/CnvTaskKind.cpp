/*
 * Sorts a source text into DVD, capture or file by case-blind matching alone, without touching the
 * disk, and builds numbered output file names.
 */
#include "app/engine/model/CnvTaskKind.h"

#include <cstring>

const char kCaptureSourceText[] = "Capture Source";

namespace {

char FoldCase(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (FoldCase(*a) != FoldCase(*b))
            return false;
    }
    // Equal only when both texts end together; a mere prefix leaves one of the two characters
    // non-zero.
    return *a == *b;
}

bool ContainsNoCase(const char* text, const char* part)
{
    const size_t partLength = std::strlen(part);
    for (; *text; ++text) {
        size_t i = 0;
        while (i < partLength && text[i] && FoldCase(text[i]) == FoldCase(part[i]))
            ++i;
        if (i == partLength)
            return true;
    }
    return false;
}

}  // namespace

CnvTaskKind DetectTaskKind(const char* sourcePath)
{
    if (!sourcePath)
        return TaskKindFile;
    // The folder must follow a colon directly: D:\video_ts\x.ifo is a DVD, but \\srv\VIDEO_TS
    // stays a file.
    if (ContainsNoCase(sourcePath, ":\\VIDEO_TS"))
        return TaskKindDvd;
    if (EqualsNoCase(sourcePath, kCaptureSourceText))
        return TaskKindCapture;
    return TaskKindFile;
}

std::string NumberedFileName(const std::string& baseName, uint32_t n, const std::string& extension)
{
    std::string name = baseName;
    if (n != 0)
        name += "(" + std::to_string(n) + ")";
    return name + "." + extension;
}
