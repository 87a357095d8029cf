/*
 * Shows a modal HTML message box with fixed colours and with button captions from the string
 * table, by filling a parameter block and passing it to HtmlMessageBox.
 */
#include "app/services/MessageBox.h"

#include "app/services/ProgramInfo.h"
#include "app/services/ServicesStrings.h"
#include "platform/widgets/HtmlMessageBox.h"

int ShowMessageBox(HWND owner, const char* html, const char* caption, UINT style)
{
    HtmlMessageBoxParams params;
    params.gradientTop = RGB(175, 238, 238);
    params.gradientMiddle = RGB(250, 250, 250);
    params.gradientBottom = RGB(240, 240, 240);
    params.gradientSteps = 256;
    params.buttonBand = RGB(240, 240, 240);
    // Copied one by one: the string rotation holds fewer results than there are captions.
    params.captionOk = LoadResString(IDS_MSGBOX_OK);
    params.captionCancel = LoadResString(IDS_MSGBOX_CANCEL);
    params.captionHelp = LoadResString(IDS_MSGBOX_HELP);
    params.captionYes = LoadResString(IDS_MSGBOX_YES);
    // The fifth lookup reuses the buffer of the first, so a kept pointer to the OK caption would
    // now read as this one.
    params.captionNo = LoadResString(IDS_MSGBOX_NO);
    return HtmlMessageBox(owner, html, caption, style, params);
}
