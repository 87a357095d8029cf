// Message maps: a window object answers messages through one ProcessWindowMessage, written
// with the macros below as a table that is tried top to bottom. A handler may clear
// bHandled to let the search go on; chained maps and members are tried in place; reflection
// sends a child's notification back to the child as message + OCM_BASE.
#pragma once

#include <windows.h>

// Offset of reflected messages: a child gets its parent's WM_NOTIFY as OCM_BASE + WM_NOTIFY.
constexpr UINT OCM_BASE = WM_USER + 0x1C00;
// OCM_BASE is 0x0400 + 0x1C00 = 0x2000 and WM_COMMAND is 0x0111, so the child sees 0x2111. wParam
// and lParam arrive unchanged: the notification code is still in HIWORD(wParam). The COMMAND
// macros below test for plain WM_COMMAND and do not match this value; a child's map catches it
// with MESSAGE_HANDLER.
constexpr UINT OCM_COMMAND = OCM_BASE + WM_COMMAND;
// Arrives as 0x2000 + 0x004E = 0x204E, with lParam still pointing at the sender's NMHDR. The
// NOTIFY macros do not match it, so the child uses MESSAGE_HANDLER and reads the code from the
// NMHDR itself.
constexpr UINT OCM_NOTIFY = OCM_BASE + WM_NOTIFY;
// Lets an owner-drawn control paint itself from the parent's DRAWITEMSTRUCT. Menu items are not
// reflected.
constexpr UINT OCM_DRAWITEM = OCM_BASE + WM_DRAWITEM;
// The child answers by writing the size into the MEASUREITEMSTRUCT behind lParam, which is the
// same structure the parent was given.
constexpr UINT OCM_MEASUREITEM = OCM_BASE + WM_MEASUREITEM;
// The sort order is the handler's return value, which travels back through ReflectNotifications as
// the parent's result.
constexpr UINT OCM_COMPAREITEM = OCM_BASE + WM_COMPAREITEM;
constexpr UINT OCM_DELETEITEM = OCM_BASE + WM_DELETEITEM;
// For the colour messages wParam is the device context to set up and the returned value is the
// background brush. The child must keep that brush alive after returning, since it is used for
// painting later.
constexpr UINT OCM_CTLCOLORSTATIC = OCM_BASE + WM_CTLCOLORSTATIC;
constexpr UINT OCM_CTLCOLOREDIT = OCM_BASE + WM_CTLCOLOREDIT;
constexpr UINT OCM_CTLCOLORLISTBOX = OCM_BASE + WM_CTLCOLORLISTBOX;
// Comes from scroll bar and similar controls. A window's own scroll bars send a null lParam, name
// no child and are not reflected.
constexpr UINT OCM_HSCROLL = OCM_BASE + WM_HSCROLL;
constexpr UINT OCM_VSCROLL = OCM_BASE + WM_VSCROLL;

// The common interface through which windows, chained bases and members pass messages on. FALSE
// leaves the message to the caller, and lResult is then no answer, even if a handler that cleared
// bHandled has written to it. The macros below generate the override; a class may also write it by
// hand, as CPropertyPage does.
class CMessageMap {
public:
    virtual ~CMessageMap() = default;
    // True when the message was handled; lResult is then the answer.
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                      DWORD dwMsgMapID = 0) = 0;
};

// Sends a child control's notification, command, owner-draw or colour message back to the
// child as message + OCM_BASE. bHandled is cleared when the message names no child.
LRESULT ReflectNotifications(HWND hParent, UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

// Opens the override and leaves its body open, so the entries that follow become plain if
// statements run in order, and END_MSG_MAP must close it. The names uMsg, wParam, lParam, lResult
// and bHandled are used by the entries and must not change. The void casts keep a map that ignores
// some of them free of unused warnings. The expansion also switches the class to public access.
#define BEGIN_MSG_MAP(theClass)                                                                           \
public:                                                                                                   \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,      \
                              DWORD dwMsgMapID = 0) override                                             \
    {                                                                                                     \
        BOOL bHandled = TRUE;                                                                             \
        (void)hWnd;                                                                                       \
        (void)wParam;                                                                                     \
        (void)lParam;                                                                                     \
        (void)lResult;                                                                                    \
        (void)dwMsgMapID;                                                                                 \
        (void)bHandled;

// LRESULT func(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
#define MESSAGE_HANDLER(msg, func)                                                                        \
    if (uMsg == (msg)) {                                                                                  \
        bHandled = TRUE;                                                                                  \
        lResult = func(uMsg, wParam, lParam, bHandled);                                                   \
        if (bHandled)                                                                                     \
            return TRUE;                                                                                  \
    }

// Both ends are included: 0x0100 to 0x0102 takes three messages. The handler has the
// MESSAGE_HANDLER signature and tells them apart by uMsg. An entry for a single message inside the
// range must stand above this one, or it is reached only when this handler clears bHandled.
#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)                                                    \
    if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {                                                        \
        bHandled = TRUE;                                                                                  \
        lResult = func(uMsg, wParam, lParam, bHandled);                                                   \
        if (bHandled)                                                                                     \
            return TRUE;                                                                                  \
    }

// LRESULT func(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled)
#define COMMAND_HANDLER(id, code, func)                                                                   \
    if (uMsg == WM_COMMAND && LOWORD(wParam) == (id) && HIWORD(wParam) == (code)) {                       \
        bHandled = TRUE;                                                                                  \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);         \
        if (bHandled)                                                                                     \
            return TRUE;                                                                                  \
    }

