// The explorer bar's groups and items: adding, finding, moving, deleting and the records
// handed to the caller.
#include <algorithm>
#include <cstring>

#include "uilib/navbar/ExplorerBar.h"

namespace lqa {

// The index is unsigned, so a caller's -1 becomes a huge number and gives null like any other
// index past the end.
ExplorerGroup *CExplorerBar::Group(WPARAM index) const
{
    return index < m_groups.size() ? m_groups[index].get() : nullptr;
}

// Compares addresses, not ids or texts; null or a pointer to a group no longer in the bar gives
// -1.
int CExplorerBar::GroupIndex(const ExplorerGroup *group) const
{
    for (size_t i = 0; i < m_groups.size(); ++i)
        if (m_groups[i].get() == group)
            return int(i);
    return -1;
}

// Searches the groups in order and returns the first match, so of several items with the same id
// only the first can be reached. The two outputs are optional and are left untouched when nothing
// is found.
ExplorerItem *CExplorerBar::FindItem(UINT id, ExplorerGroup **group, size_t *position) const
{
    for (const auto &g : m_groups)
        for (size_t i = 0; i < g->items.size(); ++i)
            if (g->items[i]->id == id) {
                if (group)
                    *group = g.get();
                if (position)
                    *position = i;
                return g->items[i].get();
            }
    return nullptr;
}

LRESULT CExplorerBar::AddGroup(int position, const wchar_t *text, int id)
{
    auto group = std::make_unique<ExplorerGroup>();
    group->text = text ? text : L"";
    group->id = id;
    // The face is set before Relayout, which may measure the header font.
    m_headerFonts.SetFace(L"Tahoma", 12);
    // The sign is tested before the cast, as a negative number would turn into a huge one. Any
    // position outside the list means the end, and the position really used is returned, which
    // LoadMenu depends on.
    size_t at = position < 0 || size_t(position) > m_groups.size() ? m_groups.size() : size_t(position);
    m_groups.insert(m_groups.begin() + at, std::move(group));
    Relayout();
    return LRESULT(at);
}

// Answers 1 for success, not the position, and 0 for an unknown group. Ids are not checked for
// duplicates; FindItem then finds the first one.
LRESULT CExplorerBar::AddItem(WPARAM index, int position, const wchar_t *text, UINT id, int image, bool isStatic)
{
    ExplorerGroup *group = Group(index);
    if (!group)
        return 0;
    auto item = std::make_unique<ExplorerItem>();
    item->text = text ? text : L"";
    item->id = id;
    // A static item has no picture, whatever the caller passed.
    item->image = isStatic ? -1 : image;
    item->isStatic = isStatic;
    size_t at = position < 0 || size_t(position) > group->items.size() ? group->items.size() : size_t(position);
    group->items.insert(group->items.begin() + at, std::move(item));
    group->dirty = true;
    Relayout();
    return 1;
}

// Turns each top-level entry with a submenu into a group and the commands of that submenu into
// items. Only one level is taken over.
LRESULT CExplorerBar::LoadMenu(const EBMENU *record)
{
    if (!record)
        return 0;
    // A handle the caller passes stays the caller's; only a menu loaded here is destroyed.
    HMENU menu = record->menu;
    bool loaded = false;
    if (!IsMenu(menu)) {
        // What is not a live menu handle is taken as a resource id packed into the same field.
        menu = LoadMenuW(record->instance, reinterpret_cast<const wchar_t *>(record->menu));
        loaded = menu != nullptr;
    }
    if (!menu)
        return 0;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        GetMenuStringW(menu, UINT(i), text, 256, MF_BYPOSITION);
        HMENU sub = GetSubMenu(menu, i);
        const int subCount = sub ? GetMenuItemCount(sub) : 0;
        // An entry without a submenu, or with an empty one, becomes a group without items only if
        // the caller asked for empty groups.
        if (sub ? (subCount <= 0 && !record->includeEmpty) : !record->includeEmpty)
            continue;
        // The group's id is its position in the menu, while its index comes from AddGroup, because
        // skipped entries and groups already in the bar make the two differ. For a submenu, a
        // plain command and another submenu, added to an empty bar without empty groups, the
        // indexes are 0 and 1 and the ids 0 and 2.
        const size_t index = size_t(AddGroup(-1, text, i));
        for (int j = 0; j < subCount; ++j) {
            MENUITEMINFOW info = {};
            info.cbSize = sizeof info;
            info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_SUBMENU;
            // Separators and nested submenus are passed over, as they have no command to offer as
            // an item.
            if (!GetMenuItemInfoW(sub, UINT(j), TRUE, &info) || (info.fType & MFT_SEPARATOR) || info.hSubMenu)
                continue;
            wchar_t itemText[256] = {};
            GetMenuStringW(sub, UINT(j), itemText, 256, MF_BYPOSITION);
            AddItem(index, -1, itemText, info.wID, -1, false);
        }
    }
    if (loaded)
        DestroyMenu(menu);
    return 1;
}

