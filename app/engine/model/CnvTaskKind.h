// The life states and source kinds of a conversion task, how a source text names its kind,
// and how an output file name is numbered. Portable: no Windows headers.
#pragma once

#include <cstdint>
#include <string>

enum CnvTaskState : int32_t {
    TaskParsing = 0,      // added; its source is being analysed
    TaskReady = 1,        // waiting to be converted
    TaskConverting = 2,   // its graph runs
    TaskDone = 3,         // its conversion ended; m_succeeded tells how
    TaskFailed = 4,       // preparing or running failed, or the user cancelled; m_hrError
    TaskParseFailed = 5,  // the analysis failed; m_hrError
};

enum CnvTaskKind : int32_t {
    TaskKindFile = 0,     // a media file
    TaskKindDvd = 1,      // a DVD-Video folder
    TaskKindCapture = 2,  // the capture devices
};

// The text a capture task carries as its source.
extern const char kCaptureSourceText[];

// DVD when the path holds ":\VIDEO_TS" anywhere, capture when it is "Capture Source" as a
// whole, else a file; both compared without regard to (ASCII) case.
CnvTaskKind DetectTaskKind(const char* sourcePath);

// "<base>.<ext>" for n 0, "<base>(<n>).<ext>" otherwise.
std::string NumberedFileName(const std::string& baseName, uint32_t n, const std::string& extension);
