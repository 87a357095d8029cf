// One log line per failed step, the same in the program and in each filter module:
// "\n<Class::Method> [ <call text> ] - Failed: 0x%08X". The function's name comes from the
// compiler; the call's text is its own source text.
//
// Every module has its own sink. Until one is set a module's lines go to the debugger output;
// the program sets its log file as its own sink and hands it to the filter modules through
// ILogSinkTarget (base/log/LogSinkTarget.h) on each filter it creates.
#pragma once

#include <windows.h>

#include "base/log/StepLogText.h"

// Receives one message without its time stamp. Called from any thread; must not block long.
typedef void (*PFN_LOG_SINK)(const char* message);

// Sets this module's sink; null restores the debugger output. Safe against concurrent lines.
void SetLogSink(PFN_LOG_SINK sink);
PFN_LOG_SINK GetLogSink();

// Passes message unchanged to this module's sink.
void LogMessage(const char* message);

// Writes one step line with code whatever it is: for a step that is skipped rather than failed.
void LogStepLine(const char* function, const char* text, HRESULT code);

// Logs one failed-step line when hr failed and returns hr unchanged. function is the
// compiler's name of a function (KV_HERE) or a plain "Class::Method" (KV_NAMED).
HRESULT LogFailedStep(HRESULT hr, const char* function, const char* callText);

// One progress line "<Class::Method> - <message>" in printf style; function as above.
void LogProgress(const char* function, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The enclosing function, as the compiler names it.
#define KV_HERE __PRETTY_FUNCTION__
// Another function's name, for a helper that logs on behalf of the step its caller is named
// after; the compiler checks that the function exists.
#define KV_NAMED(function) (static_cast<void>(sizeof(&function)), #function)

// Evaluates call once and yields its HRESULT unchanged, logging it when it failed.
#define KV_STEP(call) LogFailedStep((call), KV_HERE, #call)
// The same under another function's name (see KV_NAMED), or under a name handed down as where.
#define KV_STEP_AS(function, call) LogFailedStep((call), KV_NAMED(function), #call)
#define KV_STEP_IN(where, call) LogFailedStep((call), (where), #call)

// A progress line under the enclosing function's name.
#define KV_PROGRESS(...) LogProgress(KV_HERE, __VA_ARGS__)

// A step whose result the caller goes on without (an optional setting, or a result that is
// not examined): a failure still writes its line, and the HRESULT is set aside on purpose.
// Each macro stringifies its own argument: passed on to another macro, the call's text would
// be taken after expansion (E_FAIL as its number).
#define KV_NOTE(call) static_cast<void>(LogFailedStep((call), KV_HERE, #call))
#define KV_NOTE_AS(function, call) static_cast<void>(LogFailedStep((call), KV_NAMED(function), #call))
#define KV_NOTE_IN(where, call) static_cast<void>(LogFailedStep((call), (where), #call))
