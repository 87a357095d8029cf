/*
 * Carries settings between the dialog's controls and the filter's ISonquillConfig. OnConnect takes
 * the interfaces, OnActivate fills the controls from them, edits then mark the page dirty, and
 * OnApplyChanges sends the values back. The delivery check box does not wait for Apply. m_bActive
 * separates the user's time on the page from its set-up and closing, and ReleaseInterfaces ends a
 * connection however it comes to an end.
 */
#include "filters/audio/SonquillProp.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "filters/audio/SonquillRes.h"

namespace {

// The position in this list is the mode number itself: the combo box index goes to SetChannelMode
// and comes back from GetChannelMode without translation, so the order must follow
// ChannelModeValue.
const char *const kChannelModeTexts[] = {"No swap", "L<->R", "L->L, L->R", "R->L, R->R"};

// An empty or non-numeric field reads 0.
LONG ReadUnsigned(HWND hDlg, int id)
{
    // Parsing stops at the first character that is not a digit, so "44100 Hz" reads as 44100.
    char text[32] = {};
    GetDlgItemTextA(hDlg, id, text, sizeof(text));
    return LONG(strtoul(text, nullptr, 10));
}

}  // namespace

CUnknown *WINAPI CSonquillProp::CreateInstance(LPUNKNOWN pUnk, HRESULT *phr)
{
    // Without an exception on failure the caller gets a null page, and the reason through phr when
    // it passed one.
    CSonquillProp *page = new (std::nothrow) CSonquillProp(pUnk);
    if (!page && phr)
        *phr = E_OUTOFMEMORY;
    return page;
}

CSonquillProp::CSonquillProp(LPUNKNOWN pUnk)
    : CBasePropertyPage(nullptr, pUnk, IDD_SONQUILL_PAGE, IDS_SONQUILL_PAGE_TITLE),
      m_bActive(FALSE),
      m_pConfig(nullptr),
      m_pFilter(nullptr)
{
}

CSonquillProp::~CSonquillProp() { ReleaseInterfaces(); }

// Clearing each pointer after its release makes a repeated call harmless, which matters because
// disconnecting, reconnecting and destruction all come through here.
void CSonquillProp::ReleaseInterfaces()
{
    if (m_pConfig) {
        m_pConfig->Release();
        m_pConfig = nullptr;
    }
    if (m_pFilter) {
        m_pFilter->Release();
        m_pFilter = nullptr;
    }
}

HRESULT CSonquillProp::OnConnect(IUnknown *pUnknown)
{
    if (!pUnknown)
        return E_POINTER;
    // References from an earlier connection go first; the queries below overwrite the pointers and
    // would leak them.
    ReleaseInterfaces();
    if (FAILED(pUnknown->QueryInterface(IID_ISonquillConfig, reinterpret_cast<void **>(&m_pConfig))) ||
        FAILED(pUnknown->QueryInterface(IID_IBaseFilter, reinterpret_cast<void **>(&m_pFilter)))) {
        // The first query may have succeeded when the second failed, so its reference is given
        // back and the page ends up with both pointers or neither.
        ReleaseInterfaces();
        return E_NOINTERFACE;
    }
    m_bActive = FALSE;
    return S_OK;
}

HRESULT CSonquillProp::OnDisconnect()
{
    ReleaseInterfaces();
    return S_OK;
}

HRESULT CSonquillProp::OnActivate()
{
    // Set first: the edits' change notifications while filling already mark the page dirty.
    m_bActive = TRUE;
    if (m_pConfig && m_pFilter)
        FillControls();
    return S_OK;
}

HRESULT CSonquillProp::OnDeactivate()
{
    // Commands that arrive while the page is being closed no longer mark it dirty.
    m_bActive = FALSE;
    return S_OK;
}

void CSonquillProp::FillControls()
{
    WAVEFORMATEX wfx = {};
    if (SUCCEEDED(m_pConfig->GetInputFormat(&wfx))) {
        char text[160];
        if (wfx.wFormatTag == 0)
            snprintf(text, sizeof(text), "Not connected!");
        else
            snprintf(text, sizeof(text), "FmtTag: 0x%04X, Channels: %d, \r\nbps: %d, Samples/Sec: %d.",
                     unsigned(wfx.wFormatTag), int(wfx.nChannels), int(wfx.wBitsPerSample), int(wfx.nSamplesPerSec));
        SetDlgItemTextA(m_Dlg, IDC_SQ_INPUT_FORMAT, text);
    }
    LONG rate = 0, channels = 0, bits = 0, mode = 0;
    KV_STEP(m_pConfig->GetOutputFormat(&rate, &channels, &bits));
    KV_STEP(m_pConfig->GetChannelMode(&mode));
    SetDlgItemInt(m_Dlg, IDC_SQ_SAMPLE_RATE, UINT(rate), FALSE);
    SetDlgItemInt(m_Dlg, IDC_SQ_CHANNELS, UINT(channels), FALSE);
    SetDlgItemInt(m_Dlg, IDC_SQ_BITS, UINT(bits), FALSE);
    // An index outside the list selects nothing.
    SendDlgItemMessageA(m_Dlg, IDC_SQ_CHANNEL_MODE, CB_SETCURSEL, (mode >= 0 && mode <= 3) ? WPARAM(mode) : WPARAM(-1), 0);
}

HRESULT CSonquillProp::OnApplyChanges()
{
    if (!m_pConfig)
        return E_POINTER;
    LONG rate = ReadUnsigned(m_Dlg, IDC_SQ_SAMPLE_RATE);
    LONG channels = ReadUnsigned(m_Dlg, IDC_SQ_CHANNELS);
    LONG bits = ReadUnsigned(m_Dlg, IDC_SQ_BITS);
    LONG mode = LONG(SendDlgItemMessageA(m_Dlg, IDC_SQ_CHANNEL_MODE, CB_GETCURSEL, 0, 0));
    // A refused format is reported, not shown as applied: the page then stays dirty.
    HRESULT hrFormat = m_pConfig->SetOutputFormat(rate, channels, bits);
    // The mode is sent even if the format was refused, so one Apply can change the mode and still
    // fail; the format's error takes precedence in the result.
    HRESULT hrMode = m_pConfig->SetChannelMode(mode);
    return FAILED(hrFormat) ? hrFormat : hrMode;
}

INT_PTR CSonquillProp::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        // The entries must exist before FillControls selects one by index; the base class creates
        // the dialog before it calls OnActivate.
        for (const char *text : kChannelModeTexts)
            SendDlgItemMessageA(hwnd, IDC_SQ_CHANNEL_MODE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        // Setting the check from code sends no BN_CLICKED, so this does not reach EnableDelivery.
        CheckDlgButton(hwnd, IDC_SQ_OUTPUT_ENABLED, BST_CHECKED);
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_SQ_OUTPUT_ENABLED && m_pConfig)
            KV_STEP(m_pConfig->EnableDelivery(IsDlgButtonChecked(hwnd, IDC_SQ_OUTPUT_ENABLED) == BST_CHECKED ? TRUE : FALSE));
        if (m_bActive)
            SetDirty();
        break;
    default:
        break;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}
