// The one-line input dialog (template 235) of the profile commands.
#pragma once

#include <string>

#include "app/shell/ShellResource.h"
#include "platform/atl/DialogImpl.h"

class CSimpleInputDlg : public CDialogImpl<CSimpleInputDlg> {
public:
    enum { IDD = IDD_SIMPLE_INPUT };

    CSimpleInputDlg(const char* prompt, const std::string& text) : m_strPrompt(prompt ? prompt : ""), m_strText(text) {}

    std::string m_strPrompt;
    std::string m_strText;

    BEGIN_MSG_MAP(CSimpleInputDlg)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDOK, OnClose)
        COMMAND_ID_HANDLER(IDCANCEL, OnClose)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnClose(WORD, WORD id, HWND, BOOL&);
};

// Runs the dialog modal over the active window; true after OK, with text the edited text.
bool RunSimpleInput(const char* prompt, std::string& text);