// The hot and selected pointers do not own what they point to, so those leading into this group
// are cleared before the erase frees it; Changed would otherwise repaint with dangling pointers.
LRESULT CExplorerBar::DeleteGroup(WPARAM index)
{
    ExplorerGroup *group = Group(index);
    if (!group)
        return 0;
    for (const auto &item : group->items) {
        if (item.get() == m_hotItem)
            m_hotItem = nullptr;
        if (item.get() == m_selected)
            m_selected = nullptr;
    }
    if (m_hotGroup == group)
        m_hotGroup = nullptr;
    m_groups.erase(m_groups.begin() + ptrdiff_t(index));
    return Changed();
}

void CExplorerBar::DeleteAllGroups()
{
    m_hotGroup = nullptr;
    m_hotItem = m_selected = nullptr;
    m_groups.clear();
    Relayout();
    Invalidate();
}

// The target position counts in the list after the group has been taken out: moving 0 to 2 in A B
// C D gives B C A D. A negative or too large position means the end. Only the owning pointer
// moves, so pointers to the group and its items stay valid.
LRESULT CExplorerBar::MoveGroup(WPARAM from, LPARAM to)
{
    if (!Group(from))
        return 0;
    auto group = std::move(m_groups[from]);
    m_groups.erase(m_groups.begin() + ptrdiff_t(from));
    const size_t at = to < 0 || size_t(to) > m_groups.size() ? m_groups.size() : size_t(to);
    m_groups.insert(m_groups.begin() + ptrdiff_t(at), std::move(group));
    return Changed();
}

LRESULT CExplorerBar::DeleteItem(UINT id)
{
    ExplorerGroup *group = nullptr;
    size_t position = 0;
    ExplorerItem *item = FindItem(id, &group, &position);
    if (!item)
        return 0;
    if (item == m_hotItem)
        m_hotItem = nullptr;
    if (item == m_selected)
        m_selected = nullptr;
    // The hot and selected pointers had to be cleared first, because this line frees the item.
    group->items.erase(group->items.begin() + ptrdiff_t(position));
    group->dirty = true;
    return Changed();
}

LRESULT CExplorerBar::MoveItem(UINT id, ExplorerGroup *target, size_t position)
{
    ExplorerGroup *group = nullptr;
    size_t from = 0;
    // Both checks come before anything is taken out, so a refused move changes nothing.
    if (!target || !FindItem(id, &group, &from))
        return 0;
    auto item = std::move(group->items[from]);
    group->items.erase(group->items.begin() + ptrdiff_t(from));
    // The limit is applied after the removal because source and target may be the same group.
    // Moving a in a b c to position 3 finds two items left, is cut to 2 and gives b c a.
    position = std::min(position, target->items.size());
    target->items.insert(target->items.begin() + ptrdiff_t(position), std::move(item));
    group->dirty = target->dirty = true;
    return Changed();
}

