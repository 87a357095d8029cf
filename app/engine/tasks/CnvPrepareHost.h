// What a manager asks the user while it prepares a task. The engine never opens a dialog of
// its own: the window that started the preparation answers, modally, before it returns.
#pragma once

class CCnvTask;
class CDevCnvManager;

class ICnvPrepareHost {
public:
    // The DVD title (and its audio, sub-picture and chapter) chosen into the task; false when
    // the user turned the choice down.
    virtual bool ChooseDvdTitle(CCnvTask& task) = 0;
    // The capture devices and inputs chosen into the manager, whose graph is initialised;
    // false when the user turned the choice down.
    virtual bool ChooseCaptureDevices(CDevCnvManager& manager) = 0;

protected:
    ICnvPrepareHost() = default;
    ~ICnvPrepareHost() = default;
};
