/*
 * Edits a copy of the filter's settings in a dialog and sends the whole record back through
 * SetParams. OnConnect takes the configuration interface and a first copy, WM_INITDIALOG fills the
 * controls from that copy, and OnActivate fetches it again. Clicks and trackbar moves go through
 * OnApplyChanges, which reads the controls into m_settings and then writes them; other control
 * notifications only mark the page dirty. m_bActive keeps notifications raised while the dialog is
 * being filled from marking it.
 */
#include "filters/video/IPPVideoResizeProp.h"

#include <commctrl.h>

#include <cstring>
#include <new>

#include "filters/video/VistrelRes.h"
#include "filters/video/picture/PictureSettings.h"

namespace {

// Item i is interpolation index i.
const char *const kInterpolationTexts[] = {"IPPI_INTER_LINEAR", "IPPI_INTER_NN",      "IPPI_INTER_CUBIC",
                                           "IPPI_INTER_SUPER",  "IPPI_INTER_LANCZOS", "IPPI_SMOOTH_EDGE"};

// Text that is no unsigned number, an empty field included, reads as 0: GetDlgItemInt reports the
// failure only through the pointer that is null here.
int ReadNumber(HWND hDlg, int id) { return int(GetDlgItemInt(hDlg, id, nullptr, FALSE)); }

// Shown unsigned, which lets the 32-bit frame time survive its trip through int: 3000000000
// becomes -1294967296 as an int and is displayed as 3000000000 again.
void WriteNumber(HWND hDlg, int id, int value) { SetDlgItemInt(hDlg, id, UINT(value), FALSE); }

// Yields exactly 0 or 1, which the packing of two flags into one argument in WriteSettings relies
// on.
uint8_t ReadCheck(HWND hDlg, int id) { return IsDlgButtonChecked(hDlg, id) == BST_CHECKED ? 1 : 0; }

void WriteCheck(HWND hDlg, int id, uint8_t value) { CheckDlgButton(hDlg, id, value ? BST_CHECKED : BST_UNCHECKED); }

int ReadTrackbar(HWND hDlg, int id) { return int(SendDlgItemMessageA(hDlg, id, TBM_GETPOS, 0, 0)); }

void InitTrackbar(HWND hDlg, int id, int value)
{
    // The limits go in before the position: a trackbar forces its position into the current range,
    // so a negative value set first would end up at the default minimum of 0.
    SendDlgItemMessageA(hDlg, id, TBM_SETRANGEMIN, TRUE, -kv::kPictureAdjustLimit);
    SendDlgItemMessageA(hDlg, id, TBM_SETRANGEMAX, TRUE, kv::kPictureAdjustLimit);
    SendDlgItemMessageA(hDlg, id, TBM_SETPOS, TRUE, value);
}

}  // namespace

CUnknown *WINAPI CIPPVideoResizeProp::CreateInstance(LPUNKNOWN pUnk, HRESULT *phr)
{
    // The page's dialog holds trackbars.
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_BAR_CLASSES};
    // The trackbar class has to be registered before the dialog is created, or the creation fails.
    InitCommonControlsEx(&icc);
    CIPPVideoResizeProp *page = new (std::nothrow) CIPPVideoResizeProp(pUnk);
    if (!page && phr)
        *phr = E_OUTOFMEMORY;
    return page;
}

CIPPVideoResizeProp::CIPPVideoResizeProp(LPUNKNOWN pUnk)
    : CBasePropertyPage(NAME("Resizer property page"), pUnk, IDD_RESIZER_PAGE, IDS_RESIZER_PAGE_TITLE),
      m_settings(),
      m_pConfig(nullptr),
      m_bActive(FALSE)
{
}

CIPPVideoResizeProp::~CIPPVideoResizeProp() { ReleaseConfig(); }

// Clearing the pointer lets this run again without a second Release, as when OnDisconnect is
// followed by the destructor.
void CIPPVideoResizeProp::ReleaseConfig()
{
    if (m_pConfig) {
        m_pConfig->Release();
        m_pConfig = nullptr;
    }
}

