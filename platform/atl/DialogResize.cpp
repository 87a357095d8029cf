/*
 * Keeps a dialog's controls aligned with its edges as it is resized. Initialization records the
 * client size, the window size as a minimum, and the starting rectangle of each control that has a
 * rule. Later layouts are computed from those records and not from current positions, so repeated
 * resizing cannot make controls drift. Initialization therefore has to come after the controls
 * exist and while the dialog still has its original layout.
 */
#include "platform/atl/DialogResize.h"

namespace {

constexpr int kGripperId = 0x2FFF;

RECT ChildRect(HWND hDlg, HWND child)
{
    RECT rc;
    GetWindowRect(child, &rc);
    // The rectangle is mapped as two points from screen to dialog client coordinates, which is
    // what DeferWindowPos expects for a child.
    MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

} // namespace

void CDialogResize::DlgResize_Init(HWND hDlg, const CResizeRule* rules, size_t count, bool addGripper,
                                   bool useMinTrackSize, DWORD forceStyle)
{
    m_hDlg = hDlg;
    m_items.clear();
    if (forceStyle)
        SetWindowLongPtrA(hDlg, GWL_STYLE, GetWindowLongPtrA(hDlg, GWL_STYLE) | forceStyle);

    RECT client;
    GetClientRect(hDlg, &client);
    m_baseClient = SIZE{client.right, client.bottom};
    RECT window;
    GetWindowRect(hDlg, &window);
    m_minTrack = SIZE{window.right - window.left, window.bottom - window.top};
    m_useMinTrack = useMinTrackSize;

    if (addGripper && !m_hGripper) {
        const int cx = GetSystemMetrics(SM_CXVSCROLL);
        const int cy = GetSystemMetrics(SM_CYHSCROLL);
        m_hGripper = CreateWindowExA(0, "SCROLLBAR", nullptr,
                                     WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBS_SIZEBOX | SBS_SIZEGRIP |
                                         SBS_SIZEBOXBOTTOMRIGHTALIGN,
                                     client.right - cx, client.bottom - cy, cx, cy, hDlg,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(kGripperId)), nullptr, nullptr);
        // The gripper is laid out like any other control, moving on both axes to stay in the
        // corner.
        if (m_hGripper)
            m_items.push_back(Item{kGripperId, DLSZ_MOVE_X | DLSZ_MOVE_Y, ChildRect(hDlg, m_hGripper)});
    }
    for (size_t i = 0; i < count; ++i) {
        HWND child = GetDlgItem(hDlg, rules[i].id);
        if (child)
            m_items.push_back(Item{rules[i].id, rules[i].flags, ChildRect(hDlg, child)});
    }
}

void CDialogResize::DlgResize_UpdateLayout(int cx, int cy)
{
    if (!m_hDlg || m_items.empty())
        return;
    // With a base width of 300 and a new width of 340, dx is 40: a control spanning 200 to 280
    // with DLSZ_MOVE_X goes to 240 to 320, and one spanning 10 to 290 with DLSZ_SIZE_X ends at
    // 330.
    const int dx = cx - m_baseClient.cx;
    const int dy = cy - m_baseClient.cy;
    HDWP hdwp = BeginDeferWindowPos(static_cast<int>(m_items.size()));
    for (const Item& item : m_items) {
        HWND child = GetDlgItem(m_hDlg, item.id);
        if (!child)
            continue;
        RECT rc = item.base;
        // Moving wins over sizing when a rule has both flags for one axis.
        if (item.flags & DLSZ_MOVE_X)
            OffsetRect(&rc, dx, 0);
        else if (item.flags & DLSZ_SIZE_X)
            rc.right += dx;
        if (item.flags & DLSZ_MOVE_Y)
            OffsetRect(&rc, 0, dy);
        else if (item.flags & DLSZ_SIZE_Y)
            rc.bottom += dy;
        // A failed DeferWindowPos returns null and the batch is abandoned: the remaining controls
        // are skipped and EndDeferWindowPos must not be called.
        if (hdwp)
            hdwp = DeferWindowPos(hdwp, child, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                                  SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    }
    if (hdwp)
        EndDeferWindowPos(hdwp);
    // Every child too: a dialog that clips its children leaves them out of its own update, and
    // a moved control with a transparent background or drawn by its owner otherwise keeps the
    // pieces the copied bits brought along, or nothing at all.
    RedrawWindow(m_hDlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

LRESULT CDialogResize::OnSize(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    bHandled = FALSE;  // others may want the size too
    // A minimized window reports a client size of zero, which would give large negative offsets.
    if (wParam != SIZE_MINIMIZED)
        DlgResize_UpdateLayout(LOWORD(lParam), HIWORD(lParam));
    return 0;
}

LRESULT CDialogResize::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled)
{
    // This message can arrive before initialization, when no minimum has been recorded yet.
    if (!m_useMinTrack || !m_hDlg) {
        bHandled = FALSE;
        return 0;
    }
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    // The track size counts the frame and caption, which is why the window rectangle was recorded
    // and not the client one.
    info->ptMinTrackSize.x = m_minTrack.cx;
    info->ptMinTrackSize.y = m_minTrack.cy;
    return 0;
}
