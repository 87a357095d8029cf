// The explorer bar as a window: class registration, the message table, the mouse, group
// toggling with its notifications and the expansion animation.
#include <new>

#include "uilib/navbar/ExplorerBar.h"
#include "uilib/skin/LibraryState.h"
#include "uilib/skin/TextConvert.h"

namespace lqa {

namespace {

const wchar_t kClassName[] = L"ExplorerBar";
const int kAnimStep = 3;                  // pixels per animation step
// Together with the 3 pixel step this sets the speed: opening 100 pixels takes about 34 steps, or
// roughly 0.3 seconds.
const LONGLONG kAnimStepMicroseconds = 9000;

// The text of a set-text message, narrow or wide; null is the empty text.
std::wstring TextOf(LPARAM lp, bool narrow)
{
    if (!lp)
        return L"";
    if (!narrow)
        return reinterpret_cast<const wchar_t *>(lp);
    CWideString wide(reinterpret_cast<const char *>(lp));
    // Get can return null, and building a std::wstring from a null pointer is undefined, so that
    // case becomes the empty text.
    return wide.Get() ? wide.Get() : L"";
}

// Multiplying before dividing keeps the fraction of a second: 90000 ticks at 10 million per second
// give 9000. The product has to fit in 64 bits, which is no concern for the short spans of an
// animation step.
LONGLONG Microseconds(const LARGE_INTEGER &from, const LARGE_INTEGER &to, const LARGE_INTEGER &frequency)
{
    return (to.QuadPart - from.QuadPart) * 1000000 / frequency.QuadPart;
}

} // namespace

CExplorerBar::CExplorerBar(HWND hwnd) : m_hwnd(hwnd) {}

// The bar owns the image list and holds one reference each on the skin and the background image,
// so all three are given up here.
CExplorerBar::~CExplorerBar()
{
    m_groups.clear();
    if (m_images)
        ImageList_Destroy(m_images);
    DropSkin();
    if (m_bkImage)
        m_bkImage->Release();
}

// Expects content coordinates, so callers add the scroll position first. At most one of the two
// results is set: a header reports its group, an item reports only itself. Disabled items are
// passed over, which keeps them from becoming hot or being clicked.
void CExplorerBar::HitTest(POINT pt, ExplorerGroup **group, ExplorerItem **item) const
{
    *group = nullptr;
    *item = nullptr;
    for (const auto &g : m_groups) {
        if (g->header && PtInRect(&g->rect, pt)) {
            *group = g.get();
            return;
        }
        // Both conditions are needed: a group without a header offers no way to be opened by
        // mouse, so its items can be hit even when it is marked collapsed.
        if (g->collapsed && g->header)
            continue;
        for (const auto &i : g->items)
            if (!(i->flags & kItemDisabled) && PtInRect(&i->hit, pt)) {
                *item = i.get();
                return;
            }
    }
}

// The single place where the mouse handlers change what is hot. It moves the kItemHot flag from
// the old item to the new one, so no more than one item carries it through this path. The early
// return avoids a repaint for each mouse move within the same element. Both pointers are borrowed
// from m_groups.
void CExplorerBar::SetHot(ExplorerGroup *group, ExplorerItem *item)
{
    if (group == m_hotGroup && item == m_hotItem)
        return;
    if (m_hotItem)
        m_hotItem->flags &= ~kItemHot;
    m_hotGroup = group;
    m_hotItem = item;
    if (m_hotItem)
        m_hotItem->flags |= kItemHot;
    Invalidate();
}

void CExplorerBar::OnMouseMove(POINT client)
{
    const POINT pt = {client.x, client.y + ScrollPos()};
    ExplorerGroup *group;
    ExplorerItem *item;
    HitTest(pt, &group, &item);
    SetHot(group, item);
    // TrackMouseEvent delivers one WM_MOUSELEAVE and then stops, so it is requested again only
    // after OnMouseLeave has cleared the flag. If the request fails, the flag stays false and the
    // next move tries again.
    if (!m_tracking) {
        TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, m_hwnd, 0};
        m_tracking = TrackMouseEvent(&tme) != FALSE;
    }
}

void CExplorerBar::OnMouseLeave()
{
    m_tracking = false;
    SetHot(nullptr, nullptr);
}

