// The task-information panel's HTML: the source and output lines, the parameters and the
// output size, estimated from the bit rates or read from the finished file. Portable: no
// Windows headers. Sizes are 64-bit: an hour at 1.5 Mbit/s is already past 32 bits' worth
// of bit-rate products.
#pragma once

#include <cstdint>
#include <string>

#include "app/engine/model/CnvParams.h"
#include "app/engine/model/CnvTaskKind.h"

struct TaskInfoSource {
    CnvTaskKind kind;
    std::string srcFile;
    std::string dstFile;
    bool dstExists;
    CnvParams params;
    CnvMediaInfo media;
};

// Bytes the output will take: whole seconds of the source times each enabled stream's
// bit rate / 8.
uint64_t EstimateOutputBytes(const CnvParams& params, const CnvMediaInfo& media);
// "%.2f KB" up to 1 MiB, "%.2f MB" above.
std::string FormatSizeText(uint64_t bytes);
// The panel's text up to the closing bracket of the parameters, without the size line.
std::string BuildTaskInfoHead(const TaskInfoSource& info);
// The size line: the real size for a finished output (fileSize >= 0), else the estimate.
std::string BuildTaskInfoSizeLine(const TaskInfoSource& info, int64_t fileSize);
