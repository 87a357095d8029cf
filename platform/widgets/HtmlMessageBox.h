// A modal message box whose text is the HTML text subset: a stepped gradient background,
// a button band, the system's icon of the MB_ICON* kind and the standard buttons.
#pragma once

#include <windows.h>

#include <string>

struct HtmlMessageBoxParams {
    COLORREF gradientTop = RGB(255, 255, 255);
    COLORREF gradientMiddle = RGB(255, 255, 255);
    COLORREF gradientBottom = RGB(255, 255, 255);
    int gradientSteps = 256;
    COLORREF buttonBand = CLR_INVALID;  // CLR_INVALID: the system's button face colour
    COLORREF textColor = CLR_INVALID;   // CLR_INVALID: the system's window text colour
    int maxTextWidth = 440;             // the text wraps at this width (pixels)
    // Button captions; an empty caption falls back to the English word.
    std::string captionOk, captionCancel, captionAbort, captionRetry, captionIgnore;
    std::string captionYes, captionNo, captionHelp, captionTryAgain, captionContinue;
};

// Control id of the box's HTML text (a CHtmlStatic), for callers that inspect the box.
constexpr int kHtmlMessageBoxTextId = 0xFFF0;

// Shows the box modally and returns the id of the pressed button (IDOK, IDCANCEL, IDYES,
// IDNO, ...), or 0 when it could not be shown. style takes the MB_* button, icon, default
// button and MB_HELP / MB_TOPMOST / MB_SETFOREGROUND flags; a null caption reads "Error".
int HtmlMessageBox(HWND owner, const char* html, const char* caption, UINT style, const HtmlMessageBoxParams& params);
