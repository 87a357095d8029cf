#include "app/shell/dialogs/DeviceSelDlg.h"

#include <commctrl.h>

#include <string>

#include "app/engine/graph/GraphHelpers.h"

int LevelToPosition(double level)
{
    return static_cast<int>((1.0 - level) * kLevelSteps);
}

double PositionToLevel(int position)
{
    return static_cast<double>(kLevelSteps - position) / kLevelSteps;
}

// ---- Video Capture Device ----------------------------------------------------------------

LRESULT CVCapCfgDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    EnableWindow(GetDlgItem(IDC_VCAP_TUNER), FALSE);
    // Without a device the pages have nothing to show.
    EnableWindow(GetDlgItem(IDC_VCAP_CAMERA), m_pDevice != nullptr);
    EnableWindow(GetDlgItem(IDC_VCAP_VIDEO), m_pDevice != nullptr);
    if (m_pDevice) {
        SetDlgItemTextA(m_hWnd, IDC_VCAP_NAME, m_pDevice->GetName());
        CComRef<IAMTVTuner> tuner;
        EnableWindow(GetDlgItem(IDC_VCAP_TUNER), m_pDevice->GetTVTuner(tuner));
    }
    CenterWindow(GetParent(m_hWnd));
    return TRUE;
}

LRESULT CVCapCfgDlg::OnCameraSettings(WORD, WORD, HWND, BOOL&)
{
    if (!m_pDevice)
        return 0;
    CComRef<IBaseFilter> filter = m_pDevice->CreateFilter();
    if (filter)
        ShowFilterPropertyPages(m_hWnd, filter);
    return 0;
}

LRESULT CVCapCfgDlg::OnStreamSettings(WORD, WORD id, HWND, BOOL&)
{
    if (!m_pDevice)
        return 0;
    CComRef<IUnknown> object;
    if (id == IDC_VCAP_VIDEO) {
        CComRef<IAMStreamConfig> config;
        if (!m_pDevice->GetCaptureStreamConfig(config) ||
            FAILED(config->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&object))))
            return 0;
    } else {
        CComRef<IAMTVTuner> tuner;
        if (!m_pDevice->GetTVTuner(tuner) ||
            FAILED(tuner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&object))))
            return 0;
    }
    CComRef<ISpecifyPropertyPages> specify;
    if (FAILED(object->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify))))
        return 0;
    CAUUID pages = {};
    if (SUCCEEDED(specify->GetPages(&pages)) && pages.cElems > 0) {
        IUnknown* objects[] = {object};
        OleCreatePropertyFrame(m_hWnd, 30, 30, L"Properties", 1, objects, pages.cElems, pages.pElems, 0, 0, nullptr);
    }
    CoTaskMemFree(pages.pElems);
    return 0;
}

LRESULT CVCapCfgDlg::OnClose(WORD, WORD id, HWND, BOOL&)
{
    EndDialog(id);
    return 0;
}

// ---- Capture Device selection ------------------------------------------------------------

int CDeviceSelDlg::Selection(int id) const
{
    // A disabled device list holds at most the note that there is no device.
    if ((id == IDC_DEV_VIDEO || id == IDC_DEV_AUDIO) && !::IsWindowEnabled(::GetDlgItem(m_hWnd, id)))
        return -1;
    return static_cast<int>(SendDlgItemMessageA(m_hWnd, id, CB_GETCURSEL, 0, 0));
}

namespace {

// An empty device list says so, disabled, instead of showing an empty box.
void ShowNoDevice(HWND list, const char* text)
{
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageA(list, CB_SETCURSEL, 0, 0);
    EnableWindow(list, FALSE);
}

} // namespace

CAudioDevice* CDeviceSelDlg::ChosenAudioDevice() const
{
    return m_pManager->GetDeviceList()->GetAudioDevice(m_pManager->GetChoice().audioDevice);
}

