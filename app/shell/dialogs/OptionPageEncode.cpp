// The Encoding page: the AVI encoders, the MPEG video standard and the audio-only preview.
#include "app/shell/dialogs/OptionPages.h"

#include <uuids.h>

#include "app/engine/graph/FilterCategoryList.h"
#include "app/services/RegistryStore.h"
#include "app/shell/dialogs/OptionDlgResource.h"

namespace {

// Fills the list with the built-in entry and the category's compressors and selects the
// stored choice. A choice past the end (a compressor since removed) selects the built-in
// entry, so applying stores 0 rather than "nothing chosen", which the engine would not read
// as the built-in encoder.
void FillCodecList(HWND combo, const char* builtIn, REFGUID category, DWORD stored)
{
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(builtIn));
    CFilterCategoryList compressors(category);
    for (int i = 0; i < compressors.GetCount(); ++i)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(compressors.GetFriendlyName(i).c_str()));
    const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    const DWORD index = count > 0 && stored < static_cast<DWORD>(count) ? stored : 0;
    SendMessageA(combo, CB_SETCURSEL, index, 0);
}

// The list's selected index, 0 when nothing is selected.
DWORD SelectedCodec(HWND combo)
{
    const LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    return index < 0 ? 0 : static_cast<DWORD>(index);
}

} // namespace

COptionPageEncode::COptionPageEncode() : CPropertyPage(IDD_OPTION_ENCODE, "Encoding") {}

BOOL COptionPageEncode::ProcessPageMessage(HWND, UINT uMsg, WPARAM, LPARAM, LRESULT& lResult)
{
    if (uMsg != WM_INITDIALOG)
        return FALSE;
    LoadControls();
    lResult = TRUE;
    return TRUE;
}

void COptionPageEncode::LoadControls()
{
    COptionStore* options = GetOptionStore();
    const DWORD pal = options->GetDWORD("isPAL", 0);
    const DWORD vcid = options->GetDWORD("VCID", 0);
    const DWORD acid = options->GetDWORD("ACID", 0);
    CheckRadioButton(m_hWnd, IDC_OPT_NTSC, IDC_OPT_PAL, pal ? IDC_OPT_PAL : IDC_OPT_NTSC);

    m_cbVideoCodec = GetDlgItem(IDC_OPT_VIDEOCODEC);
    m_cbAudioCodec = GetDlgItem(IDC_OPT_AUDIOCODEC);
    FillCodecList(m_cbVideoCodec, "<Inside MPEG-4 encoder>", CLSID_VideoCompressorCategory, vcid);
    FillCodecList(m_cbAudioCodec, "<Inside MP3 encoder>", CLSID_AudioCompressorCategory, acid);

    CheckDlgButton(m_hWnd, IDC_OPT_PREVIEWANYTIME, options->GetDWORD("previewAnyTime", 0) ? BST_CHECKED : BST_UNCHECKED);
}

bool COptionPageEncode::OnApply()
{
    COptionStore* options = GetOptionStore();
    options->SetDWORD("VCID", SelectedCodec(m_cbVideoCodec));
    options->SetDWORD("ACID", SelectedCodec(m_cbAudioCodec));
    options->SetDWORD("isPAL", IsDlgButtonChecked(m_hWnd, IDC_OPT_PAL) == BST_CHECKED ? 1 : 0);
    options->SetDWORD("previewAnyTime", IsDlgButtonChecked(m_hWnd, IDC_OPT_PREVIEWANYTIME) == BST_CHECKED ? 1 : 0);
    return true;
}
