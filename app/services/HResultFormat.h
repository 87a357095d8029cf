// The layout of an HRESULT's text; portable, no Windows headers.
#pragma once

#include <cstdint>
#include <string>

// " 0x%08X - <system text>" when the system knows the code, else " 0x%08X - <DirectShow
// text>", else " 0x%08X - Unknown Error.". Null or empty texts count as unknown.
std::string ComposeHResultText(uint32_t code, const char* systemText, const char* directShowText);
