// Puts a task into a state as a test's set-up needs it, without the message SetState posts
// to the task's window (a parse failure there would open the shell's error box).
#pragma once

#include "app/engine/tasks/CnvTask.h"

struct CCnvTaskTestAccess {
    static void SetState(CCnvTask& task, CnvTaskState state) { task.SetStateQuietly(state); }
};
