// The exported skin interface: every window function finds the window's frame through its
// "SkinFrameData" property. Narrow forms convert with the ANSI code page and call the wide
// form; the const unsigned short* forms are the wide forms.
#include <algorithm>
#include <cwchar>
#include <cstring>
#include <new>
#include <string>

#include "uilib/include/Lacquera.h"
#include "uilib/skin/SkinFrame.h"
#include "uilib/skin/TextConvert.h"

namespace {

// Reinterprets rather than copies: wchar_t is 16 bits wide on Windows, so both pointer types
// address the same UTF-16 units. The result lives only as long as the caller's text, and null
// stays null.
const wchar_t *W(const unsigned short *text)
{
    return reinterpret_cast<const wchar_t *>(text);
}

// A wide text into an ANSI buffer: the bytes written, or 0 and an empty text when it does not
// fit (or there is no room at all).
int ToNarrowBuffer(const wchar_t *text, char *buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    // The first call only measures. Because the input length is -1, the count includes the
    // terminating zero: "abc" needs 4 bytes, so a 4-byte buffer takes it and the function returns
    // 3, while a 3-byte buffer is left empty and gives 0.
    const int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0 || needed > size)
        return 0;
    WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, size, nullptr, nullptr);
    return needed - 1;
}

// A wide getter's whole text, for its narrow form.
template <class Getter>
int NarrowGet(Getter get, char *buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // The getter must answer a null buffer with the text's full length, as GetSkinChildText and
    // GetSkinSbPartText do. A length of 5 gives six units of storage, and the second call is told
    // 6 so the terminator fits.
    const int length = get(nullptr, 0);
    std::wstring text(size_t(std::max(0, length)) + 1, L'\0');
    get(&text[0], length + 1);
    return ToNarrowBuffer(text.c_str(), buffer, size);
}

// Finds an element or a status bar part by id, since FindElement searches both. The pointer is
// borrowed: the frame deletes its elements when the skin is replaced or the window is detached.
FWSkin::CSkinBase *ChildOf(HWND hwnd, UINT id)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    return frame ? frame->FindElement(int(id)) : nullptr;
}

// Takes a position in the status bar, not an id; GetSkinSbPartIndex turns an id into a position.
// frameOut is filled even when the part is not found, so callers test the part, which implies a
// frame.
FWSkin::CSkinSbPart *PartOf(HWND hwnd, UINT index, CSkinFrame **frameOut = nullptr)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    FWSkin::CSkinSb *bar = frame ? frame->StatusBar() : nullptr;
    if (frameOut)
        *frameOut = frame;
    return bar ? bar->GetPart(int(index)) : nullptr;
}

// The frame must not be null; callers have found a bar or a part through it first. The parts are
// laid out before the repaint because a changed text, image or count can move their neighbours, so
// the whole bar is redrawn.
void RepaintBar(CSkinFrame *frame)
{
    if (FWSkin::CSkinSb *bar = frame->StatusBar()) {
        bar->LayoutParts();
        const RECT r = bar->Rect();
        frame->Invalidate(&r);
    }
}

// Tooltips of elements and status parts alike.
int SetTip(FWSkin::CSkinBase *element, const wchar_t *text)
{
    return element && element->SetToolTip(text) ? 1 : 0;
}

int SetTipNarrow(FWSkin::CSkinBase *element, const char *text)
{
    // A null text is passed on as null without going through CWideString, so the narrow and wide
    // forms hand the element the same value.
    if (!text)
        return SetTip(element, nullptr);
    CWideString wide(text);
    return SetTip(element, wide.Get());
}

int GetTip(FWSkin::CSkinBase *element, wchar_t *buffer, int size)
{
    return element && buffer && size > 0 ? element->GetToolTip(buffer, size) : 0;
}

int GetTipNarrow(FWSkin::CSkinBase *element, char *buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // GetTip answers a null buffer with 0, so the length cannot be asked for as NarrowGet does,
    // and a fixed array is used instead. It starts zeroed: with no element the caller gets an
    // empty text and 0.
    wchar_t text[1024] = {};
    GetTip(element, text, int(sizeof text / sizeof text[0]));
    return ToNarrowBuffer(text, buffer, size);
}

} // namespace

// ---- Attaching --------------------------------------------------------------------------