// Relies on the hot state left by the last mouse move. Returning FALSE lets OnMessage fall through
// to default handling, which shows the class's arrow.
BOOL CExplorerBar::OnSetCursor()
{
    if ((m_hotItem && !m_hotItem->isStatic) || m_hotGroup) {
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
        return TRUE;
    }
    return FALSE;
}

// A header reacts to the press, an item only to the release. The capture makes sure that the
// release arrives here even if the mouse has left the window by then.
void CExplorerBar::OnLButtonDown()
{
    if (m_hotGroup)
        ToggleGroup(m_hotGroup);
    SetCapture(m_hwnd);
    m_captured = true;
}

void CExplorerBar::OnLButtonUp(POINT client)
{
    // A release without a press in this window, or after the capture was taken away, is ignored.
    if (!m_captured)
        return;
    const POINT pt = {client.x, client.y + ScrollPos()};
    ExplorerGroup *group;
    ExplorerItem *item;
    HitTest(pt, &group, &item);
    if (item) {
        // The command is posted, not sent, so the parent handles it only after this method has
        // finished with the item. Static items send no command.
        if (!item->isStatic)
            PostMessageW(GetParent(m_hwnd), WM_COMMAND, item->id, reinterpret_cast<LPARAM>(m_hwnd));
        SelectItem(item->id, true);
    }
    // Cleared before ReleaseCapture, which itself sends WM_CAPTURECHANGED to this window.
    m_captured = false;
    ReleaseCapture();
}

// Asks the parent through WM_NOTIFYFORMAT which structure it expects, then sends the matching one.
// The structure lives on the stack and is valid only during the call. The parent's answer is read
// from its cancel field, not from the result of SendMessage. Without a parent the result is 0, so
// nothing is vetoed.
LRESULT CExplorerBar::Notify(const ExplorerGroup &group, UINT code)
{
    HWND parent = GetParent(m_hwnd);
    if (!parent)
        return 0;
    const int id = GetDlgCtrlID(m_hwnd);
    const int index = GroupIndex(&group);
    const bool wide = SendMessageW(parent, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(m_hwnd), NF_QUERY) == NFR_UNICODE;
    if (wide) {
        NMEXPLORERBARW n = {{m_hwnd, UINT_PTR(id), code},
                            {sizeof(EBGROUPINFOW), index, group.text.c_str(), group.id, !group.collapsed, group.data},
                            0};
        SendMessageW(parent, WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&n));
        return n.cancel;
    }
    NMEXPLORERBARA n = {{m_hwnd, UINT_PTR(id), code},
                        {sizeof(EBGROUPINFOA), index, "", group.id, !group.collapsed, group.data},
                        0};
    SendMessageA(parent, WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&n));
    return n.cancel;
}

// Runs in a fixed order: ask the parent, flip the state, lay out again, then report the result. A
// nonzero answer to the first notification stops the toggle; the answer to the second is ignored.
// Expanding is animated, collapsing happens at once.
void CExplorerBar::ToggleGroup(ExplorerGroup *group)
{
    if (Notify(*group, EBN_GROUPTOGGLING))
        return;
    // The parent may have deleted the group while it was asked.
    if (GroupIndex(group) < 0)
        return;
    group->collapsed = !group->collapsed;
    group->dirty = true;
    if (!group->collapsed) {
        // In single-expand mode the other groups close before the animation starts, so it runs
        // over the final arrangement. Groups without a header stay open, since the user could not
        // open them again by mouse, and no notification is sent for those that close.
        if (m_singleExpand)
            for (const auto &g : m_groups)
                if (g.get() != group && g->header)
                    g->collapsed = true;
        Animate(group);
    } else {
        Relayout();
        Invalidate();
    }
    Notify(*group, EBN_GROUPTOGGLED);
}

