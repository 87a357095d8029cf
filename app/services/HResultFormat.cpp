#include "app/services/HResultFormat.h"

#include <cstdio>

std::string ComposeHResultText(uint32_t code, const char* systemText, const char* directShowText)
{
    char number[24];
    std::snprintf(number, sizeof number, " 0x%08X - ", static_cast<unsigned>(code));
    if (systemText && *systemText)
        return number + std::string(systemText);
    if (directShowText && *directShowText)
        return number + std::string(directShowText);
    return number + std::string("Unknown Error.");
}
