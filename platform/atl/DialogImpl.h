// Dialogs as classes: the object is bound to its window from the first message on and
// answers through its message map; modeless (Create/DestroyWindow) or modal (DoModal/EndDialog).
#pragma once

#include <windows.h>

#include "platform/atl/AppModule.h"
#include "platform/atl/MessageMap.h"

class CDialogImplBase : public CMessageMap {
public:
    CDialogImplBase() = default;
    CDialogImplBase(const CDialogImplBase&) = delete;
    CDialogImplBase& operator=(const CDialogImplBase&) = delete;
    ~CDialogImplBase() override;

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    bool IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    // Centres the window on the owner, or on the work area without one.
    void CenterWindow(HWND hCenter = nullptr);

    // Modeless. Null when the template or one of its control classes cannot be made.
    HWND CreateFromTemplate(UINT templateId, HWND hParent, LPARAM initParam);
    BOOL DestroyWindow();
    // Modal: the code given to EndDialog, or -1 when the dialog could not be made.
    INT_PTR DoModalFromTemplate(UINT templateId, HWND hParent, LPARAM initParam);
    BOOL EndDialog(INT_PTR result);
    bool IsModal() const { return m_bModal; }

protected:
    // After WM_NCDESTROY; the object is no longer bound to a window.
    virtual void OnFinalMessage(HWND) {}

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    bool m_bModal = false;
};

// T provides enum { IDD = template id } and a message map.
template <class T>
class CDialogImpl : public CDialogImplBase {
public:
    HWND Create(HWND hParent, LPARAM initParam = 0) { return CreateFromTemplate(T::IDD, hParent, initParam); }
    INT_PTR DoModal(HWND hParent = ::GetActiveWindow(), LPARAM initParam = 0)
    {
        return DoModalFromTemplate(T::IDD, hParent, initParam);
    }
};

// A control window taken over by an object: its message map sees each message first,
// anything it leaves goes to the control's own procedure.
class CSubclassedWindow : public CMessageMap {
public:
    CSubclassedWindow() = default;
    CSubclassedWindow(const CSubclassedWindow&) = delete;
    CSubclassedWindow& operator=(const CSubclassedWindow&) = delete;
    ~CSubclassedWindow() override;

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }

    bool Subclass(HWND hWnd);
    HWND Unsubclass();
    LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam);

protected:
    virtual void OnFinalMessage(HWND) {}

private:
    static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR refData);
};