// Opens the group in steps of 3 pixels and does not return until the animation has ended. Relayout
// runs before m_animGroup is set, so that the height read next is that of the open group.
// m_animOffset is then the hidden part as a negative number, which climbs to 0.
void CExplorerBar::Animate(ExplorerGroup *group)
{
    Relayout();
    const int header = group->rect.bottom - group->rect.top;
    m_animGroup = group;
    // With a header of 25 and a full height of 101 the offset starts at 25 - 101 + 3 = -73, so the
    // first step is already counted. If the body is no taller than one step, the value is not
    // negative and the loop does not run.
    m_animOffset = header - group->height + kAnimStep;
    LARGE_INTEGER frequency = {}, start = {}, now = {};
    QueryPerformanceFrequency(&frequency);
    LONGLONG wait = -1;  // microseconds each step waits; known after the first step
    while (m_animOffset < 0) {
        QueryPerformanceCounter(&start);
        RECT client = {};
        GetClientRect(m_hwnd, &client);
        const int pos = ScrollPos();
        // The list cannot be empty here, because the group being opened is in it.
        const ExplorerGroup &last = *m_groups.back();
        // The rectangle is in client coordinates, hence the subtracted scroll position. It reaches
        // from under the header to the end of the last group, plus one step of room for the shift,
        // and is then limited to the visible window.
        RECT region = {10, group->rect.bottom - pos, client.right - 10,
                       last.rect.top + last.height - pos + kAnimStep};
        if (region.bottom > client.bottom)
            region.bottom = client.bottom;
        // The last step is shortened so that the offset ends exactly at 0: from -73 it reaches -1
        // after 24 steps, and the next would give 2.
        m_animOffset = m_animOffset + kAnimStep > 0 ? 0 : m_animOffset + kAnimStep;
        Relayout();
        // Moves the pixels already on screen down by one step and invalidates the strip this
        // uncovers, so that only little has to be redrawn.
        if (region.bottom > region.top)
            ScrollWindowEx(m_hwnd, 0, kAnimStep, &region, &region, nullptr, nullptr, SW_INVALIDATE);
        // Forces the paint now. The loop handles no messages, so a queued WM_PAINT would have to
        // wait until the animation was over.
        UpdateWindow(m_hwnd);
        QueryPerformanceCounter(&now);
        const LONGLONG took = Microseconds(start, now, frequency);
        // The pause is fixed by the first step. If that took 2000 microseconds, every step waits
        // 7000 more, so a later one that needs 3000 lasts 10000. A first step of 9000 or longer
        // means no waiting at all.
        if (wait < 0)
            wait = took >= kAnimStepMicroseconds ? 0 : kAnimStepMicroseconds - took;
        // A busy loop on the performance counter, because Sleep is too coarse for pauses of a few
        // milliseconds.
        while (wait > 0 && Microseconds(start, now, frequency) < wait + took)
            QueryPerformanceCounter(&now);
    }
    // Both fields must be reset before the final Relayout, so that it places the groups in their
    // resting positions.
    m_animOffset = 0;
    m_animGroup = nullptr;
    Relayout();
    Invalidate();
}