int SetWindowSkin(HWND hwnd, const wchar_t *path)
{
    // A null path removes the skin, any other path loads or replaces it. The frame is created here
    // for the window's first skin and deleted here too, because CSkinFrame::Release only counts
    // and frees nothing.
    if (!hwnd || !IsWindow(hwnd))
        return 0;
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    if (!path) {
        if (!frame)
            return 0;
        // Detaching comes first, with a redraw, so the window gets its plain frame back. The
        // destructor detaches as well, but without redrawing, and by then finds no window left.
        frame->Attach(nullptr, true);
        delete frame;
        return 1;
    }
    // A frame already on the window is reused, so its options carry over to the new skin, except
    // the shadow bit, which LoadSkin sets anew from the file.
    const bool fresh = frame == nullptr;
    if (fresh)
        frame = new (std::nothrow) CSkinFrame;
    if (!frame)
        return 0;
    if (!frame->LoadSkin(path)) {
        // Nothing of the old skin may stay: the window goes back to its own frame, unclipped.
        frame->Attach(nullptr, !fresh);
        delete frame;
        return 0;
    }
    // Attach lets go of the window it holds even when it is the same one. That drops the old
    // skin's elements and region before the new ones are built.
    frame->Attach(hwnd, true);
    return 1;
}

int SetWindowSkin(HWND hwnd, const unsigned short *path)
{
    return SetWindowSkin(hwnd, W(path));
}

int SetWindowSkin(HWND hwnd, const char *path)
{
    if (!path)
        return SetWindowSkin(hwnd, static_cast<const wchar_t *>(nullptr));
    CWideString wide(path);
    // A null from the conversion has to stop here: passed on, it would be read as a request to
    // remove the skin.
    return wide.Get() ? SetWindowSkin(hwnd, wide.Get()) : 0;
}

int SetSkinOptions(HWND hwnd, DWORD options)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    if (!frame)
        return 0;
    // The whole mask is replaced, so a caller that wants to change one bit has to start from
    // GetSkinOptions.
    frame->SetOptions(options);
    return 1;
}

DWORD GetSkinOptions(HWND hwnd)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    // 0 stands both for a window without a frame and for a frame with no option set.
    return frame ? frame->m_options : 0;
}

int GetSkinRect(HWND hwnd, UINT id, RECT *rect)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    // The cast brings negative ids back: the top left size handle, -20, arrives as 0xFFFFFFEC and
    // becomes -20 again.
    return frame && frame->GetElementRect(int(id), rect) ? 1 : 0;
}

int SetSkinRect(HWND hwnd, UINT id, const RECT *rect, BOOL redraw)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    // With redraw FALSE the new rectangle is stored but nothing is repainted, which lets a caller
    // move several elements and redraw once.
    return frame && rect && frame->SetElementRect(int(id), *rect, redraw != FALSE) ? 1 : 0;
}

// ---- Elements ---------------------------------------------------------------------------

int AddSkinChild(HWND hwnd, const char *section, UINT id, const wchar_t *text)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    // Fails when the skin has no such section or when the section's name ends up matching no
    // element kind; see CreateElement.
    if (!frame || !frame->AddElement(section, int(id), true, text))
        return 0;
    frame->Invalidate(nullptr);
    return 1;
}

int AddSkinChild(HWND hwnd, const char *section, UINT id, const unsigned short *text)
{
    return AddSkinChild(hwnd, section, id, W(text));
}

int AddSkinChild(HWND hwnd, const char *section, UINT id, const char *text)
{
    CWideString wide(text);
    return AddSkinChild(hwnd, section, id, wide.Get());
}

int ShowSkinChild(HWND hwnd, UINT id, BOOL show)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    return frame && frame->ShowElement(int(id), show != FALSE) ? 1 : 0;
}

int IsSkinChildVisible(HWND hwnd, UINT id)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    FWSkin::CSkinBase *e = frame ? frame->FindElement(int(id)) : nullptr;
    // Tells only about the element's own hidden flag, not whether the window itself is on screen.
    return e && !e->TestState(FWSkin::STATE_HIDDEN) ? 1 : 0;
}

int EnableSkinButton(HWND hwnd, UINT id, BOOL enable)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    return frame && frame->EnableButton(int(id), enable != FALSE) ? 1 : 0;
}

int IsSkinButtonEnabled(HWND hwnd, UINT id)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    return frame && frame->IsButtonEnabled(int(id)) ? 1 : 0;
}

int SetSkinChildText(HWND hwnd, UINT id, const wchar_t *text)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    return frame && frame->SetElementText(int(id), text) ? 1 : 0;
}

int SetSkinChildText(HWND hwnd, UINT id, const unsigned short *text)
{
    return SetSkinChildText(hwnd, id, W(text));
}

