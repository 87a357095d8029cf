// Resource ids of the program's dialogs, menus, accelerators and command texts.
#pragma once

#define IDR_MAINFRAME 128        // menu bar, accelerators, string "Kinovar"
#define IDD_MAINDLG 129
#define IDS_WARNING 136
#define IDR_PROFILE_MENU 208
#define IDR_TASK_MENU 229        // also the notification-area icon's id
#define IDD_SIMPLE_INPUT 235

// Main window controls.
#define IDC_MAIN_PREVIEW 1016
#define IDC_MAIN_PROFILE 1018
#define IDC_MAIN_OUTFOLDER 1020
#define IDC_MAIN_BROWSE 1021
#define IDC_MAIN_PARAMS 1022
#define IDC_MAIN_TASKS 1024
#define IDC_MAIN_PROFILE_LABEL 1027
#define IDC_MAIN_PROFILE_MENU 1028
#define IDC_MAIN_HELP_PANEL 1029
#define IDC_MAIN_PREVIEW_LABEL 1030
#define IDC_MAIN_OUTFOLDER_LABEL 1032
#define IDC_MAIN_INFO_PANEL 1033

// Input dialog controls.
#define IDC_INPUT_TEXT 1042
#define IDC_INPUT_PROMPT 1043

// Commands.
#define ID_TASK_ADDFILES 32001
#define ID_TASK_ADDDVD 32002
#define ID_TASK_REMOVE 32003
#define ID_TASK_MOVEUP 32004
#define ID_TASK_MOVEDOWN 32005
#define ID_CONVERT_ALL 32006
#define ID_CONVERT_STOP 32007
#define ID_APP_EXIT_CMD 32009
#define ID_LANGUAGE_ENGLISH 32012
#define ID_PREFERENCES 32014
#define ID_PROFILE_SAVE 32015
#define ID_PROFILE_SAVEAS 32016
#define ID_PROFILE_RENAME 32017
#define ID_PROFILE_DELETE 32018
#define ID_TASK_RESET 32021
#define ID_CONVERT_SELECTED 32025
#define ID_TASK_ADDCAPTURE 32027
#define ID_APP_ABOUT_CMD 57664
#define ID_HELP_CMD 57670