// Handles the bar's own messages and the window messages it needs; the rest goes to
// DefWindowProcW. For most item messages wp is the item's id, for group messages it is the group's
// index. Narrow variants convert their text and then take the same path as the wide ones.
LRESULT CExplorerBar::OnMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    const UINT id = UINT(wp);
    switch (msg) {
    // Returns whether the setting changed, not its old value. Groups already open stay open; the
    // mode takes effect when a group is next toggled.
    case EBM_SETSINGLEEXPAND: {
        const bool on = lp == 1, changed = on != m_singleExpand;
        m_singleExpand = on;
        return changed;
    }
    case EBM_GETSINGLEEXPAND:
        return m_singleExpand;
    case EBM_SETSTYLE: {
        if (lp < EBS_STYLE_SYSTEM || lp > EBS_STYLE_SKINSCHEME || lp == m_style)
            return 0;
        m_style = int(lp);
        return Changed();
    }
    case EBM_GETSTYLE:
        return m_style;
    case EBM_LOADMENU:
        return LoadMenu(reinterpret_cast<const EBMENU *>(lp));
    case EBM_ADDGROUPA: {
        auto *r = reinterpret_cast<const EBGROUPADDA *>(lp);
        // The converted text lives until the end of this block, so the pointer stays valid during
        // the AddGroup call. A null request still passes through the conversion but returns -1.
        CWideString text(r ? r->text : nullptr);
        return r ? AddGroup(int(wp), text.Get(), r->id) : -1;
    }
    case EBM_ADDGROUPW: {
        auto *r = reinterpret_cast<const EBGROUPADDW *>(lp);
        return r ? AddGroup(int(wp), r->text, r->id) : -1;
    }
    case EBM_ADDITEMA: {
        auto *r = reinterpret_cast<const EBITEMADDA *>(lp);
        CWideString text(r ? r->text : nullptr);
        return r ? AddItem(wp, r->position, text.Get(), r->id, r->image, false) : 0;
    }
    case EBM_ADDITEMW: {
        auto *r = reinterpret_cast<const EBITEMADDW *>(lp);
        return r ? AddItem(wp, r->position, r->text, r->id, r->image, false) : 0;
    }
    case EBM_ADDSTATICITEMA: {
        auto *r = reinterpret_cast<const EBSTATICITEMADDA *>(lp);
        CWideString text(r ? r->text : nullptr);
        return r ? AddItem(wp, r->position, text.Get(), r->id, -1, true) : 0;
    }
    case EBM_ADDSTATICITEMW: {
        auto *r = reinterpret_cast<const EBSTATICITEMADDW *>(lp);
        return r ? AddItem(wp, r->position, r->text, r->id, -1, true) : 0;
    }
    case EBM_EXPANDGROUP:
        SetGroupState(wp, lp != 0);
        return 1;
    case EBM_EXPANDALL:
        for (size_t i = 0; i < m_groups.size(); ++i)
            SetGroupState(i, lp != 0);
        return 0;
    case EBM_SETGROUPTEXTA:
    case EBM_SETGROUPTEXTW: {
        ExplorerGroup *g = Group(wp);
        if (!g)
            return 0;
        g->text = TextOf(lp, msg == EBM_SETGROUPTEXTA);
        return Changed();
    }
    case EBM_GETGROUPTEXTW: {
        const ExplorerGroup *g = Group(wp);
        // The pointer refers to the group's own string. It becomes invalid when the text changes
        // or the group is deleted, and the caller must not free it.
        return reinterpret_cast<LRESULT>(g ? g->text.c_str() : L"");
    }
    case EBM_GETEMPTYTEXT:
    case WM_USER + 18:
        return reinterpret_cast<LRESULT>("");
    case EBM_SETGROUPID:
        if (ExplorerGroup *g = Group(wp))
            g->id = int(lp);
        return Group(wp) != nullptr;
    case EBM_GETGROUPID:
        return Group(wp) ? Group(wp)->id : -1;
    case EBM_FINDGROUP:
        // Ids need not be unique: the first group with a match is returned, and -1 if there is
        // none.
        for (size_t i = 0; i < m_groups.size(); ++i)
            if (m_groups[i]->id == int(wp))
                return LRESULT(i);
        return -1;
    case EBM_SETGROUPDATA:
        if (ExplorerGroup *g = Group(wp))
            g->data = lp;
        return Group(wp) != nullptr;
    case EBM_GETGROUPDATA:
        return Group(wp) ? Group(wp)->data : -1;
    case EBM_SHOWHEADER:
        return ShowHeader(wp, lp != 0);
    case EBM_ISGROUPEXPANDED:
        return Group(wp) && !Group(wp)->collapsed;
    case EBM_GETGROUPCOUNT:
        return LRESULT(m_groups.size());
    case EBM_DELETEGROUP:
        return DeleteGroup(wp);
    case EBM_DELETEALLGROUPS:
        DeleteAllGroups();
        return 1;
    case EBM_MOVEGROUP:
        return MoveGroup(wp, lp);
    case EBM_SETIMAGELIST:
        return SetImageList(reinterpret_cast<const EBIMAGELIST *>(lp));
    case EBM_SETITEMTEXTA:
    case EBM_SETITEMTEXTW: {
        ExplorerItem *item = FindItem(id);
        if (!item)
            return 0;
        item->text = TextOf(lp, msg == EBM_SETITEMTEXTA);
        return Changed();
    }
    case EBM_GETITEMTEXTW: {
        const ExplorerItem *item = FindItem(id);
        return reinterpret_cast<LRESULT>(item ? item->text.c_str() : L"");
    }
    case EBM_SETITEMIMAGE:
        if (ExplorerItem *item = FindItem(id)) {
            item->image = int(lp);
            Invalidate();
            return 1;
        }
        return 0;
    case EBM_ENABLEITEM:
        if (ExplorerItem *item = FindItem(id)) {
            item->flags = lp ? item->flags & ~kItemDisabled : item->flags | kItemDisabled;
            // Hit testing skips disabled items, so an item that is disabled under the mouse must
            // lose its hot state here instead of keeping it until the next mouse move.
            if (!lp && item == m_hotItem)
                SetHot(m_hotGroup, nullptr);
            Invalidate();
            return 1;
        }
        return 0;
    case EBM_DELETEITEM:
        return DeleteItem(id);
    case EBM_MOVEITEMBEFORE: {
        ExplorerGroup *group = nullptr;
        size_t position = 0;
        if (!FindItem(UINT(lp), &group, &position) || UINT(lp) == id)
            return 0;
        ExplorerGroup *from = nullptr;
        size_t fromPosition = 0;
        FindItem(id, &from, &fromPosition);
        // Taking an item out moves everything behind it up by one. To move the item at position 1
        // before the one at position 4 of the same group, the target will stand at 3, so 3 is
        // passed on.
        if (from == group && fromPosition < position)
            --position;
        return MoveItem(id, group, position);
    }
    case EBM_MOVEITEMTO:
        // The low word of lp is the index of the target group and the high word the position
        // within it.
        return MoveItem(id, Group(LOWORD(lp)), HIWORD(lp));
    case EBM_SELECTITEM:
        return SelectItem(id, lp != 0);
    case EBM_GETSELECTION:
        return m_selected ? m_selected->id : 0;
    case EBM_GETITEMGROUP: {
        ExplorerGroup *group = nullptr;
        return FindItem(id, &group) ? GroupIndex(group) : -1;
    }
    case EBM_SETITEMDATA:
        if (ExplorerItem *item = FindItem(id)) {
            item->data = lp;
            return 1;
        }
        return 0;
    case EBM_GETITEMDATA:
        return FindItem(id) ? FindItem(id)->data : -1;
    case EBM_SETPICTOGRAM:
        if (ExplorerItem *item = FindItem(id)) {
            // The low word is signed, so 0xFFFF means -1, which no painter draws. The high word is
            // the opacity: an lp of 0x00800003 selects pictogram 3 at 128.
            const int pictogram = short(LOWORD(lp)), alpha = HIWORD(lp);
            if (item->pictogram == pictogram && item->alpha == alpha)
                return 0;
            item->pictogram = pictogram;
            item->alpha = alpha;
            Invalidate();
            return 1;
        }
        return 0;
    case EBM_GETITEMICON:
        // The icon is created anew for every request, so the caller must release it with
        // DestroyIcon.
        return reinterpret_cast<LRESULT>(ItemIcon(id));
    case EBM_GETNEXTITEM:
        return NextItem(id, LOWORD(lp) != 0, HIWORD(lp) != 0);
    case EBM_ISITEMENABLED: {
        const ExplorerItem *item = FindItem(id);
        return item && !(item->flags & kItemDisabled);
    }
    case EBM_GETIDEALWIDTH:
        return IdealWidth(wp != 0);
    case EBM_SETSCHEMEGROUP:
        return SetSchemeGroup(wp, reinterpret_cast<const char *>(lp));
    case EBM_GETITEMBYPOSA:
    case EBM_GETITEMBYPOSW: {
        const ExplorerGroup *group = Group(wp);
        int position = -1;
        // The position is read only when the caller's size field covers at least two UINTs.
        // Otherwise it stays at -1 and the message returns 0.
        if (lp && reinterpret_cast<const EBITEMINFOA *>(lp)->size >= 2 * sizeof(UINT))
            position = reinterpret_cast<const EBITEMINFOA *>(lp)->position;
        if (!group || position < 0 || size_t(position) >= group->items.size())
            return 0;
        return ItemInfo(group->items[position].get(), size_t(position), reinterpret_cast<void *>(lp),
                        msg == EBM_GETITEMBYPOSW);
    }
    case EBM_GETITEMA:
    case EBM_GETITEMW: {
        size_t position = 0;
        const ExplorerItem *item = FindItem(id, nullptr, &position);
        return ItemInfo(item, position, reinterpret_cast<void *>(lp), msg == EBM_GETITEMW);
    }
    case EBM_GETGROUPA:
    case EBM_GETGROUPW:
        return GroupInfo(wp, reinterpret_cast<void *>(lp), msg == EBM_GETGROUPW);
    case EBM_GETHEADERCOLORS:
    case EBM_GETITEMCOLORS:
        return StateColors(wp, reinterpret_cast<void *>(lp), msg == EBM_GETHEADERCOLORS);
    case EBM_LOADSKINA: {
        CWideString path(reinterpret_cast<const char *>(lp));
        // A null lp has to stay null, because LoadSkin takes it as the request for the current
        // colour scheme's file.
        return LoadSkin(lp ? path.Get() : nullptr);
    }
    case EBM_LOADSKINW:
        return LoadSkin(reinterpret_cast<const wchar_t *>(lp));
    case EBM_SETBKIMAGEA: {
        auto *r = reinterpret_cast<const EBBKIMAGEA *>(lp);
        if (!r || r->size < sizeof *r)
            return 0;
        CWideString file(r->file);
        return SetBackgroundImage(r->size, r->flags, r->file ? file.Get() : nullptr, r->xPercent, r->yPercent);
    }
    case EBM_SETBKIMAGEW: {
        auto *r = reinterpret_cast<const EBBKIMAGEW *>(lp);
        if (!r || r->size < sizeof *r)
            return 0;
        return SetBackgroundImage(r->size, r->flags, r->file, r->xPercent, r->yPercent);
    }

    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(m_hwnd, &ps);
        Paint(hdc);
        EndPaint(m_hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wp));
        return 0;
    case WM_ERASEBKGND:
        // Claims that the background is erased. Paint covers the whole client area from its
        // buffer, and a separate erase would only cause flicker.
        return 1;
    case WM_SIZE:
        Relayout();
        Invalidate();
        return 0;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wp));
        return 0;
    case WM_MOUSEMOVE:
        // The casts to short keep the sign. While the mouse is captured it can be left of or above
        // the window, where a word of 0xFFFB means -5.
        OnMouseMove({short(LOWORD(lp)), short(HIWORD(lp))});
        return 0;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        return 0;
    case WM_SETCURSOR:
        // Outside the client area the default handler must choose the cursor.
        if (LOWORD(lp) == HTCLIENT && OnSetCursor())
            return TRUE;
        break;
    case WM_LBUTTONDOWN:
        OnLButtonDown();
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp({short(LOWORD(lp)), short(HIWORD(lp))});
        return 0;
    case WM_CAPTURECHANGED:
        // When another window takes the capture, no release will follow here, so the pending click
        // is dropped.
        m_captured = false;
        return 0;
    }
    return DefWindowProcW(m_hwnd, msg, wp, lp);
}

