#include "app/shell/dialogs/VSettingsDlg.h"

#include <dvdmedia.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/engine/tasks/CnvPrepareHost.h"
#include "app/engine/tasks/CnvTaskList.h"
#include "base/log/StepLog.h"
#include "app/engine/graph/GraphHelpers.h"
#include "app/engine/graph/ResizerSetup.h"
#include "app/shell/ShellServices.h"
#include "app/shell/dialogs/DeviceSelDlg.h"
#include "filters/include/IIPPVideoResizeConfig.h"

namespace {

constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kProgressPeriodMs = 1000;
constexpr REFERENCE_TIME kOneSecond = 10000000;  // 100-ns units
constexpr int kAdjustMin = -255;
constexpr int kAdjustMax = 255;

const int kAdjustBars[] = {IDC_VS_BRIGHTNESS, IDC_VS_CONTRAST, IDC_VS_HUE, IDC_VS_SATURATION, IDC_VS_GAMMA};

bool ChooseCaptureDevices(CDevCnvManager* manager, HWND owner)
{
    CDeviceSelDlg dlg(manager);
    return dlg.DoModal(owner) == IDOK;
}

CVSettingsDlg::CaptureDeviceChooser g_captureChooser = ChooseCaptureDevices;

// A preview asks only for the capture devices; a DVD preview without a chosen title shows the
// disc's first one.
class CPreviewChoices : public ICnvPrepareHost {
public:
    bool ChooseDvdTitle(CCnvTask&) override { return false; }
    bool ChooseCaptureDevices(CDevCnvManager& manager) override
    {
        return g_captureChooser && g_captureChooser(&manager, ::GetActiveWindow());
    }
};

// The bitmap header of a connection format, or null when it carries none.
const BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE& type, bool acceptInfo2)
{
    if (!type.pbFormat)
        return nullptr;
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    if (acceptInfo2 && type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
    return nullptr;
}

// "w x h" of the pin's connection, or false when the pin is unconnected or carries no picture.
// A top-down picture has a negative height; its size is what the user sees.
bool PinFrameSize(IPin* pin, bool acceptInfo2, char* text, size_t size)
{
    AM_MEDIA_TYPE type = {};
    if (!pin || FAILED(pin->ConnectionMediaType(&type)))
        return false;
    const BITMAPINFOHEADER* header = BitmapHeaderOf(type, acceptInfo2);
    if (header)
        snprintf(text, size, "%d x %d", static_cast<int>(header->biWidth), std::abs(static_cast<int>(header->biHeight)));
    FreeMediaType(type);
    return header != nullptr;
}

} // namespace

CVSettingsDlg::CVSettingsDlg(CCnvTask* task) : m_pTask(task) {}

CVSettingsDlg::~CVSettingsDlg()
{
    CloseManager();
}

void CVSettingsDlg::SetCaptureDeviceChooser(CaptureDeviceChooser chooser)
{
    g_captureChooser = chooser;
}

bool CVSettingsDlg::DoModal(HWND hParent)
{
    return CDialogImpl<CVSettingsDlg>::DoModal(hParent) == IDOK;
}

int CVSettingsDlg::TrackPos(int id) const
{
    return static_cast<int>(SendDlgItemMessageA(m_hWnd, id, TBM_GETPOS, 0, 0));
}

void CVSettingsDlg::SetTrackPos(int id, int pos)
{
    SendDlgItemMessageA(m_hWnd, id, TBM_SETPOS, TRUE, pos);
}

LRESULT CVSettingsDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    CenterWindow(GetParent(m_hWnd));
    if (!m_pTask) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    SendDlgItemMessageA(m_hWnd, IDC_VS_POSITION, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
    SendDlgItemMessageA(m_hWnd, IDC_VS_POSITION, TBM_SETPAGESIZE, 0, 10);
    for (int id : kAdjustBars) {
        SendDlgItemMessageA(m_hWnd, id, TBM_SETRANGEMIN, FALSE, kAdjustMin);
        SendDlgItemMessageA(m_hWnd, id, TBM_SETRANGEMAX, TRUE, kAdjustMax);
        // A thumb is placed when its position changes: from the new minimum, the first load
        // moves it wherever the task's value lies.
        SetTrackPos(id, kAdjustMin);
    }

    CCnvManagerBase* manager = nullptr;
    const HRESULT made = CreateCnvManager(m_pTask->GetKind(), m_pTask->Params(), m_pTask->GetMediaInfo(), &manager);
    m_pManager.reset(SUCCEEDED(made) ? manager : nullptr);
    if (!m_pManager || !PreparePreview()) {
        GetShellServices().MessageBox(m_hWnd, "Failed to play this video!", "Error", MB_ICONERROR);
        CloseManager();
        EndDialog(IDCANCEL);
    }
    return TRUE;
}