void CDeviceSelDlg::TakeDeviceChoice(int CDevCnvManager::CaptureChoice::*device, int chosen)
{
    // Only a real change rebuilds the capture filters.
    CDevCnvManager::CaptureChoice choice = m_pManager->GetChoice();
    if (chosen == choice.*device)
        return;
    choice.*device = chosen;
    m_pManager->SetChoice(choice);
    // A device that cannot be added shows as an empty preview; the engine logs the step.
    static_cast<void>(m_pManager->AddSourceDevices());
}

HWND CDeviceSelDlg::EmptyList(int id)
{
    HWND list = GetDlgItem(id);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    EnableWindow(list, FALSE);
    return list;
}

LRESULT CDeviceSelDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    static_cast<void>(m_pManager->AddSourceDevices());  // as in the device change above
    m_hLevel = GetDlgItem(IDC_DEV_LEVEL);
    SendMessageA(m_hLevel, TBM_SETRANGE, TRUE, MAKELPARAM(0, kLevelSteps));

    CDeviceList* list = m_pManager->GetDeviceList();
    HWND video = GetDlgItem(IDC_DEV_VIDEO);
    SendMessageA(video, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < list->GetVideoDeviceCount(); ++i)
        if (CVideoDevice* device = list->GetVideoDevice(i))
            SendMessageA(video, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(device->GetName()));
    SendMessageA(video, CB_SETCURSEL, static_cast<WPARAM>(m_pManager->GetChoice().videoDevice), 0);
    if (list->GetVideoDeviceCount() == 0)
        ShowNoDevice(video, "No video capture device found");
    BOOL handled = TRUE;
    OnVideoDeviceChange(0, 0, nullptr, handled);

    HWND audio = GetDlgItem(IDC_DEV_AUDIO);
    SendMessageA(audio, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < list->GetAudioDeviceCount(); ++i)
        if (CAudioDevice* device = list->GetAudioDevice(i))
            SendMessageA(audio, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(device->GetName()));
    SendMessageA(audio, CB_SETCURSEL, static_cast<WPARAM>(m_pManager->GetChoice().audioDevice), 0);
    if (list->GetAudioDeviceCount() == 0)
        ShowNoDevice(audio, "No audio capture device found");
    OnAudioDeviceChange(0, 0, nullptr, handled);
    CenterWindow(GetParent(m_hWnd));
    return TRUE;
}

