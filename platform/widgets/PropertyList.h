// The property list: a two-column grid of named values on an owner-drawn list box
// (LBS_OWNERDRAWVARIABLE), grouped under categories that fold away. Values are edited in
// place: edit items through an edit box over the value (Enter commits, Esc cancels), check
// items by a click. The parent must reflect the list box's owner-draw and command messages
// (OCM_*). It tells its parent through WM_NOTIFY (NMPROPERTYITEM): PIN_SELCHANGED when
// another item is selected, PIN_ITEMCHANGED after an edit changed a value, PIN_EXPANDED when
// a category opens or closes.
#pragma once

#include <windows.h>

#include "platform/atl/DialogImpl.h"
#include "platform/widgets/PropertyItems.h"

constexpr int PIN_SELCHANGED = -3001;
constexpr int PIN_EXPANDED = -3002;
constexpr int PIN_ITEMCHANGED = -3003;

struct NMPROPERTYITEM {
    NMHDR hdr;
    CPropertyItem* prop;
};

class CPropertyListCtrl : public CSubclassedWindow {
public:
    CPropertyListCtrl() = default;
    ~CPropertyListCtrl() override = default;

    // Takes over an owner-drawn list box (a dialog's control).
    bool Attach(HWND listBox);

    CCategoryProperty* AddCategory(const char* name, intptr_t data);
    // Adds to a category (or at the top level with none).
    CPropertyItem* AddItem(CCategoryProperty* category, std::unique_ptr<CPropertyItem> item);
    void DeleteAllItems();

    CPropertyItem* FindByData(intptr_t data) const;
    bool SetItemValue(CPropertyItem* item, const CPropValue& value);
    bool EnableItem(CPropertyItem* item, bool enable);
    bool Expand(CCategoryProperty* category, bool expand);
    CPropertyItem* GetSelectedItem() const;
    bool SelectItem(CPropertyItem* item);
    // The item's row rectangle in the list's client area; false when it is folded away.
    bool GetItemRect(CPropertyItem* item, RECT& rc) const;
    int GetNameWidth() const;

    // Opens the in-place editor of an enabled edit item; false for anything else.
    bool BeginEdit(CPropertyItem* item);
    // Closes the editor; commit writes its text back when it reads as the item's type.
    void EndEdit(bool commit);
    HWND GetEditor() const { return m_editor; }

    BEGIN_MSG_MAP(CPropertyListCtrl)
        MESSAGE_HANDLER(OCM_DRAWITEM, OnDrawItem)
        MESSAGE_HANDLER(OCM_MEASUREITEM, OnMeasureItem)
        MESSAGE_HANDLER(OCM_COMMAND, OnReflectedCommand)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
        MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDblClk)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
        MESSAGE_HANDLER(WM_VSCROLL, OnScroll)
        MESSAGE_HANDLER(WM_MOUSEWHEEL, OnScroll)
        MESSAGE_HANDLER(WM_SIZE, OnScroll)
        MESSAGE_HANDLER(kEndEditMessage, OnEndEditMessage)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    // wParam: commit; lParam: the editor it was meant for.
    static constexpr UINT kEndEditMessage = WM_USER + 0x220;

private:
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL&);
    LRESULT OnMeasureItem(UINT, WPARAM, LPARAM lParam, BOOL&);
    LRESULT OnReflectedCommand(UINT, WPARAM wParam, LPARAM, BOOL& bHandled);
    LRESULT OnLButtonDown(UINT, WPARAM wParam, LPARAM lParam, BOOL&);
    LRESULT OnLButtonDblClk(UINT, WPARAM wParam, LPARAM lParam, BOOL&);
    LRESULT OnKeyDown(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnScroll(UINT, WPARAM, LPARAM, BOOL& bHandled);
    LRESULT OnEndEditMessage(UINT, WPARAM wParam, LPARAM lParam, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled);

    void Rebuild();
    int RowOf(const CPropertyItem* item) const;
    CPropertyItem* ItemAt(int row) const;
    void Notify(int code, CPropertyItem* item);
    void Toggle(CPropertyItem* item);
    int RowHeight() const;

    std::vector<std::unique_ptr<CPropertyItem>> m_items;  // top level, categories own theirs
    HWND m_editor = nullptr;
    CPropertyItem* m_editItem = nullptr;
    CPropertyItem* m_notifiedSelection = nullptr;  // the list box repeats LBN_SELCHANGE on button up
    HFONT m_boldFont = nullptr;
};
