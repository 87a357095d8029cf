/*
 * Accepts web addresses by comparing prefixes without regard to case.
 */
#include "app/shell/ShellLinks.h"

#include <cstring>
#include <strings.h>

bool IsWebAddress(const char* url)
{
    return url && (strncasecmp(url, "https://", 8) == 0 || strncasecmp(url, "http://", 7) == 0);
}
