// A modal property sheet and its pages. The sheet makes a page only when it is first shown,
// so only pages that were shown get the apply notification; the sheet centres itself on its
// parent once, when it first shows.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include "platform/atl/MessageMap.h"

#include <string>
#include <vector>

class CPropertyPage : public CMessageMap {
public:
    CPropertyPage(UINT templateId, const char* title);
    CPropertyPage(const CPropertyPage&) = delete;
    CPropertyPage& operator=(const CPropertyPage&) = delete;

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    HWND GetPropertySheet() const { return ::GetParent(m_hWnd); }
    void SetModified(bool changed = true);

    // PSN_APPLY: false keeps the sheet open on this page.
    virtual bool OnApply() { return true; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    const PROPSHEETPAGEA& GetPageRecord();

protected:
    // The page's own messages; the base answers PSN_APPLY through OnApply.
    virtual BOOL ProcessPageMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&) { return FALSE; }

private:
    static INT_PTR CALLBACK PageProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    UINT m_templateId;
    std::string m_title;
    PROPSHEETPAGEA m_psp = {};
};

class CPropertySheet {
public:
    CPropertySheet(const char* caption, UINT startPage = 0);
    CPropertySheet(const CPropertySheet&) = delete;
    CPropertySheet& operator=(const CPropertySheet&) = delete;
    virtual ~CPropertySheet() = default;

    void AddPage(CPropertyPage& page) { m_pages.push_back(&page); }
    // The sheet's result: IDOK after OK (or the last Apply), IDCANCEL otherwise, -1 on failure.
    INT_PTR DoModal(HWND parent);
    HWND m_hWnd = nullptr;
    bool IsCentered() const { return m_bCentered; }

protected:
    // When the sheet window exists, before it shows.
    virtual void OnSheetInitialized() {}

private:
    static int CALLBACK SheetCallback(HWND hWnd, UINT uMsg, LPARAM lParam);
    static LRESULT CALLBACK SheetSubclass(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                          DWORD_PTR refData);

    std::string m_caption;
    UINT m_startPage;
    HWND m_parent = nullptr;
    bool m_bCentered = false;
    std::vector<CPropertyPage*> m_pages;
};