bool CVSettingsDlg::PreparePreview()
{
    if (!m_pManager)
        return false;
    m_pManager->Close();
    KillTimer(m_hWnd, kProgressTimer);
    m_pManager->SetEventHandler(this);
    m_pManager->SetVideoOwner(GetDlgItem(IDC_VS_PREVIEW));

    const HRESULT hr = BuildPreviewGraph();
    // A preview that cannot be built fails like a cancelled device choice: an empty frame
    // with a "running" preview would tell the user nothing.
    if (FAILED(hr))
        return false;
    m_pManager->PlaceVideoWindow(true);
    // A graph that does not run shows a still frame; the progress timer reads where it stands.
    static_cast<void>(m_pManager->Run());
    SetTimer(m_hWnd, kProgressTimer, kProgressPeriodMs, nullptr);
    LoadFromParams();
    return true;
}

HRESULT CVSettingsDlg::BuildPreviewGraph()
{
    if (m_pTask->GetKind() == TaskKindCapture)
        EnableWindow(GetDlgItem(IDC_VS_POSITION), FALSE);
    CPreviewChoices choices;
    const HRESULT hr = m_pManager->PrepareTaskPreview(*m_pTask, choices);
    // A device choice the user cancelled is no failed step.
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return hr;
    return LogFailedStep(hr, KV_HERE, "m_pManager->PrepareTaskPreview(*m_pTask, choices)");
}

void CVSettingsDlg::LoadFromParams()
{
    if (!m_pManager)
        return;
    const CnvParams& p = m_pManager->Params();
    SetTrackPos(IDC_VS_BRIGHTNESS, p.brightness);
    SetTrackPos(IDC_VS_CONTRAST, p.contrast);
    SetTrackPos(IDC_VS_HUE, p.hue);
    SetTrackPos(IDC_VS_SATURATION, p.saturation);
    SetTrackPos(IDC_VS_GAMMA, p.gamma);
    m_cropEnabled = p.cropEnabled;
    // A margin below 0 would make the resizer read outside the picture; a profile written
    // elsewhere may carry one.
    m_cropLeft = std::max(0, p.cropRect.left);
    m_cropTop = std::max(0, p.cropRect.top);
    m_cropRight = std::max(0, p.cropRect.right);
    m_cropBottom = std::max(0, p.cropRect.bottom);
    m_keepAspect = p.keepAspect;
    m_letterBox = p.letterBox;
    m_deinterlace = p.deinterlace;
    m_bLoading = true;
    ExchangeControls(false);
    // The edits' change notifications already ran the handler; once more in case a text
    // was unchanged and raised none.
    OnSettingChange(0);
    m_bLoading = false;
}

void CVSettingsDlg::ExchangeControls(bool save)
{
    CDataExchange dx(m_hWnd, save);
    struct Margin {
        int id;
        int* value;
    };
    for (const Margin& m : {Margin{IDC_VS_CROP_LEFT, &m_cropLeft}, Margin{IDC_VS_CROP_TOP, &m_cropTop},
                            Margin{IDC_VS_CROP_RIGHT, &m_cropRight}, Margin{IDC_VS_CROP_BOTTOM, &m_cropBottom}}) {
        if (!dx.Int(m.id, *m.value)) {
            *m.value = 0;
            return;
        }
        // The edits take digits only, but a pasted text can still carry a sign.
        *m.value = std::max(0, *m.value);
    }
    dx.Check(IDC_VS_CROP, m_cropEnabled);
    dx.Check(IDC_VS_KEEPASPECT, m_keepAspect);
    dx.Check(IDC_VS_LETTERBOX, m_letterBox);
    dx.Check(IDC_VS_DEINTERLACE, m_deinterlace);
}

void CVSettingsDlg::SaveToParams()
{
    ExchangeControls(true);
    if (!m_pManager)
        return;
    CnvParams& p = m_pManager->Params();
    p.brightness = TrackPos(IDC_VS_BRIGHTNESS);
    p.contrast = TrackPos(IDC_VS_CONTRAST);
    p.hue = TrackPos(IDC_VS_HUE);
    p.saturation = TrackPos(IDC_VS_SATURATION);
    p.gamma = TrackPos(IDC_VS_GAMMA);
    p.keepAspect = m_keepAspect;
    p.letterBox = m_letterBox;
    p.deinterlace = m_deinterlace;
    p.cropEnabled = m_cropEnabled;
    p.cropRect = {m_cropLeft, m_cropTop, m_cropRight, m_cropBottom};
}

void CVSettingsDlg::OnSettingChange(int id)
{
    if (!m_bLoading && !m_bReading) {
        m_bReading = true;
        ExchangeControls(true);
        m_bReading = false;
    }
    for (int edit : {IDC_VS_CROP_LEFT, IDC_VS_CROP_TOP, IDC_VS_CROP_RIGHT, IDC_VS_CROP_BOTTOM})
        EnableWindow(GetDlgItem(edit), m_cropEnabled != 0);
    EnableWindow(GetDlgItem(IDC_VS_LETTERBOX), m_keepAspect != 0);
    ApplyToResizer();
    TTSetText(IDC_VS_LETTERBOX, m_letterBox ? "Add blank border to keep aspect if need" : "Stretch to fit");

    // The two changes that alter the output frame size need a new graph.
    if ((id == IDC_VS_LETTERBOX && m_keepAspect) || (id == IDC_VS_KEEPASPECT && !m_letterBox)) {
        SaveToParams();
        PreparePreview();
    }
}

