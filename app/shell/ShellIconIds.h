// Icon resource ids of the program (ShellIcons.rc).
#pragma once

#define IDI_MAINFRAME 128          // the program, also the notification-area icon
// Toolbar, 24 x 24.
#define IDI_TB_ADD 211
#define IDI_TB_MOVEDOWN 212
#define IDI_TB_REMOVE 213
#define IDI_TB_MOVEUP 214
#define IDI_TB_ADDDVD 215
#define IDI_TB_CONVERT 216
#define IDI_TB_STOP 217
#define IDI_TB_OPTIONS 250
// Task states, 16 x 16.
#define IDI_TASK_WAITING 223
#define IDI_TASK_CONVERTING 225
#define IDI_TASK_FAILED 226
#define IDI_TASK_CONVERTING2 227
#define IDI_TASK_DONE 228
// The profile management button.
#define IDI_PROFILE_MENU 234
// The Preferences pages, in their top right corners.
#define IDI_OPTION_GENERAL 246
#define IDI_OPTION_DVD 247
#define IDI_OPTION_ENCODE 249
