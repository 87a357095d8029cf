// The toolbar window owner: creation and one member per toolbar message.
#include "uilib/include/Lacquera.h"

namespace {

// The button state messages expect their on/off value in the low word of lParam; any nonzero BOOL
// becomes 1.
LPARAM Flag(BOOL on)
{
    return MAKELONG(on ? 1 : 0, 0);
}

} // namespace

CToolbarWindow32::CToolbarWindow32() : m_hWnd(nullptr), m_hImageList(nullptr) {}

// Both objects then address the same window. This works because the destructor releases neither
// handle.
CToolbarWindow32::CToolbarWindow32(const CToolbarWindow32 &other)
    : m_hWnd(other.m_hWnd), m_hImageList(other.m_hImageList)
{
}

// The window and the image list outlive the object: the window's owner destroys both.
CToolbarWindow32::~CToolbarWindow32() {}

// Handles held before are dropped without being destroyed, so the caller must still have another
// way to reach them.
CToolbarWindow32 &CToolbarWindow32::operator=(const CToolbarWindow32 &other)
{
    m_hWnd = other.m_hWnd;
    m_hImageList = other.m_hImageList;
    return *this;
}

// The edges in rect become position and size: left 10 and right 210 give x 10 and width 200. The
// parent must be a valid window, because the module instance is read from it, and id becomes the
// child's control id. The structure size is sent before any button can be added, as the control
// requires.
BOOL CToolbarWindow32::Create(DWORD style, const RECT &rect, HWND parent, UINT id)
{
    m_hWnd = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, style, rect.left, rect.top, rect.right - rect.left,
                             rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(UINT_PTR(id)),
                             reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    if (!m_hWnd)
        return FALSE;
    // The platform's record size: 20 bytes in 32-bit builds, more where pointers are wider.
    SendMessageW(m_hWnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    return TRUE;
}

// The casts let ints, handles and pointers go through one macro, so the compiler does not check
// arguments against the message. Everything here is sent in the ANSI form, and strings and
// structures must match it.
#define LQA_TB(msg, wp, lp) SendMessageA(m_hWnd, msg, WPARAM(wp), LPARAM(lp))

// This and the five setters after it take a command id, not a position; CommandToIndex translates
// where an index is needed.
BOOL CToolbarWindow32::EnableButton(int id, BOOL on) { return BOOL(LQA_TB(TB_ENABLEBUTTON, id, Flag(on))); }
BOOL CToolbarWindow32::CheckButton(int id, BOOL on) { return BOOL(LQA_TB(TB_CHECKBUTTON, id, Flag(on))); }
BOOL CToolbarWindow32::PressButton(int id, BOOL on) { return BOOL(LQA_TB(TB_PRESSBUTTON, id, Flag(on))); }
BOOL CToolbarWindow32::HideButton(int id, BOOL on) { return BOOL(LQA_TB(TB_HIDEBUTTON, id, Flag(on))); }
BOOL CToolbarWindow32::Indeterminate(int id, BOOL on) { return BOOL(LQA_TB(TB_INDETERMINATE, id, Flag(on))); }
BOOL CToolbarWindow32::MarkButton(int id, BOOL on) { return BOOL(LQA_TB(TB_MARKBUTTON, id, Flag(on))); }
BOOL CToolbarWindow32::IsButtonEnabled(int id) { return BOOL(LQA_TB(TB_ISBUTTONENABLED, id, 0)); }
BOOL CToolbarWindow32::IsButtonChecked(int id) { return BOOL(LQA_TB(TB_ISBUTTONCHECKED, id, 0)); }
BOOL CToolbarWindow32::IsButtonPressed(int id) { return BOOL(LQA_TB(TB_ISBUTTONPRESSED, id, 0)); }
BOOL CToolbarWindow32::IsButtonHidden(int id) { return BOOL(LQA_TB(TB_ISBUTTONHIDDEN, id, 0)); }
BOOL CToolbarWindow32::IsButtonIndeterminate(int id) { return BOOL(LQA_TB(TB_ISBUTTONINDETERMINATE, id, 0)); }
BOOL CToolbarWindow32::IsButtonHighlighted(int id) { return BOOL(LQA_TB(TB_ISBUTTONHIGHLIGHTED, id, 0)); }
// Replaces the whole set of TBSTATE bits. To change one bit, start from GetState, or a button
// loses TBSTATE_ENABLED along with the others left out.
BOOL CToolbarWindow32::SetState(int id, UINT state) { return BOOL(LQA_TB(TB_SETSTATE, id, MAKELONG(state, 0))); }
int CToolbarWindow32::GetState(int id) { return int(LQA_TB(TB_GETSTATE, id, 0)); }

int CToolbarWindow32::AddBitmap(int count, HBITMAP bitmap)
{
    // A null instance tells the control that the second field is a bitmap handle instead of a
    // resource id.
    TBADDBITMAP add = {nullptr, UINT_PTR(bitmap)};
    return int(LQA_TB(TB_ADDBITMAP, count, &add));
}

// Here the instance names the module holding the bitmap resource. As in the other overload, the
// result is the index of the first new image, or -1 on failure.
int CToolbarWindow32::AddBitmap(int count, UINT resourceId, HINSTANCE instance)
{
    TBADDBITMAP add = {instance, resourceId};
    return int(LQA_TB(TB_ADDBITMAP, count, &add));
}

// The array must hold at least count entries, which the control reads from the pointer b onwards.
BOOL CToolbarWindow32::AddButtons(int count, const TBBUTTON *b) { return BOOL(LQA_TB(TB_ADDBUTTONSA, count, b)); }
BOOL CToolbarWindow32::InsertButton(int index, const TBBUTTON *b) { return BOOL(LQA_TB(TB_INSERTBUTTONA, index, b)); }
// Later buttons move down by one, so delete several from the highest index to the lowest, or index
// 0 repeatedly as SetButtons does.
BOOL CToolbarWindow32::DeleteButton(int index) { return BOOL(LQA_TB(TB_DELETEBUTTON, index, 0)); }
BOOL CToolbarWindow32::GetButton(int index, TBBUTTON *b) { return BOOL(LQA_TB(TB_GETBUTTON, index, b)); }
int CToolbarWindow32::GetButtonCount() { return int(LQA_TB(TB_BUTTONCOUNT, 0, 0)); }
// Returns -1 when no button has the id, so check the result before passing it on as an index.
int CToolbarWindow32::CommandToIndex(UINT id) { return int(LQA_TB(TB_COMMANDTOINDEX, id, 0)); }

// Saving and restoring use the same message; TRUE in wParam writes the toolbar's state to the
// registry value, and FALSE in RestoreState reads it back.
void CToolbarWindow32::SaveState(HKEY key, LPCSTR subKey, LPCSTR valueName)
{
    TBSAVEPARAMSA params = {key, subKey, valueName};
    LQA_TB(TB_SAVERESTOREA, TRUE, &params);
}

void CToolbarWindow32::RestoreState(HKEY key, LPCSTR subKey, LPCSTR valueName)
{
    TBSAVEPARAMSA params = {key, subKey, valueName};
    LQA_TB(TB_SAVERESTOREA, FALSE, &params);
}

void CToolbarWindow32::Customize() { LQA_TB(TB_CUSTOMIZE, 0, 0); }
// Expects several strings in a row closed by an extra null: the literal "Open\0Save\0" has it, as
// the compiler adds the second one. The result is the index of the first new string.
int CToolbarWindow32::AddStrings(LPCSTR strings) { return int(LQA_TB(TB_ADDSTRINGA, 0, strings)); }
// Loads from a string resource: a module in wParam makes the control read lParam as an id.
int CToolbarWindow32::AddString(UINT id, HINSTANCE instance) { return int(LQA_TB(TB_ADDSTRINGA, instance, id)); }

int CToolbarWindow32::GetString(int index, LPSTR buffer, int length)
{
    // The buffer length goes in the low word and the string index in the high word, the reverse of
    // the parameter order.
    return int(LQA_TB(TB_GETSTRINGA, MAKEWPARAM(length, index), buffer));
}

// The control is not told the buffer's size. Call first with a null buffer to get the length, then
// allow one more character for the terminator; -1 means failure.
int CToolbarWindow32::GetButtonText(int id, LPSTR buffer) { return int(LQA_TB(TB_GETBUTTONTEXTA, id, buffer)); }
// Takes a position, while GetRect below takes a command id. A hidden button has no rectangle here
// and the call fails.
BOOL CToolbarWindow32::GetItemRect(int index, RECT *rect) { return BOOL(LQA_TB(TB_GETITEMRECT, index, rect)); }
BOOL CToolbarWindow32::GetRect(int id, RECT *rect) { return BOOL(LQA_TB(TB_GETRECT, id, rect)); }
// Create has already sent this; it matters only for a toolbar window made elsewhere, and then
// before its first button.
void CToolbarWindow32::SetButtonStructSize(int size) { LQA_TB(TB_BUTTONSTRUCTSIZE, size, 0); }
// Width travels in the low word and height in the high word, as in SetBitmapSize.
BOOL CToolbarWindow32::SetButtonSize(SIZE s) { return BOOL(LQA_TB(TB_SETBUTTONSIZE, 0, MAKELONG(s.cx, s.cy))); }
BOOL CToolbarWindow32::SetBitmapSize(SIZE s) { return BOOL(LQA_TB(TB_SETBITMAPSIZE, 0, MAKELONG(s.cx, s.cy))); }
void CToolbarWindow32::AutoSize() { LQA_TB(TB_AUTOSIZE, 0, 0); }
HWND CToolbarWindow32::GetToolTips() { return reinterpret_cast<HWND>(LQA_TB(TB_GETTOOLTIPS, 0, 0)); }
void CToolbarWindow32::SetToolTips(HWND tooltips) { LQA_TB(TB_SETTOOLTIPS, tooltips, 0); }
// Changes which window receives the toolbar's notifications, not its place in the window tree, and
// returns the previous one.
HWND CToolbarWindow32::SetOwner(HWND owner) { return reinterpret_cast<HWND>(LQA_TB(TB_SETPARENT, owner, 0)); }

void CToolbarWindow32::SetRows(int rows, BOOL larger, RECT *rect)
{
    // When the exact row count is impossible, larger allows more rows than asked; rect receives
    // the resulting bounds.
    LQA_TB(TB_SETROWS, MAKEWPARAM(rows, larger), rect);
}

int CToolbarWindow32::GetRows() { return int(LQA_TB(TB_GETROWS, 0, 0)); }
DWORD CToolbarWindow32::GetBitmapFlags() { return DWORD(LQA_TB(TB_GETBITMAPFLAGS, 0, 0)); }
BOOL CToolbarWindow32::SetCmdID(int index, UINT id) { return BOOL(LQA_TB(TB_SETCMDID, index, id)); }
// A negative result means the point, in client coordinates, is not on a button; its absolute value
// is then the index of a separator or the nearest button.
int CToolbarWindow32::HitTest(POINT *point) { return int(LQA_TB(TB_HITTEST, 0, point)); }
DWORD CToolbarWindow32::GetExtendedStyle() { return DWORD(LQA_TB(TB_GETEXTENDEDSTYLE, 0, 0)); }
// Sets the complete extended style: combine new bits with GetExtendedStyle first, or those already
// set are lost. The old style is returned.
DWORD CToolbarWindow32::SetExtendedStyle(DWORD style) { return DWORD(LQA_TB(TB_SETEXTENDEDSTYLE, 0, style)); }
COLORREF CToolbarWindow32::GetInsertMarkColor() { return COLORREF(LQA_TB(TB_GETINSERTMARKCOLOR, 0, 0)); }
COLORREF CToolbarWindow32::SetInsertMarkColor(COLORREF c) { return COLORREF(LQA_TB(TB_SETINSERTMARKCOLOR, 0, c)); }
DWORD CToolbarWindow32::GetButtonSize() { return DWORD(LQA_TB(TB_GETBUTTONSIZE, 0, 0)); }
HIMAGELIST CToolbarWindow32::GetImageList() { return HIMAGELIST(LQA_TB(TB_GETIMAGELIST, 0, 0)); }
HIMAGELIST CToolbarWindow32::GetHotImageList() { return HIMAGELIST(LQA_TB(TB_GETHOTIMAGELIST, 0, 0)); }
HIMAGELIST CToolbarWindow32::GetDisabledImageList() { return HIMAGELIST(LQA_TB(TB_GETDISABLEDIMAGELIST, 0, 0)); }
// The previous list is returned and not destroyed by the control, so it stays the caller's
// concern. m_hImageList is not touched here; LoadImageList sets it.
HIMAGELIST CToolbarWindow32::SetImageList(HIMAGELIST l) { return HIMAGELIST(LQA_TB(TB_SETIMAGELIST, 0, l)); }
HIMAGELIST CToolbarWindow32::SetHotImageList(HIMAGELIST l) { return HIMAGELIST(LQA_TB(TB_SETHOTIMAGELIST, 0, l)); }

HIMAGELIST CToolbarWindow32::SetDisabledImageList(HIMAGELIST l)
{
    return HIMAGELIST(LQA_TB(TB_SETDISABLEDIMAGELIST, 0, l));
}

int CToolbarWindow32::LoadImages(UINT id, HINSTANCE instance) { return int(LQA_TB(TB_LOADIMAGES, id, instance)); }
DWORD CToolbarWindow32::GetStyle() { return DWORD(LQA_TB(TB_GETSTYLE, 0, 0)); }
void CToolbarWindow32::SetStyle(DWORD style) { LQA_TB(TB_SETSTYLE, 0, style); }
int CToolbarWindow32::GetMaxTextRows() { return int(LQA_TB(TB_GETTEXTROWS, 0, 0)); }
BOOL CToolbarWindow32::SetMaxTextRows(int rows) { return BOOL(LQA_TB(TB_SETMAXTEXTROWS, rows, 0)); }
// The lower limit is the low word and the upper limit the high word.
BOOL CToolbarWindow32::SetButtonWidth(int lo, int hi) { return BOOL(LQA_TB(TB_SETBUTTONWIDTH, 0, MAKELONG(lo, hi))); }
BOOL CToolbarWindow32::SetIndent(int indent) { return BOOL(LQA_TB(TB_SETINDENT, indent, 0)); }
// The caller must fill in cbSize and dwMask beforehand, since the mask selects the fields
// exchanged. The result is the button's index, or -1 on failure.
int CToolbarWindow32::GetButtonInfo(int id, TBBUTTONINFOA *i) { return int(LQA_TB(TB_GETBUTTONINFOA, id, i)); }
BOOL CToolbarWindow32::SetButtonInfo(int id, TBBUTTONINFOA *i) { return BOOL(LQA_TB(TB_SETBUTTONINFOA, id, i)); }
// m selects the DrawText bits to change and f gives their new values.
DWORD CToolbarWindow32::SetDrawTextFlags(DWORD m, DWORD f) { return DWORD(LQA_TB(TB_SETDRAWTEXTFLAGS, m, f)); }
BOOL CToolbarWindow32::GetAnchorHighlight() { return BOOL(LQA_TB(TB_GETANCHORHIGHLIGHT, 0, 0)); }
BOOL CToolbarWindow32::SetAnchorHighlight(BOOL on) { return BOOL(LQA_TB(TB_SETANCHORHIGHLIGHT, on, 0)); }
int CToolbarWindow32::GetHotItem() { return int(LQA_TB(TB_GETHOTITEM, 0, 0)); }
// An index of -1 leaves no button hot; the previous hot index is returned.
int CToolbarWindow32::SetHotItem(int index) { return int(LQA_TB(TB_SETHOTITEM, index, 0)); }
void CToolbarWindow32::GetInsertMark(TBINSERTMARK *mark) { LQA_TB(TB_GETINSERTMARK, 0, mark); }
void CToolbarWindow32::SetInsertMark(TBINSERTMARK *mark) { LQA_TB(TB_SETINSERTMARK, 0, mark); }

BOOL CToolbarWindow32::InsertMarkHitTest(POINT *point, TBINSERTMARK *mark)
{
    return BOOL(LQA_TB(TB_INSERTMARKHITTEST, point, mark));
}

BOOL CToolbarWindow32::GetMaxSize(SIZE *size) { return BOOL(LQA_TB(TB_GETMAXSIZE, 0, size)); }
// Where char is signed, 0xE9 is -23 and would widen to a huge WPARAM; the cast to BYTE keeps it at
// 233.
BOOL CToolbarWindow32::MapAccelerator(char ch, UINT *id) { return BOOL(LQA_TB(TB_MAPACCELERATORA, BYTE(ch), id)); }
// Both arguments are positions, not command ids.
BOOL CToolbarWindow32::MoveButton(UINT from, UINT to) { return BOOL(LQA_TB(TB_MOVEBUTTON, from, to)); }
DWORD CToolbarWindow32::GetPadding() { return DWORD(LQA_TB(TB_GETPADDING, 0, 0)); }
// Horizontal padding is the low word and vertical the high word, the same packing GetPadding
// returns.
DWORD CToolbarWindow32::SetPadding(int h, int v) { return DWORD(LQA_TB(TB_SETPADDING, 0, MAKELONG(h, v))); }

void CToolbarWindow32::SetColorScheme(COLORREF highlight, COLORREF shadow)
{
    // The leading 12 is the structure's own size in bytes: a DWORD and two COLORREFs of 4 each.
    COLORSCHEME scheme = {12, highlight, shadow};
    LQA_TB(CCM_SETCOLORSCHEME, 0, &scheme);
}

#undef LQA_TB
