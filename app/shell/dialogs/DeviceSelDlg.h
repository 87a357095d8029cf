// The capture device dialogs: CDeviceSelDlg (template 236) chooses the video device and its
// input, the audio device, its input line and that line's recording level on a capture
// manager, rebuilding the manager's capture filters whenever a device really changes;
// CVCapCfgDlg (template 237) opens the property pages of a video device, its stream format
// and its TV tuner. Neither owns what it is given; neither shows an error message.
#pragma once

#include <windows.h>

#include "app/shell/dialogs/DialogResource.h"
#include "platform/atl/DialogImpl.h"

// After the window layers: DirectShow's headers rename some of their members.
#include "app/engine/capture/DevCnvManager.h"

// Level bar positions: 0 (top) is full level, kLevelSteps (bottom) silence.
constexpr int kLevelSteps = 10;
// Where the bar rests while the line's level cannot be read.
constexpr int kUnreadLevelPosition = 7;

// The bar position of a line level 0.0..1.0, and the level of a position.
int LevelToPosition(double level);
double PositionToLevel(int position);

class CVCapCfgDlg : public CDialogImpl<CVCapCfgDlg> {
public:
    enum { IDD = IDD_VCAP_CFG };

    CVideoDevice* m_pDevice = nullptr;  // set by the opener; not owned

    BEGIN_MSG_MAP(CVCapCfgDlg)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDC_VCAP_CAMERA, OnCameraSettings)
        COMMAND_ID_HANDLER(IDC_VCAP_VIDEO, OnStreamSettings)
        COMMAND_ID_HANDLER(IDC_VCAP_TUNER, OnStreamSettings)
        COMMAND_ID_HANDLER(IDCANCEL, OnClose)
        COMMAND_ID_HANDLER(IDOK, OnClose)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCameraSettings(WORD, WORD, HWND, BOOL&);
    LRESULT OnStreamSettings(WORD, WORD id, HWND, BOOL&);
    LRESULT OnClose(WORD, WORD id, HWND, BOOL&);
};

class CDeviceSelDlg : public CDialogImpl<CDeviceSelDlg> {
public:
    enum { IDD = IDD_DEVICE_SEL };

    explicit CDeviceSelDlg(CDevCnvManager* manager) : m_pManager(manager) {}

    BEGIN_MSG_MAP(CDeviceSelDlg)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDOK, OnOK)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
        COMMAND_HANDLER(IDC_DEV_VIDEO, CBN_SELCHANGE, OnVideoDeviceChange)
        COMMAND_HANDLER(IDC_DEV_AUDIO, CBN_SELCHANGE, OnAudioDeviceChange)
        COMMAND_HANDLER(IDC_DEV_AUDIO_INPUT, CBN_SELCHANGE, OnAudioInputChange)
        COMMAND_HANDLER(IDC_DEV_VIDEO_INPUT, CBN_SELCHANGE, OnVideoInputChange)
        COMMAND_ID_HANDLER(IDC_DEV_CONFIGURE, OnConfigure)
        COMMAND_ID_HANDLER(IDC_DEV_PROPERTY, OnProperty)
        MESSAGE_HANDLER(WM_VSCROLL, OnLevelScroll)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOK(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
    LRESULT OnVideoDeviceChange(WORD, WORD, HWND, BOOL&);
    LRESULT OnAudioDeviceChange(WORD, WORD, HWND, BOOL&);
    LRESULT OnAudioInputChange(WORD, WORD, HWND, BOOL&);
    LRESULT OnVideoInputChange(WORD, WORD, HWND, BOOL&) { return 0; }
    LRESULT OnConfigure(WORD, WORD, HWND, BOOL&);
    LRESULT OnProperty(WORD, WORD, HWND, BOOL&);
    LRESULT OnLevelScroll(UINT, WPARAM, LPARAM, BOOL&);

    int Selection(int id) const;
    // Stores a device list's choice; a different device rebuilds the manager's filters.
    void TakeDeviceChoice(int CDevCnvManager::CaptureChoice::*device, int chosen);
    // Empties and disables an input list.
    HWND EmptyList(int id);
    CAudioDevice* ChosenAudioDevice() const;
    // Writes the bar's level to the chosen line.
    void ApplyLevel();

    CDevCnvManager* m_pManager;
    HWND m_hLevel = nullptr;
};
