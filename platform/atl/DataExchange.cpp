/*
 * Each field call looks its control up by id and then follows the direction fixed at construction;
 * a missing control makes it return false without a beep. Integers pass through WindowText and
 * ParseInt before they reach the caller's variable, and a rejected one goes to Fail. The beep
 * function is a single pointer shared by all exchanges in the process.
 */
#include "platform/atl/DataExchange.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// MessageBeep returns a value and uses the system calling convention, so it needs this wrapper to
// fit BeepFn.
void SystemBeep(UINT type) { MessageBeep(type); }

CDataExchange::BeepFn g_beep = SystemBeep;

// A whole signed decimal number within int, blanks around it allowed.
bool ParseInt(const std::string& text, int& out)
{
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!*p)
        return false;
    char* end = nullptr;
    // strtoll reports overflow through errno, which must be cleared first. 2147483648 still fits
    // long long, so the INT_MAX test is what rejects it.
    errno = 0;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end)
        return false;
    out = static_cast<int>(v);
    return true;
}

std::string WindowText(HWND hWnd)
{
    const int length = GetWindowTextLengthA(hWnd);
    // One byte more than the length for the terminator, so an empty control still gives a valid
    // buffer.
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    GetWindowTextA(hWnd, buffer.data(), length + 1);
    return std::string(buffer.data());
}

} // namespace

void CDataExchange::SetBeep(BeepFn beep)
{
    // Null restores the system sound, so g_beep can be called without a check.
    g_beep = beep ? beep : SystemBeep;
}

void CDataExchange::Fail(int id)
{
    g_beep(MB_ICONEXCLAMATION);
    HWND control = GetDlgItem(m_hDlg, id);
    if (!control)
        return;
    // WM_NEXTDLGCTL keeps the dialog's default button and focus memory in step.
    SendMessageA(m_hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    SendMessageA(control, EM_SETSEL, 0, -1);
}

bool CDataExchange::Text(int id, std::string& value)
{
    HWND control = GetDlgItem(m_hDlg, id);
    if (!control)
        return false;
    if (m_save)
        value = WindowText(control);
    else
        SetWindowTextA(control, value.c_str());
    return true;
}

bool CDataExchange::Check(int id, BYTE& value)
{
    HWND control = GetDlgItem(m_hDlg, id);
    if (!control)
        return false;
    if (m_save)
        value = static_cast<BYTE>(SendMessageA(control, BM_GETCHECK, 0, 0));
    else
        SendMessageA(control, BM_SETCHECK, value, 0);
    return true;
}

bool CDataExchange::Int(int id, int& value)
{
    HWND control = GetDlgItem(m_hDlg, id);
    if (!control)
        return false;
    if (!m_save) {
        SetWindowTextA(control, std::to_string(value).c_str());
        return true;
    }
    int parsed = 0;
    // A rejected number leaves value as it was.
    if (!ParseInt(WindowText(control), parsed)) {
        Fail(id);
        return false;
    }
    value = parsed;
    return true;
}