// Keeps the selected flag and m_selected in step, so that selecting one item deselects the one
// before. Selecting the same item again is harmless, since its flag is cleared and then set. Row
// sizes do not depend on the flag, so a repaint is enough and no layout is needed.
LRESULT CExplorerBar::SelectItem(UINT id, bool select)
{
    ExplorerItem *item = FindItem(id);
    if (!item)
        return 0;
    if (select) {
        if (m_selected)
            m_selected->flags &= ~kItemSelected;
        item->flags |= kItemSelected;
        m_selected = item;
    } else {
        item->flags &= ~kItemSelected;
        // Deselecting some other item must not lose the current selection.
        if (m_selected == item)
            m_selected = nullptr;
    }
    Invalidate();
    return 1;
}

LRESULT CExplorerBar::NextItem(UINT id, bool forward, bool wrap) const
{
    ExplorerGroup *group = nullptr;
    size_t position = 0;
    if (!FindItem(id, &group, &position))
        return 0;
    // Inside a group the following item is returned whatever the two flags say; they matter only
    // at the group's last item.
    if (position + 1 < group->items.size())
        return group->items[position + 1]->id;
    if (!forward)
        return wrap ? LRESULT(group->items.front()->id) : 0;
    // The first item of the next group that has items; with wrap the search goes on from the
    // first group.
    const size_t count = m_groups.size(), own = size_t(GroupIndex(group));
    // The last step, equal to count, comes back to the item's own group, so wrapping works even if
    // no other group has items. With three groups and the item in group 2, step 1 gives 3, which
    // is past the end: 0 without wrap, group 0 with it.
    for (size_t step = 1; step < count + 1; ++step) {
        const size_t g = own + step;
        if (g >= count && !wrap)
            return 0;
        const ExplorerGroup &next = *m_groups[g % count];
        if (!next.items.empty())
            return next.items.front()->id;
    }
    return 0;
}