// Ties the C++ object to the window's life: it is created at WM_NCCREATE and deleted at
// WM_NCDESTROY, with its pointer kept in the window's extra bytes. Returning FALSE at WM_NCCREATE
// makes the window's creation fail.
LRESULT CALLBACK ExplorerBarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto *bar = reinterpret_cast<CExplorerBar *>(GetWindowLongPtrW(hwnd, 0));
    if (msg == WM_NCCREATE) {
        bar = new (std::nothrow) CExplorerBar(hwnd);
        if (!bar)
            return FALSE;
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(bar));
    }
    // Windows sends some messages, such as WM_GETMINMAXINFO, before WM_NCCREATE, when there is no
    // object yet.
    if (!bar)
        return DefWindowProcW(hwnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        // The pointer is cleared before the delete, so a message that arrives during destruction
        // goes to the default handler and not to a dying object.
        SetWindowLongPtrW(hwnd, 0, 0);
        delete bar;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    return bar->OnMessage(msg, wp, lp);
}

} // namespace lqa

// Can be called repeatedly: if the class is already registered, it just returns true.
bool InitExplorerBar()
{
    WNDCLASSW existing = {};
    if (GetClassInfoW(lqa::LibraryModule(), lqa::kClassName, &existing))
        return true;
    WNDCLASSW wc = {};
    // CS_GLOBALCLASS lets other modules create this window by name. CreateExplorerBarWindow
    // depends on it, as it passes the program's module handle and not the library's.
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
    wc.lpfnWndProc = lqa::ExplorerBarProc;
    // Reserves the slot at offset 0 where ExplorerBarProc keeps its object pointer; without it
    // SetWindowLongPtrW would fail.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = lqa::LibraryModule();
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpszClassName = lqa::kClassName;
    return RegisterClassW(&wc) != 0;
}

// Registers the class on first use, so callers need not call InitExplorerBar themselves. For a
// child window the menu argument carries the control id, which Notify later reads back with
// GetDlgCtrlID.
HWND CreateExplorerBarWindow(HWND parent, UINT id, int x, int y, int cx, int cy)
{
    if (!InitExplorerBar())
        return nullptr;
    return CreateWindowExW(0, lqa::kClassName, L"", WS_CHILD | WS_VISIBLE, x, y, cx, cy, parent,
                           reinterpret_cast<HMENU>(UINT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
}
