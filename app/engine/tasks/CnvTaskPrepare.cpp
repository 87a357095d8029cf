// Each manager's preparation of a task, in the order its graph needs: what the task carries
// is copied in, the user is asked for what only they can choose, the graph is built and the
// destination the manager claimed goes back into the task.
#include "app/engine/conversion/CnvManager.h"
#include "app/engine/tasks/CnvPrepareHost.h"
#include "app/engine/tasks/CnvTask.h"
#include "app/engine/capture/DevCnvManager.h"
#include "app/engine/dvd/DvdCnvManager.h"
#include "filters/include/IIPPVideoResizeConfig.h"

HRESULT CCnvManagerBase::PrepareTask(CCnvTask&, ICnvPrepareHost&)
{
    return E_NOTIMPL;
}

HRESULT CCnvManagerBase::PrepareTaskPreview(CCnvTask&, ICnvPrepareHost&)
{
    return E_NOTIMPL;
}

bool CCnvManagerBase::GetTitleNumbers(LONG&, LONG&) const
{
    return false;
}

CComRef<IIPPVideoResizeConfig> CCnvManagerBase::GetResizerConfig() const
{
    CComRef<IIPPVideoResizeConfig> config;
    CComRef<IBaseFilter> resizer;
    if (!m_pGraph || FAILED(m_pGraph->FindFilterByName(L"Vistrel", &resizer)) || !resizer)
        return config;
    if (FAILED(resizer->QueryInterface(IID_IIPPVideoResizeConfig, reinterpret_cast<void**>(&config))))
        config = nullptr;
    return config;
}

HRESULT CCnvManager::PrepareTask(CCnvTask& task, ICnvPrepareHost&)
{
    const HRESULT hr = PrepareFileConvert(task.GetSourceFile().c_str(), task.GetOutputFile().c_str());
    if (FAILED(hr))
        return hr;
    // The manager may have claimed a numbered name beside an existing file.
    task.SetOutputFile(m_dstFile);
    // Audio only: nothing to pace, so the graph runs as fast as the filters go.
    if (!m_cnvParams.videoEnabled && m_pMediaFilter)
        m_pMediaFilter->SetSyncSource(nullptr);
    SeekToStart();
    ApplyFilterSettings(true);
    return hr;
}

HRESULT CCnvManager::PrepareTaskPreview(CCnvTask& task, ICnvPrepareHost&)
{
    return PrepareFilePreview(task.GetSourceFile().c_str());
}

HRESULT CDvdCnvManager::PrepareTask(CCnvTask& task, ICnvPrepareHost& host)
{
    if (task.GetDvdTitle() == 0 && (!host.ChooseDvdTitle(task) || task.GetDvdTitle() == 0))
        return S_FALSE;
    task.BuildDvdTitleOutputPath();
    m_dvdTitle = task.GetDvdTitle();
    m_dvdAudio = static_cast<LCID>(task.GetDvdAudio());
    m_dvdSubpicture = static_cast<LCID>(task.GetDvdSubpicture());
    m_dvdChapter = task.GetDvdChapter();
    // The title choice copied the chosen title's picture and sound into the task.
    m_mediaInfo = task.GetMediaInfo();
    const HRESULT hr = PrepareDVDConvert(task.GetSourceFile().c_str(), task.GetOutputFile().c_str());
    if (SUCCEEDED(hr))
        task.SetOutputFile(m_dstFile);
    return hr;
}

HRESULT CDvdCnvManager::PrepareTaskPreview(CCnvTask& task, ICnvPrepareHost&)
{
    // Without a choice yet the preview shows the disc's first title.
    if (task.GetDvdTitle() != 0) {
        m_dvdTitle = task.GetDvdTitle();
        m_dvdAudio = static_cast<LCID>(task.GetDvdAudio());
        m_dvdSubpicture = static_cast<LCID>(task.GetDvdSubpicture());
        m_dvdChapter = task.GetDvdChapter();
    }
    return PrepareDVDPreview(task.GetSourceFile().c_str());
}

bool CDvdCnvManager::GetTitleNumbers(LONG& title, LONG& count) const
{
    title = m_dvdTitle;
    count = m_dvdTitleCount;
    return true;
}

HRESULT CDevCnvManager::PrepareTask(CCnvTask& task, ICnvPrepareHost& host)
{
    HRESULT hr = InitFilterGraph();
    if (FAILED(hr))
        return hr;
    if (!host.ChooseCaptureDevices(*this))
        return S_FALSE;
    hr = PrepareConvert(task.GetOutputFile().c_str());
    if (SUCCEEDED(hr))
        task.SetOutputFile(m_dstFile);
    return hr;
}

HRESULT CDevCnvManager::PrepareTaskPreview(CCnvTask&, ICnvPrepareHost& host)
{
    const HRESULT hr = InitFilterGraph();
    if (FAILED(hr))
        return hr;
    if (!host.ChooseCaptureDevices(*this))
        return HRESULT_FROM_WIN32(ERROR_CANCELLED);
    return PreparePreview();
}