LRESULT CExplorerBar::SetImageList(const EBIMAGELIST *record)
{
    // A width of 0 would divide the strip into no images.
    if (!record || record->imageWidth <= 0)
        return 0;
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(record->instance, MAKEINTRESOURCEW(record->bitmapId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap)
        return 0;
    BITMAP info = {};
    GetObjectW(bitmap, sizeof info, &info);
    // The strip is divided into whole images and a remainder is ignored: 100 pixels at a width of
    // 16 give 6. A strip narrower than one image gives 0 and is refused.
    const int count = info.bmWidth / record->imageWidth;
    HIMAGELIST list = count > 0 ? ImageList_Create(record->imageWidth, info.bmHeight, ILC_COLOR24 | ILC_MASK, count, 0)
                                : nullptr;
    if (list)
        ImageList_AddMasked(list, bitmap, record->mask);
    // The image list holds its own copy of the pixels, so the bitmap can go on success and on
    // failure alike.
    DeleteObject(bitmap);
    if (!list)
        return 0;
    // The old list is released only once the new one exists, so a failed call keeps the current
    // pictures. A layout follows because the picture width shifts the hit areas in the system
    // style.
    if (m_images)
        ImageList_Destroy(m_images);
    m_images = list;
    return Changed();
}

LRESULT CExplorerBar::SetGroupState(WPARAM index, bool expand)
{
    ExplorerGroup *group = Group(index);
    if (!group)
        return 0;
    // The two flags have opposite senses, so being equal means that the state has to change: a
    // collapsed group to expand, or an open one to collapse. The answer is 1 even if nothing
    // changed, and neither a notification nor m_singleExpand is dealt with here.
    if (group->collapsed == expand) {
        group->collapsed = !expand;
        group->dirty = true;
        Relayout();
        Invalidate();
    }
    return 1;
}

LRESULT CExplorerBar::ShowHeader(WPARAM index, bool show)
{
    ExplorerGroup *group = Group(index);
    if (!group)
        return 0;
    group->header = show;
    // Clearing the flag makes the group come back open when its header is shown again.
    if (!show)
        group->collapsed = false;
    group->dirty = true;
    return Changed();
}

namespace {

// The caller's size word, or 0 for no record.
UINT StatedSize(const void *record)
{
    // The size is copied out byte by byte because the record's type is not known here and its
    // alignment is not assumed.
    UINT size = 0;
    if (record)
        memcpy(&size, record, sizeof size);
    return size;
}

// Writes the smaller of the stated size and the record's own, so older or shorter records are not
// overrun. With 32-bit pointers a caller stating 12 for an item record receives the position and
// text, 8 bytes, and nothing after them. A null record or a size below one word gives 0. The
// record type must begin with its UINT size.
template <class Record>
LRESULT CopyOut(const Record &filled, void *record)
{
    const size_t size = std::min<size_t>(StatedSize(record), sizeof(Record));
    if (size < sizeof(UINT))
        return 0;
    // The size word the caller wrote is kept.
    memcpy(static_cast<char *>(record) + sizeof(UINT), reinterpret_cast<const char *>(&filled) + sizeof(UINT),
           size - sizeof(UINT));
    return 1;
}

// The text's pointer type is a parameter of its own so that one body fills both the narrow and the
// wide record.
template <class Record, class Text>
Record ItemRecord(const ExplorerItem &item, size_t position, Text text)
{
    Record r = {};
    r.size = sizeof r;
    r.position = int(position);
    r.text = text;
    r.id = item.id;
    r.image = item.image;
    r.data = item.data;
    return r;
}

} // namespace

LRESULT CExplorerBar::ItemInfo(const ExplorerItem *item, size_t position, void *record, bool wide) const
{
    if (!item)
        return 0;
    // The caller receives a pointer to the item's own string, not a copy; it holds only until the
    // text changes or the item is deleted. GroupInfo does the same with the group's text.
    if (wide)
        return CopyOut(ItemRecord<EBITEMINFOW>(*item, position, item->text.c_str()), record);
    return CopyOut(ItemRecord<EBITEMINFOA>(*item, position, ""), record);
}

LRESULT CExplorerBar::GroupInfo(WPARAM index, void *record, bool wide) const
{
    const ExplorerGroup *group = Group(index);
    if (!group)
        return 0;
    EBGROUPINFOW w = {sizeof w, int(index), group->text.c_str(), group->id, !group->collapsed, group->data};
    if (wide)
        return CopyOut(w, record);
    EBGROUPINFOA a = {sizeof a, int(index), "", group->id, !group->collapsed, group->data};
    return CopyOut(a, record);
}

// Here the record is input as well: the caller puts the wanted state in the second word, so at
// least 8 bytes must be stated. The index names a group for item colours too, since a scheme
// belongs to a group. Styles other than the skin scheme answer 0.
LRESULT CExplorerBar::StateColors(WPARAM index, void *record, bool header) const
{
    const ExplorerGroup *group = Group(index);
    const ExplorerSchemeGroup *scheme = group && m_style == EBS_STYLE_SKINSCHEME ? SchemeOf(*group) : nullptr;
    if (!scheme || StatedSize(record) < 2 * sizeof(UINT))
        return 0;
    int state = 0;
    memcpy(&state, static_cast<char *>(record) + sizeof(UINT), sizeof state);
    // The limits are the lengths of the two arrays: state 4 is valid for items (disabled) but
    // refused for headers.
    if (state < 0 || state >= (header ? 4 : 5))
        return 0;
    const ExplorerSchemeState &s = header ? scheme->header[state] : scheme->item[state];
    EBSTATECOLORS c = {sizeof c, state, s.background[0], s.background[1], s.border, s.text};
    return CopyOut(c, record);
}

} // namespace lqa
