// The text of an HRESULT: " 0x%08X - <system or DirectShow text>" or " 0x%08X - Unknown Error.".
#pragma once

#include <windows.h>

#include <string>

// hr 0 stands for the calling thread's last error code.
std::string HResultText(HRESULT hr);
void HResultText(std::string& out, HRESULT hr);
