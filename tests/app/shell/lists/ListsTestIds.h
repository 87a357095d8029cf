/*
 * Gives the host dialog and its two lists their resource numbers.
 */
#pragma once

#define IDD_LISTS_HOST 420
#define IDC_LISTS_TASKS 1024
#define IDC_LISTS_PARAMS 1022
