// The about box: the program's about page (HTML resource 233) with the version filled in.
// Links on the page open in the default browser, never inside the dialog, where the
// page's script could reach the dialog as `external`. Without an HTML engine the same
// banner, version, notice and link are drawn natively.
#pragma once

#include <string>

#include "app/shell/dialogs/DialogResource.h"
#include "platform/atl/DHtmlDialog.h"
#include "platform/widgets/HtmlStatic.h"

// A link click of the native about text; lParam is the link's address.
constexpr UINT WM_ABOUT_LINK = WM_USER + 122;

class CHtmlAboutDlg : public CDHtmlDialogImpl<CHtmlAboutDlg> {
public:
    enum { IDD = IDD_HTML_DIALOG };

    CHtmlAboutDlg();
    ~CHtmlAboutDlg() override;

    // The native about text as shown (fallback only).
    CHtmlStatic& GetTextPanel() { return m_text; }
    HWND GetBannerWindow() const { return m_hBanner; }

    BEGIN_MSG_MAP(CHtmlAboutDlg)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_ABOUT_LINK, OnLink)
        MESSAGE_HANDLER(WM_CTLCOLORDLG, OnCtlColor)
        MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColor)
        COMMAND_ID_HANDLER(IDOK, OnClose)
        COMMAND_ID_HANDLER(IDCANCEL, OnClose)
        CHAIN_MSG_MAP(CDHtmlDialogBase)
    END_MSG_MAP()

protected:
    HRESULT CallExternal(int index, DISPPARAMS* params, VARIANT* result) override;
    int GetClickCount() const override { return 1; }
    const wchar_t* GetClickElement(int) const override { return L"ButtonOK"; }
    INT_PTR GetClickResult(int) const override { return IDOK; }
    void OnDocumentComplete() override;
    bool OnBeforeNavigate(const std::wstring& url) override;
    void CreateFallback() override;

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLink(UINT, WPARAM, LPARAM lParam, BOOL&);
    LRESULT OnCtlColor(UINT, WPARAM wParam, LPARAM, BOOL&);
    LRESULT OnClose(WORD, WORD id, HWND, BOOL&);

    CHtmlStatic m_text;
    HWND m_hBanner = nullptr;
    HBITMAP m_hBannerBitmap = nullptr;
    HBRUSH m_hBackground = nullptr;
};

// Removes the minimise and maximise boxes of an HTML dialog.
void RemoveSizeBoxes(HWND hWnd);
// Opens an address from a page in the default browser: http and https only.
void OpenPageLink(HWND owner, const std::string& url);
// The text of an HTML resource of the program; empty when it has none.
std::string LoadHtmlResource(UINT id);