// Takes the id with any notification code, using the COMMAND_HANDLER signature. For a control this
// includes codes such as focus changes, so the handler should check wNotifyCode if it wants just
// one. From a menu the code is 0 and hWndCtl is null.
#define COMMAND_ID_HANDLER(id, func)                                                                      \
    if (uMsg == WM_COMMAND && LOWORD(wParam) == (id)) {                                                   \
        bHandled = TRUE;                                                                                  \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);         \
        if (bHandled)                                                                                     \
            return TRUE;                                                                                  \
    }

// Both ends are included, and the handler finds the actual id in wID. With 100 to 109, item 103
// gives wID - 100 = 3 as its index. LOWORD yields 0 to 65535, so the bounds must lie in that
// range.
#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                                      \
    if (uMsg == WM_COMMAND && LOWORD(wParam) >= (idFirst) && LOWORD(wParam) <= (idLast)) {                \
        bHandled = TRUE;                                                                                  \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);         \
        if (bHandled)                                                                                     \
            return TRUE;                                                                                  \
    }

// Any WM_COMMAND: LRESULT func(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled)
#define COMMAND_ANY_HANDLER(func)                                                                         \
    if (uMsg == WM_COMMAND) {                                                                             \
        bHandled = TRUE;                                                                                  \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);         \
        if (bHandled)                                                                                     \
            return TRUE;                                                                                  \
    }

// LRESULT func(int idCtrl, LPNMHDR pnmh, BOOL& bHandled)
#define NOTIFY_HANDLER(id, cd, func)                                                                      \
    if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom == static_cast<UINT_PTR>(id) &&    \
        reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(cd)) {                               \
        bHandled = TRUE;                                                                                  \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);           \
        if (bHandled)                                                                                     \
            return TRUE;                                                                                  \
    }

// Takes every notification code from one control id, with the NOTIFY_HANDLER signature; the
// handler reads pnmh->code. lParam is read as an NMHDR only after the WM_NOTIFY test has passed,
// so that test must stay first.
#define NOTIFY_ID_HANDLER(id, func)                                                                       \
    if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom == static_cast<UINT_PTR>(id)) {    \
        bHandled = TRUE;                                                                                  \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);           \
        if (bHandled)                                                                                     \
            return TRUE;                                                                                  \
    }

// Takes one code from any control; pnmh tells which one sent it. Notification codes are mostly
// negative constants while the field is unsigned, hence the cast: -2 becomes 0xFFFFFFFE on both
// sides.
#define NOTIFY_CODE_HANDLER(cd, func)                                                                     \
    if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(cd)) {          \
        bHandled = TRUE;                                                                                  \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);           \
        if (bHandled)                                                                                     \
            return TRUE;                                                                                  \
    }

// Runs a base class's map at this place in the table. The qualified name bypasses the virtual
// call, which would otherwise re-enter this same map without end. If the base returns FALSE, the
// entries below are tried. The base's map id is left at its default of 0.
#define CHAIN_MSG_MAP(theBase)                                                                            \
    if (theBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))                               \
        return TRUE;

// Does the same for an object, given as an expression with a ProcessWindowMessage of its own. hWnd
// stays this window's handle, so the member works on the window that contains it. Entries above
// this line win over the member; those below see only what it left.
#define CHAIN_MSG_MAP_MEMBER(theMember)                                                                   \
    if ((theMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))                            \
        return TRUE;

// Ends the search whenever a live child was found, whatever the child answered, because bHandled
// then stays TRUE. Entries for the same messages that the parent wants for itself must therefore
// stand above it. Other messages fall through to the entries below.
#define REFLECT_NOTIFICATIONS()                                                                           \
    {                                                                                                     \
        bHandled = TRUE;                                                                                  \
        lResult = ReflectNotifications(hWnd, uMsg, wParam, lParam, bHandled);                             \
        if (bHandled)                                                                                     \
            return TRUE;                                                                                  \
    }

// Reached when no entry took the message, or when each matching handler cleared bHandled. It
// closes the function but leaves public access in force, so private members after the map need
// their own access specifier.
#define END_MSG_MAP()                                                                                     \
    return FALSE;                                                                                         \
    }
