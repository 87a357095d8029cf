// The layout of an HRESULT's text; portable, no Windows headers.
#pragma once

#include <cstdint>
#include <string>

// " 0x%08X - <text>": for the codes a user meets with a file (no filter reads it, no usable
// video or sound, not found, access denied, disk full, a bad name) our own short text; else the
// system's text; else the DirectShow text, unless it only repeats the code (as a platform
// without the texts answers); else "Unknown Error.". Null or empty texts count as unknown.
std::string ComposeHResultText(uint32_t code, const char* systemText, const char* directShowText);

// Our own text for a code a user meets, or null.
const char* UserErrorText(uint32_t code);
