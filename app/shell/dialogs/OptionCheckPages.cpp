// The General and DVD Convert pages: check boxes over DWORD options.
#include "app/shell/dialogs/OptionPages.h"

#include "app/services/RegistryStore.h"
#include "app/shell/dialogs/OptionDlgResource.h"

namespace {

// Read in this order at initialisation and stored in this order on apply. The demo box is
// hidden and disabled: its option goes back as it came.
const COptionCheck kGeneralChecks[] = {
    {IDC_OPT_AUTOCNV, "AutoCnv", 1},
    {IDC_OPT_OVERWRITE, "Overwrite", 0},
    {IDC_OPT_AUTOSHUTDOWN, "autoShutDown", 0},
    {IDC_OPT_EXCEPTIONREPORT, "exceptionReport", 1},
    {IDC_OPT_RECORDLOG, "recordLog", 0},
    {IDC_OPT_SHOWDEMO, "showDemo", 1},
};

const COptionCheck kDvdChecks[] = {
    {IDC_OPT_PARSEALLTITLE, "mustParseAllTitle", 0},
    {IDC_OPT_EXTDVDCODEC, "useExtDvdCodec", 1},
};

} // namespace

CCheckOptionPage::CCheckOptionPage(UINT templateId, const char* title, const COptionCheck* checks, size_t count)
    : CPropertyPage(templateId, title), m_checks(checks), m_count(count)
{
}

BOOL CCheckOptionPage::ProcessPageMessage(HWND hWnd, UINT uMsg, WPARAM, LPARAM, LRESULT& lResult)
{
    if (uMsg != WM_INITDIALOG)
        return FALSE;
    COptionStore* options = GetOptionStore();
    for (size_t i = 0; i < m_count; ++i) {
        const bool on = options->GetDWORD(m_checks[i].option, m_checks[i].defaultValue) != 0;
        CheckDlgButton(hWnd, m_checks[i].control, on ? BST_CHECKED : BST_UNCHECKED);
    }
    lResult = TRUE;
    return TRUE;
}

bool CCheckOptionPage::OnApply()
{
    COptionStore* options = GetOptionStore();
    for (size_t i = 0; i < m_count; ++i)
        options->SetDWORD(m_checks[i].option, IsDlgButtonChecked(m_hWnd, m_checks[i].control) == BST_CHECKED ? 1 : 0);
    return true;
}

COptionPageGeneral::COptionPageGeneral()
    : CCheckOptionPage(IDD_OPTION_GENERAL, "General", kGeneralChecks, sizeof kGeneralChecks / sizeof kGeneralChecks[0])
{
}

COptionPageDVD::COptionPageDVD()
    : CCheckOptionPage(IDD_OPTION_DVD, "DVD Convert", kDvdChecks, sizeof kDvdChecks / sizeof kDvdChecks[0])
{
}