LRESULT CDeviceSelDlg::OnVideoDeviceChange(WORD, WORD, HWND, BOOL&)
{
    const int chosen = Selection(IDC_DEV_VIDEO);
    // The buttons act on a device record: none chosen, none to configure.
    EnableWindow(GetDlgItem(IDC_DEV_CONFIGURE), m_pManager->GetDeviceList()->GetVideoDevice(chosen) != nullptr);
    if (chosen < 0) {
        EmptyList(IDC_DEV_VIDEO_INPUT);
        return 0;
    }
    TakeDeviceChoice(&CDevCnvManager::CaptureChoice::videoDevice, chosen);
    HWND inputs = EmptyList(IDC_DEV_VIDEO_INPUT);
    CVideoDevice* device = m_pManager->GetDeviceList()->GetVideoDevice(chosen);
    if (!device)
        return 0;
    CCrossbar* crossbar = device->CreateDeviceCrossbar();
    LONG count = 0;
    if (!crossbar || FAILED(crossbar->GetInputCount(&count)) || count < 1)
        return 0;
    EnableWindow(inputs, TRUE);
    for (LONG i = 0; i < count; ++i) {
        std::string name;
        static_cast<void>(crossbar->GetInputName(i, name));  // an unnamed input lists empty
        SendMessageA(inputs, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    return 0;
}

LRESULT CDeviceSelDlg::OnAudioDeviceChange(WORD, WORD, HWND, BOOL&)
{
    const int chosen = Selection(IDC_DEV_AUDIO);
    EnableWindow(GetDlgItem(IDC_DEV_PROPERTY), m_pManager->GetDeviceList()->GetAudioDevice(chosen) != nullptr);
    if (chosen < 0) {
        EmptyList(IDC_DEV_AUDIO_INPUT);
        return 0;
    }
    TakeDeviceChoice(&CDevCnvManager::CaptureChoice::audioDevice, chosen);
    HWND lines = EmptyList(IDC_DEV_AUDIO_INPUT);
    CAudioDevice* device = ChosenAudioDevice();
    if (CAudioMixer* mixer = device ? device->CreateAudioMixer() : nullptr) {
        EnableWindow(lines, TRUE);
        mixer->FillInputCombo(lines);
        SendMessageA(lines, CB_SETCURSEL, static_cast<WPARAM>(mixer->GetEnabledInput()), 0);
    }
    BOOL handled = TRUE;
    OnAudioInputChange(0, 0, nullptr, handled);
    return 0;
}

LRESULT CDeviceSelDlg::OnAudioInputChange(WORD, WORD, HWND, BOOL&)
{
    CAudioDevice* device = ChosenAudioDevice();
    CAudioMixer* mixer = device ? device->CreateAudioMixer() : nullptr;
    if (!mixer)
        return 0;
    CDevCnvManager::CaptureChoice choice = m_pManager->GetChoice();
    choice.audioInput = Selection(IDC_DEV_AUDIO_INPUT);
    m_pManager->SetChoice(choice);
    mixer->EnableInput(choice.audioInput);
    const double level = mixer->GetMixLevel(choice.audioInput);
    const bool readable = level >= 0.0;
    EnableWindow(m_hLevel, readable);
    SendMessageA(m_hLevel, TBM_SETPOS, TRUE, readable ? LevelToPosition(level) : kUnreadLevelPosition);
    char name[128] = {};
    GetDlgItemTextA(m_hWnd, IDC_DEV_AUDIO_INPUT, name, sizeof name);
    SetDlgItemTextA(m_hWnd, IDC_DEV_LINE_NAME, name);
    return 0;
}

void CDeviceSelDlg::ApplyLevel()
{
    CAudioDevice* device = ChosenAudioDevice();
    CAudioMixer* mixer = device ? device->CreateAudioMixer() : nullptr;
    if (!mixer)
        return;
    EnableWindow(m_hLevel, TRUE);
    const int position = static_cast<int>(SendMessageA(m_hLevel, TBM_GETPOS, 0, 0));
    mixer->SetMixLevel(PositionToLevel(position), m_pManager->GetChoice().audioInput);
}

LRESULT CDeviceSelDlg::OnLevelScroll(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
{
    if (reinterpret_cast<HWND>(lParam) != m_hLevel) {
        bHandled = FALSE;
        return 0;
    }
    ApplyLevel();
    return 0;
}

LRESULT CDeviceSelDlg::OnOK(WORD, WORD, HWND, BOOL&)
{
    m_pManager->SetChoice({Selection(IDC_DEV_VIDEO), Selection(IDC_DEV_VIDEO_INPUT), Selection(IDC_DEV_AUDIO),
                           Selection(IDC_DEV_AUDIO_INPUT)});
    // A bar disabled because the line's level could not be read holds no level of the
    // user's: writing it would change the system's recording level behind their back.
    if (IsWindowEnabled(m_hLevel) && m_pManager->GetChoice().audioInput >= 0)
        ApplyLevel();
    EndDialog(IDOK);
    return 0;
}

LRESULT CDeviceSelDlg::OnCancel(WORD, WORD, HWND, BOOL&)
{
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT CDeviceSelDlg::OnConfigure(WORD, WORD, HWND, BOOL&)
{
    CVideoDevice* device = m_pManager->GetDeviceList()->GetVideoDevice(m_pManager->GetChoice().videoDevice);
    if (!device)
        return 0;
    CVCapCfgDlg dlg;
    dlg.m_pDevice = device;
    dlg.DoModal(GetActiveWindow());
    return 0;
}

LRESULT CDeviceSelDlg::OnProperty(WORD, WORD, HWND, BOOL&)
{
    CAudioDevice* device = ChosenAudioDevice();
    if (!device)
        return 0;
    CComRef<IBaseFilter> filter = device->CreateFilter();
    if (filter)
        ShowFilterPropertyPages(m_hWnd, filter);
    return 0;
}
