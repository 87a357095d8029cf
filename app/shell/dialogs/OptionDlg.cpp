/*
 * Adds the Preferences pages in the order that startPage counts them.
 */
#include "app/shell/dialogs/OptionDlg.h"

COptionDlg::COptionDlg(UINT startPage) : CPropertySheet("Preferences", startPage)
{
    AddPage(m_pageGeneral);
    AddPage(m_pageDVD);
    AddPage(m_pageEncode);
}
