// Lines the code under test writes with OutputDebugString, caught on their way to a debugger.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kvtest {

// OutputDebugString raises an exception that carries its text, and a vectored handler picks it up.
// The handler receives no context pointer, so the lines are static: captures share one list, and
// constructing another empties it.
class CDebugOutputCapture {
public:
    CDebugOutputCapture()
    {
        s_lines.clear();
        // A first argument of 1 puts this handler ahead of those already registered.
        m_handler = AddVectoredExceptionHandler(1, Handler);
    }
    ~CDebugOutputCapture() { RemoveVectoredExceptionHandler(m_handler); }
    CDebugOutputCapture(const CDebugOutputCapture &) = delete;
    CDebugOutputCapture &operator=(const CDebugOutputCapture &) = delete;

    const std::vector<std::wstring> &Lines() const { return s_lines; }

private:
    static LONG CALLBACK Handler(EXCEPTION_POINTERS *info)
    {
        const EXCEPTION_RECORD *r = info->ExceptionRecord;
        const DWORD kNarrow = 0x40010006, kWide = 0x4001000A;  // DBG_PRINTEXCEPTION_C and its wide form
        // Parameter 0 holds the length and parameter 1 the address of the text. Continuing
        // execution marks the exception as handled, so the caller of OutputDebugString carries on.
        if (r->ExceptionCode == kWide && r->NumberParameters >= 2) {
            s_lines.emplace_back(reinterpret_cast<const wchar_t *>(r->ExceptionInformation[1]));
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        if (r->ExceptionCode == kNarrow && r->NumberParameters >= 2) {
            const char *text = reinterpret_cast<const char *>(r->ExceptionInformation[1]);
            // Widens char by char, which is exact for ASCII text.
            s_lines.emplace_back(text, text + strlen(text));
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        // Other exceptions go on to their normal handlers.
        return EXCEPTION_CONTINUE_SEARCH;
    }

    PVOID m_handler = nullptr;
    static inline std::vector<std::wstring> s_lines;
};

} // namespace kvtest
