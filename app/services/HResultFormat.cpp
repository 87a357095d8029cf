/*
 * Chooses the words shown for an error code and puts the code in front of them. ComposeHResultText
 * asks UserErrorText first, then falls back on the texts its caller fetched, so the choice itself
 * needs no platform call.
 */
#include "app/services/HResultFormat.h"

#include <cctype>
#include <cstdio>

namespace {

struct UserError {
    // Unsigned, so that codes with the top bit set compare equal to the table's literals without a
    // sign conversion.
    uint32_t code;
    const char* text;
};

// The codes themselves, so this file needs no Windows headers: DirectShow's VFW_E_* and Win32
// errors as HRESULTs (0x8007xxxx).
constexpr UserError kUserErrors[] = {
    {0x80040218u, "No filter can read this file."},                  // VFW_E_CANNOT_RENDER
    {0x80040240u, "No filter can read this file."},                  // VFW_E_UNKNOWN_FILE_TYPE
    {0x80040241u, "No filter can read this file."},                  // VFW_E_CANNOT_LOAD_SOURCE_FILTER
    {0x80040265u, "No filter can read this file."},                  // VFW_E_UNSUPPORTED_STREAM
    {0x8004025Du, "The source has no video that can be converted."}, // VFW_E_UNSUPPORTED_VIDEO
    {0x8004025Cu, "The source has no sound that can be converted."}, // VFW_E_UNSUPPORTED_AUDIO
    {0x80070002u, "The file was not found."},                        // ERROR_FILE_NOT_FOUND
    {0x80070003u, "The folder was not found."},                      // ERROR_PATH_NOT_FOUND
    {0x80070005u, "Access to the file was denied."},                 // ERROR_ACCESS_DENIED
    {0x80070020u, "The file is in use by another program."},         // ERROR_SHARING_VIOLATION
    {0x80070027u, "The disk is full."},                              // ERROR_HANDLE_DISK_FULL
    {0x80070070u, "The disk is full."},                              // ERROR_DISK_FULL
    {0x8007007Bu, "The file name is not valid."},                    // ERROR_INVALID_NAME
    {0x800700CEu, "The file name is too long."},                     // ERROR_FILENAME_EXCED_RANGE
    {0x80040A01u, "No resize code fits this processor."},            // VISTREL_E_NO_RESIZE_CODE
};

// A text that holds the code's own hex digits says nothing the number does not.
bool OnlyRepeatsCode(uint32_t code, const char* text)
{
    // "%x" writes lower-case digits without a prefix, so the text is lowered before the search:
    // 0x80040218 is found in "Error: 0X80040218" as "80040218".
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(code));
    std::string lower;
    // The cast matters for characters above 127, since tolower is undefined for negative values
    // other than EOF.
    for (const char* p = text; *p; ++p)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return lower.find(hex) != std::string::npos;
}

}  // namespace

const char* UserErrorText(uint32_t code)
{
    // The texts are string literals, so the returned pointer stays valid for the whole run and
    // must not be freed.
    for (const UserError& e : kUserErrors)
        if (e.code == code)
            return e.text;
    return nullptr;
}

std::string ComposeHResultText(uint32_t code, const char* systemText, const char* directShowText)
{
    // The number takes 14 characters, as in " 0x80070002 - ", and a terminating zero.
    char number[24];
    std::snprintf(number, sizeof number, " 0x%08X - ", static_cast<unsigned>(code));
    // Our own text goes first, so it wins even when the system has a text for the same code.
    if (const char* own = UserErrorText(code))
        return number + std::string(own);
    if (systemText && *systemText)
        return number + std::string(systemText);
    // Only the DirectShow text is tested for repeating the code; a system text is taken as it is.
    if (directShowText && *directShowText && !OnlyRepeatsCode(code, directShowText))
        return number + std::string(directShowText);
    return number + std::string("Unknown Error.");
}
