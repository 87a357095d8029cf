// The program's start-up body: the message loop, the main window and their teardown.
#pragma once

#include <windows.h>

// The exit code the main window gave to the quit message, or 0 when it could not be made.
int RunMainLoop(LPSTR commandLine, int showCommand);
