// The skinned status bar: three images and a row of parts (icon and text) with separators.
#include "uilib/skin/SkinElements.h"

#include <algorithm>

#include "uilib/skin/SkinFrame.h"
#include "uilib/skin/SkinProfile.h"

namespace FWSkin {
namespace {

const int kTextGap = 3;  // pixels between a part's icon and its text

// Moves the profile's selection to `section`, so callers must select their own section again
// before reading more keys. The four numbers of "Normal" are passed on in order, with nothing
// subtracted from the last two; they start as zeros in case the key supplies none.
SKINAREA NormalArea(CSkinProfile &profile, const char *section)
{
    LQARECT r = {};
    profile.SelectSection(section);
    profile.GetRect("Normal", &r);
    return {r.left, r.top, r.right, r.bottom};
}

} // namespace

// ---- Part -------------------------------------------------------------------------------

CSkinSbPart::CSkinSbPart(CSkinFrame *owner, int id)
    : CSkinBase(owner, id), m_icon(new CSkinImg(owner, id)), m_text(new CSkinTxt(owner, id))
{
}

CSkinSbPart::~CSkinSbPart()
{
    delete m_icon;
    delete m_text;
}

// A null section removes the icon; an unknown one returns false and leaves the old icon in place.
// The icon's width changes here but the row is not laid out again, so the part needs a LayoutParts
// run afterwards.
bool CSkinSbPart::SetImage(CSkinProfile &profile, const char *section)
{
    if (!section) {
        m_icon->m_src = {};
        m_iconSection.clear();
    } else {
        if (!profile.FindSection(section))
            return false;
        m_icon->m_src = NormalArea(profile, section);
        m_iconSection = section;
    }
    m_icon->m_cx = m_icon->m_src.cx;
    m_icon->m_cy = m_icon->m_src.cy;
    return true;
}

bool CSkinSbPart::SetText(const wchar_t *text)
{
    m_text->SetText(text);
    return true;
}

// The width an auto-width part asks for: a 16-pixel icon and a 40-pixel text give 16 + 3 + 40 =
// 59. The gap is counted with an icon even when there is no text.
int CSkinSbPart::ContentWidth()
{
    int width = m_text->m_text.empty() ? 0 : int(m_text->Measure().cx);
    if (m_icon->m_src.cx > 0)
        width += m_icon->m_src.cx + kTextGap;
    return width;
}

// Works from the part's own rectangle, which LayoutParts must have set first. With m_x 100, m_cx
// 80 and a 16-pixel icon, the text starts at 119 and gets the remaining 61 pixels.
void CSkinSbPart::PlaceContents()
{
    int x = m_x;
    if (m_icon->m_src.cx > 0) {
        m_icon->m_x = x;
        // Centred vertically: a 16-pixel icon in a part 20 pixels high starts 2 pixels down.
        m_icon->m_y = m_y + (m_cy - m_icon->m_cy) / 2;
        x += m_icon->m_cx + kTextGap;
    }
    m_text->m_x = x;
    m_text->m_y = m_y;
    m_text->m_cx = std::max(0, m_x + m_cx - x);
    m_text->m_cy = m_cy;
}

void CSkinSbPart::Draw(HDC hdc, bool paintBackground)
{
    if (!IsVisibleIn(hdc))
        return;
    m_icon->Draw(hdc, paintBackground);
    m_text->Draw(hdc, paintBackground);
}

// ---- Bar --------------------------------------------------------------------------------

CSkinSb::~CSkinSb()
{
    // The bar owns its separators and parts as well as the images. An image slot may be null,
    // which delete accepts.
    for (CSkinBase *item : m_items)
        delete item;
    for (CSkinImg *image : m_images)
        delete image;
}

void CSkinSb::MakeRelative()
{
    for (CSkinImg *image : m_images) {
        if (image)
            image->MakeRelative();
    }
}

// The images are placed first because the bar takes its own rectangle from them, and the parts are
// then fitted into that rectangle.
void CSkinSb::Layout(int frameWidth, int frameHeight)
{
    for (CSkinImg *image : m_images) {
        if (image)
            image->Layout(frameWidth, frameHeight);
    }
    CSkinImg *left = m_images[0], *middle = m_images[1], *right = m_images[2];
    // The left image anchors the bar; without it the bar's rectangle and the parts stay as they
    // were.
    if (!left)
        return;
    m_x = left->m_x;
    m_y = left->m_y;
    m_cy = left->m_cy;
    const int end = right ? right->m_x + right->m_cx : left->m_x + left->m_cx;
    m_cx = std::max(0, end - m_x);
    // The middle image is stretched to fill the space between the caps: with a left cap from 0 to
    // 10 and a right cap starting at 290, it runs from 10 for 280 pixels.
    if (middle) {
        middle->m_x = left->m_x + left->m_cx;
        middle->m_cx = std::max(0, (right ? right->m_x : end) - middle->m_x);
    }
    LayoutParts();
    UpdateToolRect();
}

void CSkinSb::Draw(HDC hdc, bool paintBackground)
{
    if (!IsVisibleIn(hdc))
        return;
    // Images go first, since the parts and separators are drawn on top of them.
    for (CSkinImg *image : m_images) {
        if (image)
            image->Draw(hdc, paintBackground);
    }
    for (CSkinBase *item : m_items)
        item->Draw(hdc, paintBackground);
}

// Two passes over the row: the first adds up the widths that are given and counts the stretching
// parts, the second hands out the rest and places everything from left to right. Margins are left,
// right, top, bottom. A bar 300 wide with side margins of 5, 90 pixels of given widths and two
// stretching parts gives each of them (290 - 90) / 2 = 100.
void CSkinSb::LayoutParts()
{
    const int available = m_cx - m_margins[0] - m_margins[1];
    int fixed = 0, stretch = 0;
    for (CSkinBase *item : m_items) {
        // The cast yields null for a separator, which is how the two kinds of item in the row are
        // told apart.
        auto *part = dynamic_cast<CSkinSbPart *>(item);
        if (part && part->m_stretch)
            ++stretch;
        else if (part && part->m_autoWidth)
            fixed += part->ContentWidth();
        else
            fixed += part ? part->m_fixedWidth : item->m_cx;
    }
    // Guards against dividing by zero, and gives stretching parts no width when the others already
    // fill the bar. A remainder of the division stays free at the right end.
    const int share = stretch ? std::max(0, (available - fixed) / stretch) : 0;
    int x = m_x + m_margins[0];
    const int top = m_y + m_margins[2], height = std::max(0, m_cy - m_margins[2] - m_margins[3]);
    for (CSkinBase *item : m_items) {
        auto *part = dynamic_cast<CSkinSbPart *>(item);
        if (part) {
            // Must choose by the same order as the first pass, or the sum in `fixed` no longer
            // matches the widths handed out.
            part->m_cx = part->m_stretch ? share : part->m_autoWidth ? part->ContentWidth() : part->m_fixedWidth;
            part->m_y = top;
            part->m_cy = height;
        } else {
            // A separator, centred vertically.
            item->m_y = top + (height - item->m_cy) / 2;
        }
        item->m_x = x;
        x += item->m_cx;
        // Only now are the part's position and size complete, and PlaceContents reads all four
        // values.
        if (part) {
            part->PlaceContents();
            part->UpdateToolRect();
        }
    }
}

// A width of -1 makes the part stretch, -2 sizes it to its contents, and other negative values
// count as 0.
int CSkinSb::AddPart(CSkinProfile &profile, int id, int width, const wchar_t *text, const char *textSection,
                     const char *imageSection)
{
    // A separator is added only between two parts, so the row alternates part, separator, part.
    // RemovePart relies on this.
    if (m_partCount > 0) {
        auto *separator = new CSkinImg(m_owner, SKIN_ID_BRANDING);
        separator->m_src = NormalArea(profile, "Statusbar.Separator Image");
        separator->m_cx = separator->m_src.cx;
        separator->m_cy = separator->m_src.cy;
        m_items.push_back(separator);
    }
    auto *part = new CSkinSbPart(m_owner, id);
    part->m_stretch = width == -1;
    part->m_autoWidth = width == -2;
    part->m_fixedWidth = width < 0 ? 0 : width;
    part->m_cy = m_cy;
    // Selected after the separator is built, because NormalArea changes the selection and
    // LoadTextKeys reads whatever is selected.
    profile.SelectSection(textSection ? textSection : "Statusbar.Text Text");
    part->m_text->LoadTextKeys(profile);
    part->SetText(text);
    // Comes after the text keys, since SetImage moves the selection too.
    if (imageSection)
        part->SetImage(profile, imageSection);
    m_items.push_back(part);
    LayoutParts();
    // Returns the index of the new part, counted from 0 without separators.
    return m_partCount++;
}

// The index counts parts only: in a row of part, separator, part, index 1 is the third item. A
// negative or too large index gives null.
CSkinSbPart *CSkinSb::GetPart(int index)
{
    int n = 0;
    for (CSkinBase *item : m_items) {
        if (auto *part = dynamic_cast<CSkinSbPart *>(item)) {
            if (n++ == index)
                return part;
        }
    }
    return nullptr;
}

// Gives the first part with this id, as an index that GetPart and RemovePart accept.
int CSkinSb::FindPart(int id)
{
    int n = 0;
    for (CSkinBase *item : m_items) {
        if (auto *part = dynamic_cast<CSkinSbPart *>(item)) {
            if (part->m_id == id)
                return n;
            ++n;
        }
    }
    return -1;
}

// In the row A | B | C, removing index 1 takes the separator before B and B itself; removing index
// 0 takes A and the separator after it. Either way no separator is left at an end or doubled, and
// the indexes of later parts drop by one.
bool CSkinSb::RemovePart(int index)
{
    CSkinSbPart *part = GetPart(index);
    if (!part)
        return false;
    auto at = std::find(m_items.begin(), m_items.end(), part);
    // The separator before the part goes with it; the first part takes the one after it.
    auto from = at, to = at + 1;
    if (at != m_items.begin())
        --from;
    else if (to != m_items.end() && !dynamic_cast<CSkinSbPart *>(*to))
        ++to;
    // The objects are deleted first because erasing only drops the pointers.
    for (auto it = from; it != to; ++it)
        delete *it;
    m_items.erase(from, to);
    --m_partCount;
    LayoutParts();
    return true;
}

} // namespace FWSkin
