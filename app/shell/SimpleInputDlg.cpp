/*
 * Asks for one line of text in a modal dialog. m_strText carries the starting text into the edit
 * field and the edited text back out.
 */
#include "app/shell/SimpleInputDlg.h"

LRESULT CSimpleInputDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    if (!m_strPrompt.empty())
        SetDlgItemTextA(m_hWnd, IDC_INPUT_PROMPT, m_strPrompt.c_str());
    CenterWindow(GetParent(m_hWnd));
    if (m_strText.empty())
        return 0;
    HWND edit = GetDlgItem(IDC_INPUT_TEXT);
    SetWindowTextA(edit, m_strText.c_str());
    // Returning 0 after this keeps the focus set here, with the old text selected for overtyping.
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    return 0;
}

LRESULT CSimpleInputDlg::OnClose(WORD, WORD id, HWND, BOOL&)
{
    HWND edit = GetDlgItem(IDC_INPUT_TEXT);
    const int length = GetWindowTextLengthA(edit);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(edit, &text[0], length + 1);
    // Drops the room made for the closing NUL: "abc" is read through 4 characters and kept as 3.
    text.resize(static_cast<size_t>(length));
    m_strText = text;
    EndDialog(id);
    return 0;
}

bool RunSimpleInput(const char* prompt, std::string& text)
{
    CSimpleInputDlg dlg(prompt, text);
    // Cancel also fills m_strText, so the dialog's result decides whether the caller's text
    // changes.
    if (dlg.DoModal(GetActiveWindow()) != IDOK)
        return false;
    text = dlg.m_strText;
    return true;
}
