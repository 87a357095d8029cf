/*
 * Resource numbers for the widget host's dialog and its child controls.
 */
#pragma once

#define IDD_WIDGET_HOST 400
#define IDC_LIST 1024
#define IDC_PROPS 1022
#define IDC_ICONBUTTON 1028
#define IDC_COMBO 1018
#define IDC_EDIT 1020
