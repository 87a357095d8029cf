// A parent window for the navigation bars' message tests: it answers WM_NOTIFYFORMAT as told,
// records the toggle notifications, LVN_ITEMCHANGED and WM_COMMAND it receives, and can
// cancel a group toggle.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kvtest {

struct RecordedNotify {
    UINT code = 0;
    UINT_PTR id = 0;
    HWND from = nullptr;
    UINT size = 0;       // the group record's size field
    int index = -1;      // group index, or the list item
    std::wstring text;   // the wide form's text; the narrow form's text widened
    int groupId = 0;
    BOOL expanded = FALSE;
    LONG_PTR data = 0;   // group data, or the item's lParam
    UINT newState = 0;
};

class CRecordingParent {
public:
    explicit CRecordingParent(bool unicode = true);
    ~CRecordingParent();
    CRecordingParent(const CRecordingParent &) = delete;
    CRecordingParent &operator=(const CRecordingParent &) = delete;

    HWND Hwnd() const { return m_hwnd; }
    // Delivers every posted message waiting for this thread.
    void Pump();

    bool m_unicode;
    bool m_cancelToggle = false;
    std::vector<RecordedNotify> m_notifies;
    std::vector<UINT> m_commands;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    HWND m_hwnd = nullptr;
};

} // namespace kvtest
