/*
 * Fetches the system's and DirectShow's texts for a code and leaves the choice and layout to
 * ComposeHResultText.
 */
#include "app/services/HResultText.h"

#include "app/services/HResultFormat.h"

#include <errors.h>

std::string HResultText(HRESULT hr)
{
    // This comes first, before another call can replace the thread's last error. The code stays a
    // plain Win32 number, such as 2 rather than 0x80070002.
    if (hr == 0)
        hr = static_cast<HRESULT>(GetLastError());
    const DWORD code = static_cast<DWORD>(hr);

    std::string system;
    char* buffer = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                   reinterpret_cast<char*>(&buffer), 0, nullptr);
    // The system allocated this buffer, so it is copied and then given back with LocalFree.
    if (buffer) {
        system.assign(buffer, n);
        LocalFree(buffer);
    }

    char directShow[MAX_ERROR_TEXT_LEN + 1] = {};
    if (system.empty() && !AMGetErrorTextA(hr, directShow, MAX_ERROR_TEXT_LEN))
        directShow[0] = '\0';
    directShow[MAX_ERROR_TEXT_LEN] = '\0';
    return ComposeHResultText(code, system.c_str(), directShow);
}

void HResultText(std::string& out, HRESULT hr)
{
    out = HResultText(hr);
}
