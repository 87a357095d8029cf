// The parse threads: one per added task, analysing its source under g_ParseLock so that
// sources are analysed one at a time.
#pragma once

#include <windows.h>

#include "base/Lock.h"

// The process-wide lock of the parse threads. Never torn down, so a thread still analysing
// at exit never meets a destroyed lock.
extern CSlimLock g_ParseLock;

// The thread body: param is the CCnvTask. Holds g_ParseLock throughout, initialises COM,
// analyses the source by the task's kind and publishes the result; returns 0.
DWORD WINAPI ParseTaskThread(LPVOID param);

// Called by a parse thread as its very last step (GetRunningParseThreads counts them).
void NoteParseThreadEnded();
