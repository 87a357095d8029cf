// The conversion driver's texts: the time a conversion took, the status line at its end and
// the system shutdown command that may follow the last task. Portable: no Windows headers.
#pragma once

#include <cstdint>
#include <string>

#include "app/engine/model/CnvTaskKind.h"

// "%dh %dm %ds" of whole seconds.
std::string FormatTimeUsed(uint32_t elapsedMs);
// The status line of a finished conversion by the task's kind; a file task names its source.
std::string BuildFinishedText(CnvTaskKind kind, const std::string& srcFile, uint32_t elapsedMs);
// The status line of a conversion that could not be prepared or started, with the error's
// text.
std::string BuildFailedText(CnvTaskKind kind, const std::string& srcFile, const std::string& errorText);
// The forced shutdown in 60 seconds with the program's comment, started by its full path in
// the system folder (a bare name would be looked up in the current folder first, which the
// file dialogs move to wherever the user's sources are).
std::string BuildShutdownCommand(const std::string& systemFolder);
