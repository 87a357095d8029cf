/*
 * Holds the module instance handle that the property pages load dialogs and strings from.
 */
#include "platform/dshow/ClassFactory.h"

HINSTANCE g_hInst = nullptr;
