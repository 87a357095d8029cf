// The DVD title chooser: the task's titles page in the hosted browser, whose OK script
// hands the chosen title, audio and sub-picture languages and chapter back through the
// external methods "OnTitleSelChange" and "OnChapterSelChange". Without an HTML engine the
// dialog lists the same choices in native controls and its OK calls the same methods with
// the same decimal texts. The task is written only through those two methods.
#pragma once

#include <string>

#include "app/shell/dialogs/DialogResource.h"
#include "platform/atl/DHtmlDialog.h"

// After the window layers: DirectShow's headers rename some of their members.
#include "app/engine/tasks/CnvTask.h"
#undef SubclassWindow

// Native controls of the titles page.
#define IDC_DVD_TITLES 1101
#define IDC_DVD_AUDIO 1102
#define IDC_DVD_SUBPICTURE 1103
#define IDC_DVD_CHAPTER 1104

// From this many titles on, the page scrolls.
constexpr size_t kDvdTitlesWithoutScroll = 8;

class CDvdTitlesDlg : public CDHtmlDialogImpl<CDvdTitlesDlg> {
public:
    enum { IDD = IDD_HTML_DIALOG };

    explicit CDvdTitlesDlg(CCnvTask* task);

    // The external methods, as the page's script calls them (texts in call order).
    HRESULT OnTitleSelChange(const VARIANT& title, const VARIANT& audio, const VARIANT& subpicture);
    HRESULT OnChapterSelChange(const VARIANT& chapter);

    BEGIN_MSG_MAP(CDvdTitlesDlg)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_HANDLER(IDC_DVD_TITLES, LBN_SELCHANGE, OnTitleListChange)
        COMMAND_ID_HANDLER(IDOK, OnOK)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
        CHAIN_MSG_MAP(CDHtmlDialogBase)
    END_MSG_MAP()

protected:
    HRESULT CallExternal(int index, DISPPARAMS* params, VARIANT* result) override;
    int GetClickCount() const override { return 2; }
    const wchar_t* GetClickElement(int index) const override { return index ? L"ButtonCancel" : L"ButtonOK"; }
    INT_PTR GetClickResult(int index) const override { return index ? IDCANCEL : IDOK; }
    void OnDocumentComplete() override;
    bool OnBeforeNavigate(const std::wstring& url) override;
    void CreateFallback() override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTitleListChange(WORD, WORD, HWND, BOOL&);
    LRESULT OnOK(WORD, WORD, HWND, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
    // Fills the audio, sub-picture and chapter lists for the title at that list position.
    void FillTitleChoices(int title);
    // The native page's OK: the page script's two calls through `external`.
    void SubmitNativeChoice();

    CCnvTask* m_pTask;
    std::string m_strPage;
};
