// The manager of a capture task: the chosen video (and audio) capture devices' filters,
// connected by the capture graph builder into the own filters "Vistrel" and "Sonquill" and
// completed for a live preview or with the output chain of the task's file type. A recording
// runs until the user stops it or the task's range ends.
//
// The driver's order for a recording: copy the task's CnvParams in, set the handler and the
// preview window, PrepareTask (InitFilterGraph, the host's device choice - AddSourceDevices
// and the four choices - and PrepareConvert), Run. No seek is made: the ranges count from the moment the graph
// runs.
#pragma once

#include <windows.h>

#include "app/engine/conversion/CnvManagerBase.h"
#include "app/engine/capture/DeviceList.h"

class CDevCnvManager : public CCnvManagerBase {
public:
    // Refreshes the process-wide device list: records taken from it before are gone.
    CDevCnvManager();
    ~CDevCnvManager() override;

    // Empties the graph and adds the chosen video device's filter as "Video Device" and, with
    // audio on, the chosen audio device's as "Audio Device". E_FAIL without a video device.
    [[nodiscard]] HRESULT AddSourceDevices();
    [[nodiscard]] HRESULT PreparePreview();
    // m_srcFile becomes "CAPTURE"; the destination is claimed as for a file task.
    [[nodiscard]] HRESULT PrepareConvert(const char* dstFile);
    [[nodiscard]] HRESULT PrepareCaptureGraph(BOOL preview = FALSE);
    // Delivery of both own filters; for a recording also their ranges.
    void ApplyFilterSettings(bool enable);
    [[nodiscard]] HRESULT PrepareTask(CCnvTask& task, ICnvPrepareHost& host) override;
    [[nodiscard]] HRESULT PrepareTaskPreview(CCnvTask& task, ICnvPrepareHost& host) override;
    // A recording has no end of its own: the user's stop (the base's Stop with notify) is its
    // normal end, keeping what was recorded, or failing with nothing recorded.

    // The device dialog's four choices, indexes into the device list's devices and their
    // inputs.
    struct CaptureChoice {
        int videoDevice;
        int videoInput;
        int audioDevice;
        int audioInput;
    };
    CaptureChoice GetChoice() const { return {m_nVideoDevice, m_nVideoInput, m_nAudioDevice, m_nAudioInput}; }
    void SetChoice(const CaptureChoice& choice)
    {
        m_nVideoDevice = choice.videoDevice;
        m_nVideoInput = choice.videoInput;
        m_nAudioDevice = choice.audioDevice;
        m_nAudioInput = choice.audioInput;
    }
    // The process-wide device list the choices index.
    CDeviceList* GetDeviceList() const { return m_pDeviceList; }

    // Routes the video input chosen in the device dialog through the device's crossbars;
    // nothing for a device without crossbar or a choice that is no route.
    void RouteChosenInput();

    CDeviceList* m_pDeviceList;
    int m_nVideoDevice = 0;
    int m_nVideoInput = 0;
    int m_nAudioDevice = 0;
    int m_nAudioInput = 0;
    CComRef<IBaseFilter> m_pSrcVideoFilter;
    CComRef<IBaseFilter> m_pSrcAudioFilter;
    BOOL m_bPreview = FALSE;
};