int SetSkinChildText(HWND hwnd, UINT id, const char *text)
{
    CWideString wide(text);
    return SetSkinChildText(hwnd, id, wide.Get());
}

int GetSkinChildText(HWND hwnd, UINT id, wchar_t *buffer, int size)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    // A null buffer goes through whatever the size, because that is how NarrowGet asks for the
    // length. Only a real buffer with no room is turned away.
    if (!frame || (buffer && size <= 0))
        return 0;
    return frame->GetElementText(int(id), buffer, size);
}

int GetSkinChildText(HWND hwnd, UINT id, unsigned short *buffer, int size)
{
    return GetSkinChildText(hwnd, id, reinterpret_cast<wchar_t *>(buffer), size);
}

int GetSkinChildText(HWND hwnd, UINT id, char *buffer, int size)
{
    return NarrowGet([&](wchar_t *b, int s) { return GetSkinChildText(hwnd, id, b, s); }, buffer, size);
}

HBITMAP GetSkinChildBitmap(HWND hwnd, UINT id, DWORD)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    // The bitmap is made for the caller, who has to free it with DeleteObject.
    return frame ? frame->RenderElement(int(id)) : nullptr;
}

int SetSkinChildToolTip(HWND hwnd, UINT id, const wchar_t *text)
{
    return SetTip(ChildOf(hwnd, id), text);
}

int SetSkinChildToolTip(HWND hwnd, UINT id, const unsigned short *text)
{
    return SetTip(ChildOf(hwnd, id), W(text));
}

int SetSkinChildToolTip(HWND hwnd, UINT id, const char *text)
{
    return SetTipNarrow(ChildOf(hwnd, id), text);
}

int GetSkinChildToolTip(HWND hwnd, UINT id, wchar_t *buffer, int size)
{
    return GetTip(ChildOf(hwnd, id), buffer, size);
}

int GetSkinChildToolTip(HWND hwnd, UINT id, unsigned short *buffer, int size)
{
    return GetTip(ChildOf(hwnd, id), reinterpret_cast<wchar_t *>(buffer), size);
}

int GetSkinChildToolTip(HWND hwnd, UINT id, char *buffer, int size)
{
    return GetTipNarrow(ChildOf(hwnd, id), buffer, size);
}

// ---- Status bar -------------------------------------------------------------------------


int AddSkinSbPart(HWND hwnd, UINT id, int width, const wchar_t *text, const char *textSection,
                  const char *imageSection)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    FWSkin::CSkinSb *bar = frame ? frame->StatusBar() : nullptr;
    // Failure is -1 here, not 0, because 0 is a valid position.
    if (!bar)
        return -1;
    const int index = bar->AddPart(frame->Profile(), int(id), width, text, textSection, imageSection);
    RepaintBar(frame);
    return index;
}

int AddSkinSbPart(HWND hwnd, UINT id, int width, const unsigned short *text, const char *textSection,
                  const char *imageSection)
{
    return AddSkinSbPart(hwnd, id, width, W(text), textSection, imageSection);
}

int AddSkinSbPart(HWND hwnd, UINT id, int width, const char *text, const char *textSection,
                  const char *imageSection)
{
    CWideString wide(text);
    return AddSkinSbPart(hwnd, id, width, wide.Get(), textSection, imageSection);
}

int GetSkinSbPartIndex(HWND hwnd, UINT id)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    FWSkin::CSkinSb *bar = frame ? frame->StatusBar() : nullptr;
    return bar ? bar->FindPart(int(id)) : -1;
}

int RemoveSkinSbPart(HWND hwnd, UINT index)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    FWSkin::CSkinSb *bar = frame ? frame->StatusBar() : nullptr;
    // Once a bar is found the frame is known to exist, so RepaintBar can take it unchecked.
    if (!bar || !bar->RemovePart(int(index)))
        return 0;
    RepaintBar(frame);
    return 1;
}

int GetSkinSbPartCount(HWND hwnd)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    FWSkin::CSkinSb *bar = frame ? frame->StatusBar() : nullptr;
    return bar ? bar->PartCount() : 0;
}

int SetSkinSbPartText(HWND hwnd, UINT index, const wchar_t *text)
{
    CSkinFrame *frame = nullptr;
    FWSkin::CSkinSbPart *part = PartOf(hwnd, index, &frame);
    if (!part)
        return 0;
    part->SetText(text);
    RepaintBar(frame);
    return 1;
}

int SetSkinSbPartText(HWND hwnd, UINT index, const unsigned short *text)
{
    return SetSkinSbPartText(hwnd, index, W(text));
}

