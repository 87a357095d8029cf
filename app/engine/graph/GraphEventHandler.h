// The callback through which a graph object reports its graph's events.
#pragma once

#include <windows.h>

// Implemented by the shell's main window and output settings dialog and by the DVD analyser.
// See CDSGraphBase (DSGraphBase.h) for what a handler may do from inside the call.
class CDSGraphEventHandler {
public:
    virtual void OnGraphEvent(long eventCode, LONG_PTR param1, LONG_PTR param2) = 0;

protected:
    CDSGraphEventHandler() = default;
    ~CDSGraphEventHandler() = default;
};