void CVSettingsDlg::ApplyToResizer()
{
    if (!m_pManager)
        return;
    CComRef<IIPPVideoResizeConfig> config = m_pManager->GetResizerConfig();
    CComRef<IBaseFilter> resizer;
    if (!config || FAILED(config->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&resizer))) || !resizer)
        return;

    char text[64] = {};
    if (CComRef<IPin> input = GetInPin(resizer, 0))
        SetDlgItemTextA(m_hWnd, IDC_VS_SRCSIZE, PinFrameSize(input, true, text, sizeof text) ? text : "");
    if (CComRef<IPin> output = GetOutPin(resizer, 0))
        if (PinFrameSize(output, false, text, sizeof text))
            SetDlgItemTextA(m_hWnd, IDC_VS_DSTSIZE, text);

    ResizeSettings s = {};
    if (FAILED(KV_STEP(config->GetParams(&s))))
        return;
    if (m_cropEnabled) {
        s.cropLeft = m_cropLeft;
        s.cropTop = m_cropTop;
        s.cropRight = m_cropRight;
        s.cropBottom = m_cropBottom;
    }
    s.cropEnabled = m_cropEnabled;
    s.keepAspect = m_keepAspect;
    s.letterBox = m_letterBox;
    s.deinterlace = m_deinterlace;
    s.brightness = TrackPos(IDC_VS_BRIGHTNESS);
    s.contrast = TrackPos(IDC_VS_CONTRAST);
    s.hue = TrackPos(IDC_VS_HUE);
    s.saturation = TrackPos(IDC_VS_SATURATION);
    s.gamma = TrackPos(IDC_VS_GAMMA);
    KV_STEP(ApplyResizeSettings(config, s));
}

LRESULT CVSettingsDlg::OnSettingCommand(WORD, WORD id, HWND, BOOL&)
{
    OnSettingChange(id);
    return 0;
}

LRESULT CVSettingsDlg::OnHScroll(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    HWND bar = reinterpret_cast<HWND>(lParam);
    if (bar != GetDlgItem(IDC_VS_POSITION)) {
        OnSettingChange(0);
        return 0;
    }
    if (!m_pManager)
        return 0;
    const REFERENCE_TIME duration = m_pManager->GetDuration();
    REFERENCE_TIME target = TrackPos(IDC_VS_POSITION) * duration / 100;
    // The very end would end the preview at once; one second before it still shows something.
    if (target >= duration)
        target = std::max<REFERENCE_TIME>(0, duration - kOneSecond);
    m_pManager->Seek(target);
    return 0;
}

LRESULT CVSettingsDlg::OnTimer(UINT, WPARAM, LPARAM, BOOL&)
{
    if (!m_pManager || !m_pManager->IsRunning())
        return 0;
    SetTrackPos(IDC_VS_POSITION, m_pManager->GetProgressPercent());
    std::string text;
    TTSetText(IDC_VS_POSITION, m_pManager->GetProgressText(text).c_str());
    return 0;
}

void CVSettingsDlg::OnGraphEvent(long eventCode, LONG_PTR param1, LONG_PTR param2)
{
    if (!m_pManager)
        return;
    if (m_pTask->GetKind() != TaskKindDvd && (eventCode == EC_COMPLETE || eventCode == EC_USERABORT)) {
        // A graph that has completed stays "running" with its streams ended: a seek alone
        // does not start them again here, so it is stopped first.
        m_pManager->Stop(false);
        m_pManager->Seek(0);
        static_cast<void>(m_pManager->Run());
    }
    m_pManager->OnDvdEvent(eventCode, param1, param2);
}

LRESULT CVSettingsDlg::OnDefault(WORD, WORD, HWND, BOOL&)
{
    if (m_pManager) {
        m_pManager->Params() = m_pTask->Params();
        LoadFromParams();
    }
    return 0;
}

LRESULT CVSettingsDlg::OnCloseCmd(WORD, WORD id, HWND, BOOL&)
{
    if (id == IDOK && m_pManager) {
        SaveToParams();
        // Only the picture fields go back: preparing the preview may have switched the
        // manager's audio off (a source without sound), which is no choice of the user's.
        const CnvParams& from = m_pManager->Params();
        CnvParams& to = m_pTask->Params();
        to.brightness = from.brightness;
        to.contrast = from.contrast;
        to.hue = from.hue;
        to.saturation = from.saturation;
        to.gamma = from.gamma;
        to.keepAspect = from.keepAspect;
        to.letterBox = from.letterBox;
        to.deinterlace = from.deinterlace;
        to.cropEnabled = from.cropEnabled;
        to.cropRect = from.cropRect;
    }
    CloseManager();
    EndDialog(id);
    return 0;
}

void CVSettingsDlg::CloseManager()
{
    if (!m_pManager)
        return;
    m_pManager->Close();
    m_pManager.reset();
    if (IsWindow())
        KillTimer(m_hWnd, kProgressTimer);
}