HRESULT CIPPVideoResizeProp::OnConnect(IUnknown *pUnknown)
{
    if (!pUnknown)
        return E_POINTER;
    // Connecting again without a disconnect would otherwise leak the reference held on the earlier
    // object.
    ReleaseConfig();
    if (FAILED(pUnknown->QueryInterface(IID_IIPPVideoResizeConfig, reinterpret_cast<void **>(&m_pConfig)))) {
        m_pConfig = nullptr;
        return E_NOINTERFACE;
    }
    KV_STEP(m_pConfig->GetParams(&m_settings));
    m_bActive = FALSE;
    return S_OK;
}

HRESULT CIPPVideoResizeProp::OnDisconnect()
{
    ReleaseConfig();
    return S_OK;
}

HRESULT CIPPVideoResizeProp::OnActivate()
{
    m_bActive = TRUE;
    if (m_pConfig) {
        KV_STEP(m_pConfig->GetParams(&m_settings));
        // CB_SETCURSEL raises no CBN_SELCHANGE, so this selection does not mark the page dirty
        // although m_bActive is already set.
        SendDlgItemMessageA(m_Dlg, IDC_RSZ_INTERPOLATION, CB_SETCURSEL, WPARAM(m_settings.interpolation), 0);
    }
    return S_OK;
}

// Keeps the last state of the controls in m_settings, from which FillControls fills the next
// dialog. Nothing is sent to the filter here.
HRESULT CIPPVideoResizeProp::OnDeactivate()
{
    m_bActive = FALSE;
    ReadControls();
    return S_OK;
}

void CIPPVideoResizeProp::FillControls(HWND hwnd)
{
    WriteNumber(hwnd, IDC_RSZ_CROP_LEFT, m_settings.cropLeft);
    WriteNumber(hwnd, IDC_RSZ_CROP_TOP, m_settings.cropTop);
    WriteNumber(hwnd, IDC_RSZ_CROP_RIGHT, m_settings.cropRight);
    WriteNumber(hwnd, IDC_RSZ_CROP_BOTTOM, m_settings.cropBottom);
    WriteNumber(hwnd, IDC_RSZ_WIDTH, m_settings.width);
    WriteNumber(hwnd, IDC_RSZ_HEIGHT, m_settings.height);
    WriteNumber(hwnd, IDC_RSZ_FRAME_TIME, int(m_settings.avgTimePerFrame));
    WriteCheck(hwnd, IDC_RSZ_CROP, m_settings.cropEnabled);
    WriteCheck(hwnd, IDC_RSZ_KEEP_ASPECT, m_settings.keepAspect);
    WriteCheck(hwnd, IDC_RSZ_LETTER_BOX, m_settings.letterBox);
    WriteCheck(hwnd, IDC_RSZ_DEINTERLACE, m_settings.deinterlace);
    InitTrackbar(hwnd, IDC_RSZ_BRIGHTNESS, m_settings.brightness);
    InitTrackbar(hwnd, IDC_RSZ_CONTRAST, m_settings.contrast);
    InitTrackbar(hwnd, IDC_RSZ_HUE, m_settings.hue);
    InitTrackbar(hwnd, IDC_RSZ_SATURATION, m_settings.saturation);
    InitTrackbar(hwnd, IDC_RSZ_GAMMA, m_settings.gamma);
}

