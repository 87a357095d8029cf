// The "Video Settings" dialog (template 202) for one ready task: a live preview of the task's
// source through a conversion manager of its own, the picture adjustments pushed to the
// preview's resizer as they change, and OK writing the picture fields back into the task.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "app/shell/ShellResource.h"
#include "platform/atl/DataExchange.h"
#include "platform/atl/DialogImpl.h"
#include "platform/atl/ToolTipDialog.h"

// After the window layers: the engine's headers bring DirectShow's, whose window macros
// would otherwise rename the layers' own members.
#include "app/engine/conversion/CnvManagerBase.h"
#include "app/engine/tasks/CnvTask.h"
#undef SubclassWindow

class CDevCnvManager;

class CVSettingsDlg : public CDialogImpl<CVSettingsDlg>, public CDSGraphEventHandler, public CToolTipDialog {
public:
    enum { IDD = IDD_VSETTINGS };

    // Nothing is made before the dialog initialises.
    explicit CVSettingsDlg(CCnvTask* task);
    ~CVSettingsDlg() override;

    // Modal over the owner; true exactly when the dialog ended with OK.
    bool DoModal(HWND hParent = ::GetActiveWindow());

    // The preview graph's events, on this thread: a file or capture preview that ends or is
    // stopped starts again from 0; every event then goes on to the manager.
    void OnGraphEvent(long eventCode, LONG_PTR param1, LONG_PTR param2) override;

    // The capture-device choice made before a capture preview (the device dialog by default);
    // true when devices were chosen. Without a chooser a capture preview cannot start.
    using CaptureDeviceChooser = bool (*)(CDevCnvManager* manager, HWND owner);
    static void SetCaptureDeviceChooser(CaptureDeviceChooser chooser);

    // For tests: the preview manager while the dialog runs.
    CCnvManagerBase* GetPreviewManager() const { return m_pManager.get(); }

    BEGIN_MSG_MAP(CVSettingsDlg)
        CHAIN_MSG_MAP(CToolTipDialog)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDC_VS_DEFAULT, OnDefault)
        COMMAND_ID_HANDLER(IDOK, OnCloseCmd)
        COMMAND_ID_HANDLER(IDCANCEL, OnCloseCmd)
        COMMAND_ID_HANDLER(IDC_VS_KEEPASPECT, OnSettingCommand)
        COMMAND_ID_HANDLER(IDC_VS_LETTERBOX, OnSettingCommand)
        COMMAND_ID_HANDLER(IDC_VS_DEINTERLACE, OnSettingCommand)
        COMMAND_ID_HANDLER(IDC_VS_CROP, OnSettingCommand)
        COMMAND_ID_HANDLER(IDC_VS_CROP_LEFT, OnSettingCommand)
        COMMAND_ID_HANDLER(IDC_VS_CROP_TOP, OnSettingCommand)
        COMMAND_ID_HANDLER(IDC_VS_CROP_RIGHT, OnSettingCommand)
        COMMAND_ID_HANDLER(IDC_VS_CROP_BOTTOM, OnSettingCommand)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_HSCROLL, OnHScroll)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDefault(WORD, WORD, HWND, BOOL&);
    LRESULT OnCloseCmd(WORD, WORD id, HWND, BOOL&);
    LRESULT OnSettingCommand(WORD, WORD id, HWND, BOOL&);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnHScroll(UINT, WPARAM, LPARAM lParam, BOOL&);

    // Closes any graph the manager holds and builds the preview again; false when the
    // capture-device choice was cancelled or the preview could not be built.
    bool PreparePreview();
    HRESULT BuildPreviewGraph();
    void LoadFromParams();
    void SaveToParams();
    // The controls into the members; a bad number stops the exchange there.
    void ExchangeControls(bool save);
    // id: the control that changed, 0 for an adjustment trackbar.
    void OnSettingChange(int id);
    // The frame sizes around the resizer and the adjustments pushed into it.
    void ApplyToResizer();
    void CloseManager();

    int TrackPos(int id) const;
    void SetTrackPos(int id, int pos);

    std::unique_ptr<CCnvManagerBase> m_pManager;
    CCnvTask* m_pTask;
    bool m_bLoading = true;
    bool m_bReading = false;  // a read in progress: the focus moves of a failed field re-enter

    BYTE m_keepAspect = 0;
    BYTE m_letterBox = 0;
    BYTE m_deinterlace = 0;
    BYTE m_cropEnabled = 0;
    int m_cropLeft = 0;
    int m_cropTop = 0;
    int m_cropRight = 0;
    int m_cropBottom = 0;
};
