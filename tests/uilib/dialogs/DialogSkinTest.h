// Ids of the dialog templates the skinned-dialog tests show.
#pragma once

// Dialog templates are numbered from 100 and their controls from 1001, so a control id cannot be
// taken for a template id in a call.
#define IDD_SKIN_ALL 100
#define IDD_SKIN_CHILD 101

#define IDC_TEXT 1001
#define IDC_GROUP 1002
#define IDC_CHECK 1003
#define IDC_THREE 1004
#define IDC_BOX_RIGHT 1005
#define IDC_BOX_LEFT 1006
#define IDC_RADIO_A 1007
#define IDC_RADIO_B 1008
#define IDC_NORMAL 1010
#define IDC_DEFAULT 1011
#define IDC_PUSHED 1012
#define IDC_DISABLED 1013
#define IDC_TRACK 1020
#define IDC_TAB 1021
#define IDC_ANIMATE 1022
#define IDC_EDIT_EDGE 1030
#define IDC_EDIT_PLAIN 1031
