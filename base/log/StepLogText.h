// The text of one failed-step line: "\n<Class::Method> [ <call text> ] - Failed: 0x%08X".
// Portable, no Windows headers.
#pragma once

#include <cstddef>

// The compiler's full name of a function ("virtual HRESULT CFoo::Bar(IPin*) const", the
// "::<lambda()>" of a lambda inside it included) shortened to the name the log shows
// ("CFoo::Bar"); a plain name ("CFoo::Bar") stays as it is. "{anonymous}::" is left out.
// Writes at most capacity - 1 characters and a terminating zero; returns the length written.
size_t ShortFunctionName(const char* compilerName, char* out, size_t capacity);

// Builds the failed-step message into out (always terminated; cut when longer than
// capacity - 1): the function's short name, the failed call's source text and its code.
// Returns the length written.
size_t FormatFailedStep(char* out, size_t capacity, const char* function, const char* callText, unsigned code);
