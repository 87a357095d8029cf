// The explorer bar's skin files (a skin image with pieces per state, or a skin colour scheme
// with named groups), its background image and item icons cut from the skin.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "uilib/navbar/ExplorerBar.h"
#include "uilib/skin/ColorScheme.h"
#include "uilib/skin/SkinProfile.h"
#include "uilib/skin/TextConvert.h"

namespace lqa {

namespace {

// Returns null for a null path, a failed creation or a failed load; in the last case the half-made
// object is released here. On success the caller holds the reference and must release it.
ISkin *LoadSkinImage(const char *path)
{
    if (!path)
        return nullptr;
    ISkin *skin = static_cast<ISkin *>(lqaCreateInstance(IID_ISkin));
    if (skin && !skin->Load(path)) {
        skin->Release();
        skin = nullptr;
    }
    return skin;
}

// Leaves the profile on the given section, so later reads from another section must select it
// first. Margins are read for headers only, with -1 for a missing one, which PaintHeader replaces
// by a width taken from the end pieces.
void ReadPart(CSkinProfile &profile, const char *section, ExplorerSkinPart &part, bool margins)
{
    profile.SelectSection(section);
    profile.GetRect("Left", &part.left);
    profile.GetRect("Middle", &part.middle);
    profile.GetRect("Right", &part.right);
    part.text = profile.GetColor("Text Color", 0);
    part.attributes = profile.GetFontStyle("Text Attributes");
    if (margins) {
        part.textLeft = profile.GetInt("Text Left Margin", -1);
        part.textRight = profile.GetInt("Text Right Margin", -1);
    }
}

// A null group means that the sections stand directly in the profile, not inside a named group. A
// missing border or background becomes kLqaNoColor, while a missing text colour becomes 0, which
// is black.
void ReadSchemeState(CSkinProfile &profile, const CProfile::Group *group, const char *section,
                     ExplorerSchemeState &state, bool icon)
{
    if (group)
        profile.SelectSectionInGroup(group, section);
    else
        profile.SelectSection(section);
    state.border = profile.GetColor("Border", kLqaNoColor);
    if (!profile.GetColorPair("Background", state.background))
        state.background[0] = state.background[1] = kLqaNoColor;
    state.text = profile.GetColor("Text Color", 0);
    state.attributes = profile.GetFontStyle("Text Attributes");
    if (icon)
        profile.GetRect("Icon", &state.icon);
}

// The two name tables follow the numbering of HeaderState and ItemState, which index the results
// while painting. Reordering a table would silently give states each other's colours.
ExplorerSchemeGroup ReadSchemeGroup(CSkinProfile &profile, const CProfile::Group *group)
{
    static const char *const kHeaders[4] = {"Header.Collapsed", "Header.Collapsed.Hot", "Header.Expanded",
                                            "Header.Expanded.Hot"};
    static const char *const kItems[5] = {"Item.Normal", "Item.Hot", "Item.Selected", "Item.Selected.Hot",
                                          "Item.Disabled"};
    ExplorerSchemeGroup scheme;
    // The check for a null name matters because a std::string must not be assigned from a null
    // pointer.
    scheme.name = group && group->name ? group->name : "";
    for (int i = 0; i < 4; ++i)
        ReadSchemeState(profile, group, kHeaders[i], scheme.header[i], true);
    for (int i = 0; i < 5; ++i)
        ReadSchemeState(profile, group, kItems[i], scheme.item[i], false);
    return scheme;
}

} // namespace

// Setting the pointer to null makes a second call harmless, for instance the destructor's after a
// reload has already dropped the image.
void CExplorerBar::DropSkin()
{
    if (m_skin)
        m_skin->Release();
    m_skin = nullptr;
}

// Reads the skin file, or the explorer bar file of the current colour scheme when the path is
// null. The profile and the image are checked before any member changes, so a failure returns 0
// and leaves the old skin in use. The style is taken from the file and overrides the one set
// before.
LRESULT CExplorerBar::LoadSkin(const wchar_t *path)
{
    CSkinProfile profile;
    if (path) {
        if (!profile.Open(path, true))
            return 0;
    } else {
        // Must come before g_SchemeFiles is read, so that the scheme's file name has had its
        // chance to be filled in.
        EnsureColorScheme();
        if (!g_SchemeFiles.explorerBar || !profile.Open(g_SchemeFiles.explorerBar, true))
            return 0;
    }
    profile.SelectSection("General");
    const int style = profile.IsValue("Style", "ColorScheme") ? EBS_STYLE_SKINSCHEME : EBS_STYLE_SKIN;
    char *image = profile.GetPath(nullptr, "Image");
    ISkin *skin = LoadSkinImage(image);
    std::free(image);
    // Only the skin style depends on its image. A colour scheme can do without one, as the image
    // supplies no more than the header icons there.
    if (!skin && style == EBS_STYLE_SKIN)
        return 0;
    DropSkin();
    m_skin = skin;
    profile.SelectSection("General");
    profile.GetColorPair("Background Color", m_background);
    m_backgroundVertical = profile.IsValue("Background Layout", "vertical");

    if (m_style == EBS_STYLE_SKINSCHEME)
        for (const auto &g : m_groups)
            g->scheme = -1;
    m_schemeGroups.clear();
    if (style == EBS_STYLE_SKINSCHEME) {
        for (const CProfile::Group *g = profile.FirstGroup(); g; g = g->next)
            m_schemeGroups.push_back(ReadSchemeGroup(profile, g));
        // A file without named groups is read as one unnamed group, so a loaded colour scheme has
        // at least one entry.
        if (m_schemeGroups.empty())
            m_schemeGroups.push_back(ReadSchemeGroup(profile, nullptr));
        // Groups are paired with scheme groups by position. With five groups and three scheme
        // groups, the first three get 0, 1 and 2, and the others get nothing here. SetSchemeGroup
        // can choose another by name.
        for (size_t i = 0; i < m_groups.size() && i < m_schemeGroups.size(); ++i)
            m_groups[i]->scheme = int(i);
    } else {
        static const char *const kHeaders[kHeaderParts] = {"Expanded Group", "Collapsed Group",
                                                           "Hot Collapsed Group", "Hot Expanded Group"};
        // The columns run normal, selected, hot, hot selected, while ItemState counts hot before
        // selected. PaintItem translates between the two, so a change of order here must be
        // matched there.
        static const char *const kItems[kItemKinds][kItemStates] = {
            {"Item", "Selected Item", "Hot Item", "Hot Selected Item"},
            {"Last Item", "Selected Last Item", "Hot Last Item", "Hot Selected Last Item"},
            {"Root Item", "Selected Root Item", "Hot Root Item", "Hot Selected Root Item"}};
        static const char *const kStrips[kImageStrips] = {"Normal", "Selected", "Hot", "Hot Selected", "Pictograms"};
        for (int i = 0; i < kHeaderParts; ++i)
            ReadPart(profile, kHeaders[i], m_headerParts[i], true);
        for (int k = 0; k < kItemKinds; ++k)
            for (int s = 0; s < kItemStates; ++s)
                ReadPart(profile, kItems[k][s], m_itemParts[k][s], false);
        profile.SelectSection("Item Images");
        for (int i = 0; i < kImageStrips; ++i)
            profile.GetRect(kStrips[i], &m_itemImages[i]);
    }
    m_style = style;
    return Changed();
}

// Picks the scheme by name, ignoring case; the first match wins. It returns 0 without a change for
// an unknown name, a bad group index or any style other than the skin colour scheme.
LRESULT CExplorerBar::SetSchemeGroup(WPARAM index, const char *name)
{
    ExplorerGroup *group = Group(index);
    if (m_style != EBS_STYLE_SKINSCHEME || !group || !name)
        return 0;
    for (size_t i = 0; i < m_schemeGroups.size(); ++i)
        if (_stricmp(m_schemeGroups[i].name.c_str(), name) == 0) {
            group->scheme = int(i);
            return Changed();
        }
    return 0;
}

// The low two bits of the flags choose the kind of image. The new file is loaded before the old
// image is released, so a failed load keeps the old one. An accepted kind other than a file leaves
// image null and so removes the current background.
LRESULT CExplorerBar::SetBackgroundImage(UINT, DWORD flags, const wchar_t *file, int x, int y)
{
    if ((flags & 3) == EBBKF_REFUSED)
        return 0;
    ISkin *image = nullptr;
    if ((flags & 3) == EBBKF_FILE) {
        char *narrow = WideToNewNarrow(file);
        image = LoadSkinImage(narrow);
        std::free(narrow);
        if (!image)
            return 0;
    }
    if (m_bkImage)
        m_bkImage->Release();
    m_bkImage = image;
    m_bkFlags = flags;
    m_bkX = x;
    m_bkY = y;
    Invalidate();
    return 1;
}

// Cuts the icon from the skin's normal strip, whose square cells are as wide as the strip is high:
// with left 5, height 16 and image 3, the cell starts at 53. The bar keeps no reference to the
// icon, so the caller has to destroy it.
HICON CExplorerBar::ItemIcon(UINT id) const
{
    const ExplorerItem *item = FindItem(id);
    const LQARECT &strip = m_itemImages[kImagesNormal];
    const int size = strip.bottom - strip.top;
    if (!item || !m_skin || item->image < 0 || size <= 0)
        return nullptr;
    HBITMAP colour = m_skin->CopyArea(strip.left + size * item->image, strip.top, size, size);
    if (!colour)
        return nullptr;
    // The colour bitmap's alpha decides; the mask only has to exist.
    std::vector<BYTE> clear(size_t((size + 15) / 16 * 2) * size_t(size), 0);
    // Rows of a one-bit bitmap are padded to 16 bits, which the buffer size reflects: for size 24
    // a row takes 4 bytes and the buffer 96.
    HBITMAP mask = CreateBitmap(size, size, 1, 1, clear.data());
    ICONINFO info = {TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not it
    // succeeded.
    DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

} // namespace lqa
