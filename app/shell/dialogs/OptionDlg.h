// The Preferences sheet: General, DVD Convert and Encoding. A page is made only when it is
// first shown, so applying leaves the options of pages never shown as they were.
#pragma once

#include "app/shell/dialogs/OptionPages.h"

class COptionDlg : public CPropertySheet {
public:
    // startPage: 0 General, 1 DVD Convert, 2 Encoding.
    explicit COptionDlg(UINT startPage = 0);

    COptionPageGeneral m_pageGeneral;
    COptionPageDVD m_pageDVD;
    COptionPageEncode m_pageEncode;
};
