// Moves values between a dialog's controls and the object's members in one direction:
// load (members to controls) or save (controls to members). A save that meets a bad integer
// beeps, puts the focus on that edit with its text selected and fails, so the caller stops
// before reading the fields after it.
#pragma once

#include <windows.h>

#include <string>

class CDataExchange {
public:
    CDataExchange(HWND hDlg, bool save) : m_hDlg(hDlg), m_save(save) {}

    bool IsSaving() const { return m_save; }
    bool Text(int id, std::string& value);
    bool Check(int id, BYTE& value);  // 0 clear, 1 checked, 2 indeterminate
    bool Int(int id, int& value);

    // The beep of a failed field; tests replace it to hear it.
    using BeepFn = void (*)(UINT type);
    static void SetBeep(BeepFn beep);

private:
    void Fail(int id);

    HWND m_hDlg;
    bool m_save;
};