int SetSkinSbPartText(HWND hwnd, UINT index, const char *text)
{
    CWideString wide(text);
    return SetSkinSbPartText(hwnd, index, wide.Get());
}

int GetSkinSbPartText(HWND hwnd, UINT index, wchar_t *buffer, int size)
{
    FWSkin::CSkinSbPart *part = PartOf(hwnd, index);
    if (!part)
        return 0;
    const std::wstring &text = part->m_text->m_text;
    if (!buffer)
        return int(text.size());
    if (size <= 0)
        return 0;
    // The wide form cuts a long text to fit: ten characters into a size of 8 copies 7, adds the
    // terminator and returns 7. The narrow form differs, giving 0 and an empty text when the
    // converted text does not fit.
    const int n = std::min(int(text.size()), size - 1);
    wmemcpy(buffer, text.c_str(), size_t(n));
    buffer[n] = L'\0';
    return n;
}

int GetSkinSbPartText(HWND hwnd, UINT index, unsigned short *buffer, int size)
{
    return GetSkinSbPartText(hwnd, index, reinterpret_cast<wchar_t *>(buffer), size);
}

int GetSkinSbPartText(HWND hwnd, UINT index, char *buffer, int size)
{
    return NarrowGet([&](wchar_t *b, int s) { return GetSkinSbPartText(hwnd, index, b, s); }, buffer, size);
}

int SetSkinSbPartImage(HWND hwnd, UINT index, const char *section)
{
    CSkinFrame *frame = nullptr;
    FWSkin::CSkinSbPart *part = PartOf(hwnd, index, &frame);
    if (!part)
        return 0;
    // The frame keeps the skin's profile after loading, so a section can still be looked up by
    // name here.
    part->SetImage(frame->Profile(), section);
    RepaintBar(frame);
    return 1;
}

int GetSkinSbPartImage(HWND hwnd, UINT index, char *buffer, int size)
{
    FWSkin::CSkinSbPart *part = PartOf(hwnd, index);
    if (!part)
        return 0;
    // Section names are stored as narrow text, so this getter copies bytes directly and needs no
    // wide form. It follows the same rules as the part text: null asks for the length, a short
    // buffer gets a cut copy.
    const std::string &name = part->m_iconSection;
    if (!buffer)
        return int(name.size());
    if (size <= 0)
        return 0;
    const int n = std::min(int(name.size()), size - 1);
    std::memcpy(buffer, name.c_str(), size_t(n));
    buffer[n] = '\0';
    return n;
}

int SetSkinSbPartToolTip(HWND hwnd, UINT index, const wchar_t *text)
{
    return SetTip(PartOf(hwnd, index), text);
}

int SetSkinSbPartToolTip(HWND hwnd, UINT index, const unsigned short *text)
{
    return SetTip(PartOf(hwnd, index), W(text));
}

int SetSkinSbPartToolTip(HWND hwnd, UINT index, const char *text)
{
    return SetTipNarrow(PartOf(hwnd, index), text);
}

int GetSkinSbPartToolTip(HWND hwnd, UINT index, wchar_t *buffer, int size)
{
    return GetTip(PartOf(hwnd, index), buffer, size);
}

int GetSkinSbPartToolTip(HWND hwnd, UINT index, unsigned short *buffer, int size)
{
    return GetTip(PartOf(hwnd, index), reinterpret_cast<wchar_t *>(buffer), size);
}

int GetSkinSbPartToolTip(HWND hwnd, UINT index, char *buffer, int size)
{
    return GetTipNarrow(PartOf(hwnd, index), buffer, size);
}

// ---- Shadow -----------------------------------------------------------------------------

int SetSkinShadowParameters(HWND hwnd, int darkness, int sharpness, int size, int xOffset, int yOffset,
                            DWORD colour)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    if (!frame)
        return 0;
    frame->SetShadowParameters(darkness, sharpness, size, xOffset, yOffset, colour);
    return 1;
}

int GetSkinShadowParameters(HWND hwnd, int *darkness, int *sharpness, int *size, int *xOffset, int *yOffset,
                            DWORD *colour)
{
    CSkinFrame *frame = CSkinFrame::FromWindow(hwnd);
    if (!frame)
        return 0;
    // A local receives the colour so that the caller may pass null for it; the other pointers are
    // handed to the frame as they are.
    COLORREF c = 0;
    frame->GetShadowParameters(darkness, sharpness, size, xOffset, yOffset, &c);
    if (colour)
        *colour = c;
    return 1;
}
