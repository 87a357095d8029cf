// A file conversion manager that notes what the main window asks of it and lets the test
// decide how its conversion ends. It prepares and runs the real graph (so the graph's state
// and the output file are real), but keeps the graph's own events from the window: the test
// ends the conversion with End(code), as the event pump would. Progress figures are the
// test's to set.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "app/engine/conversion/CnvManager.h"
#include "app/engine/tasks/CnvTaskList.h"

namespace kvtest {

// What every recording manager of the test did, kept beyond the managers' lives.
struct CManagerRecord {
    int made = 0;
    int runs = 0;
    std::vector<REFERENCE_TIME> seeks;
    // Answers of every manager's progress calls.
    int percent = 0;
    std::string progressText = "00:00:01 / 00:00:02";
};
CManagerRecord& ManagerRecord();

class CRecordingManager : public CCnvManager {
public:
    bool Seek(REFERENCE_TIME position) override;
    HRESULT Run() override;
    int GetProgressPercent() override;
    std::string& GetProgressText(std::string& text) override;
    // The graph's events are left unread: the conversion ends only by End or Stop.
    void OnGraphNotify() override;
    // The end of the conversion as the pump would report it.
    void End(long eventCode, LONG_PTR param1 = 0);
};

// The current manager as a recording one; null when there is none or it is another kind.
CRecordingManager* CurrentRecordingManager();

// Installs the recording managers as the task list's factory for its life (file tasks get a
// recording manager, the other kinds the engine's own), and starts a fresh record.
class CRecordingFactory {
public:
    CRecordingFactory();
    ~CRecordingFactory();

private:
    CnvManagerFactory m_previous;
};

}  // namespace kvtest
