// The log's line layout "[hh:mm:ss] message \n"; portable, no Windows headers.
#pragma once

#include <cstdarg>
#include <cstddef>

// A whole line, its closing " \n" included, holds at most this many characters.
constexpr size_t kLogLineMax = 259;

// Formats a printf-style message into out (capacity at least kLogLineMax + 1). A message
// longer than a line can hold is cut, never dropped. Returns false only when the format
// itself is broken; out then holds "".
bool FormatLogMessage(char* out, size_t capacity, const char* format, va_list args);

// Builds "[%02u:%02u:%02u] %s \n" into out (capacity kLogLineMax + 1), cutting the message
// so that the line keeps its closing " \n". Returns the line's length.
size_t BuildLogLine(char* out, unsigned hour, unsigned minute, unsigned second, const char* message);
