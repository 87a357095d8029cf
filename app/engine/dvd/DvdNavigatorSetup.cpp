/*
 * Puts the navigator into a graph under construction and, while it plays, answers the events at
 * which it may wait for a viewer. AddDvdNavigator fills the caller's link, whose control interface
 * is later passed to AnswerNavigatorPrompt together with the domain the caller tracks from the
 * events.
 */
#include "app/engine/dvd/DvdNavigatorSetup.h"

#include <dvdevcod.h>

#include "app/engine/graph/FilterStep.h"
#include "base/TextConvert.h"
#include "base/log/StepLog.h"

HRESULT AddDvdNavigator(CDSGraphBase& graph, DvdNavigatorLink& link, const char* where, const char* dvdPath,
                        CComRef<IBaseFilter>& dsDVD)
{
    // Dropped first, and set again only once the folder is accepted, so a failed setup leaves no
    // control interface in the link.
    link.m_pDvdControl.Release();
    HRESULT hr = AddFilterByClsid(graph.m_pGraph, CLSID_DVDNavigator, L"DVDNavigator", dsDVD, where,
                                  "CoCreateInstance(CLSID_DVDNavigator, NULL, CLSCTX_INPROC, IID_IBaseFilter, (void **) &dsDVD)",
                                  "m_pGraph->AddFilter(dsDVD, L\"DVDNavigator\")");
    if (FAILED(hr))
        return hr;
    CComRef<IDvdControl2> pDvdControl;
    if (SUCCEEDED(dsDVD->QueryInterface(IID_IDvdControl2, (void**)&pDvdControl)) && pDvdControl) {
        hr = KV_STEP_IN(where, pDvdControl->SetDVDDirectory(CT2W(dvdPath)));
        if (FAILED(hr))
            return hr;
        link.m_pDvdControl = pDvdControl;
        KV_NOTE_IN(where, pDvdControl->SetOption(DVD_ResetOnStop, FALSE));
        // Without this option the position events that OnDvdEvent turns into m_curTime do not
        // arrive.
        KV_NOTE_IN(where, pDvdControl->SetOption(DVD_HMSF_TimeCodeEvents, TRUE));
        KV_NOTE_IN(where, pDvdControl->SelectDefaultMenuLanguage(GetUserDefaultLCID()));
    }
    dsDVD->QueryInterface(IID_IDvdInfo2, (void**)&link.m_pDvdInfo);
    return S_OK;
}

bool AnswerNavigatorPrompt(IDvdControl2* control, long eventCode, LONG_PTR param1, DWORD domain)
{
    switch (eventCode) {
    case EC_DVD_BUTTON_CHANGE:
        if (control && (domain == DVD_DOMAIN_VideoManagerMenu || domain == DVD_DOMAIN_VideoTitleSetMenu))
            KV_NOTE(control->ActivateButton());
        return true;
    case EC_DVD_STILL_ON:
        if (control) {
            // Zero says the still has buttons, which StillOff cannot end; the selected one is
            // activated instead.
            if (param1 == 0)
                KV_NOTE(control->ActivateButton());
            else
                KV_NOTE(control->StillOff());
        }
        return true;
    case EC_DVD_PARENTAL_LEVEL_CHANGE:
        if (control)
            KV_NOTE(control->AcceptParentalLevelChange(TRUE));
        return true;
    default:
        return false;
    }
}