void CIPPVideoResizeProp::ReadControls()
{
    // Without a dialog there is nothing to read, and m_settings keeps its values.
    if (!m_Dlg)
        return;
    m_settings.width = ReadNumber(m_Dlg, IDC_RSZ_WIDTH);
    m_settings.height = ReadNumber(m_Dlg, IDC_RSZ_HEIGHT);
    m_settings.cropLeft = ReadNumber(m_Dlg, IDC_RSZ_CROP_LEFT);
    m_settings.cropTop = ReadNumber(m_Dlg, IDC_RSZ_CROP_TOP);
    m_settings.cropRight = ReadNumber(m_Dlg, IDC_RSZ_CROP_RIGHT);
    m_settings.cropBottom = ReadNumber(m_Dlg, IDC_RSZ_CROP_BOTTOM);
    m_settings.cropEnabled = ReadCheck(m_Dlg, IDC_RSZ_CROP);
    m_settings.keepAspect = ReadCheck(m_Dlg, IDC_RSZ_KEEP_ASPECT);
    m_settings.letterBox = ReadCheck(m_Dlg, IDC_RSZ_LETTER_BOX);
    // No selection reads -1, which SetParams refuses.
    m_settings.interpolation = int(SendDlgItemMessageA(m_Dlg, IDC_RSZ_INTERPOLATION, CB_GETCURSEL, 0, 0));
    m_settings.brightness = ReadTrackbar(m_Dlg, IDC_RSZ_BRIGHTNESS);
    m_settings.contrast = ReadTrackbar(m_Dlg, IDC_RSZ_CONTRAST);
    m_settings.hue = ReadTrackbar(m_Dlg, IDC_RSZ_HUE);
    m_settings.saturation = ReadTrackbar(m_Dlg, IDC_RSZ_SATURATION);
    m_settings.gamma = ReadTrackbar(m_Dlg, IDC_RSZ_GAMMA);
    m_settings.deinterlace = ReadCheck(m_Dlg, IDC_RSZ_DEINTERLACE);
    m_settings.avgTimePerFrame = uint32_t(ReadNumber(m_Dlg, IDC_RSZ_FRAME_TIME));
}

HRESULT CIPPVideoResizeProp::WriteSettings()
{
    if (!m_pConfig)
        return E_POINTER;
    const ResizeSettings &s = m_settings;
    int clock;
    // Copies as many bytes as an int has, starting at offerClock, so the reserved bytes behind the
    // flag go back to the filter as GetParams returned them.
    memcpy(&clock, &s.offerClock, sizeof(clock));
    // The first argument carries two flags: keepAspect in the low byte and letterBox in the next
    // one. With both set it is 1 | (1 << 8) = 257.
    return m_pConfig->SetParams(s.keepAspect | (s.letterBox << 8), s.width, s.height, s.cropEnabled, s.cropLeft,
                                s.cropTop, s.cropRight, s.cropBottom, s.interpolation, s.deinterlace, s.brightness,
                                s.contrast, s.hue, s.saturation, s.gamma, int(s.avgTimePerFrame), clock);
}

// A refused value stays in m_settings and in its control, so the user can correct it; the next
// OnActivate replaces the copy with the filter's own values.
HRESULT CIPPVideoResizeProp::OnApplyChanges()
{
    ReadControls();
    return WriteSettings();
}

INT_PTR CIPPVideoResizeProp::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        for (const char *text : kInterpolationTexts)
            SendDlgItemMessageA(hwnd, IDC_RSZ_INTERPOLATION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        FillControls(hwnd);
        // The list's selection is set by OnActivate, which runs after the dialog is made.
        return TRUE;
    case WM_COMMAND:
        // BN_CLICKED is 0, while EN_CHANGE and CBN_SELCHANGE are not: typing a number or choosing
        // an interpolation skips this block and only marks the page dirty.
        if (HIWORD(wParam) == 0) {
            // A click: the three boxes that need it copy their state, then everything applies
            // at once. A refusal is not shown; the filter keeps its settings.
            switch (LOWORD(wParam)) {
            case IDC_RSZ_KEEP_ASPECT:
                // Read through hwnd, so the new state reaches m_settings even when m_Dlg is null
                // and ReadControls returns early.
                m_settings.keepAspect = ReadCheck(hwnd, IDC_RSZ_KEEP_ASPECT);
                break;
            case IDC_RSZ_LETTER_BOX:
                m_settings.letterBox = ReadCheck(hwnd, IDC_RSZ_LETTER_BOX);
                break;
            case IDC_RSZ_CROP:
                m_settings.cropEnabled = ReadCheck(hwnd, IDC_RSZ_CROP);
                break;
            default:
                break;
            }
            OnApplyChanges();
        }
        if (m_bActive)
            SetDirty();
        break;
    // Trackbars report each movement this way, so dragging one applies the settings repeatedly.
    // Which bar moved does not matter, since all of them are read again.
    case WM_HSCROLL:
        if (m_bActive)
            SetDirty();
        OnApplyChanges();
        break;
    default:
        break;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}
