// How the main window's controls follow its size: the right-hand column keeps to the right
// edge, the task list takes the growth, the panels under it keep to the bottom.
#pragma once

#include "app/shell/ShellResource.h"
#include "platform/atl/DialogResize.h"

inline constexpr CResizeRule kMainDlgResizeRules[] = {
    {IDC_MAIN_PROFILE_LABEL, DLSZ_MOVE_X},
    {IDC_MAIN_PROFILE_MENU, DLSZ_MOVE_X},
    {IDC_MAIN_PROFILE, DLSZ_MOVE_X},
    {IDC_MAIN_PARAMS, DLSZ_MOVE_X | DLSZ_SIZE_Y},
    {IDC_MAIN_HELP_PANEL, DLSZ_MOVE_X | DLSZ_MOVE_Y},
    {IDC_MAIN_PREVIEW_LABEL, DLSZ_MOVE_X | DLSZ_MOVE_Y},
    {IDC_MAIN_PREVIEW, DLSZ_MOVE_X | DLSZ_MOVE_Y},
    {IDC_MAIN_TASKS, DLSZ_SIZE_X | DLSZ_SIZE_Y},
    {IDC_MAIN_INFO_PANEL, DLSZ_SIZE_X | DLSZ_MOVE_Y},
    {IDC_MAIN_OUTFOLDER_LABEL, DLSZ_MOVE_Y},
    {IDC_MAIN_OUTFOLDER, DLSZ_SIZE_X | DLSZ_MOVE_Y},
    {IDC_MAIN_BROWSE, DLSZ_MOVE_X | DLSZ_MOVE_Y},
};
