/*
 * Runs the about box in one of two forms. In the hosted page, OnDocumentComplete writes the
 * version into the page and fits the dialog to it, while script calls arrive in CallExternal.
 * CreateFallback instead builds the same content from child windows, taking notice and link from
 * the same HTML resource. A link click in either form ends in OpenPageLink, through
 * OnBeforeNavigate or OnLink, and an address that fails its check there is dropped silently.
 */
#include "app/shell/dialogs/HtmlAboutDlg.h"

#include <ocidl.h>
#include <olectl.h>

#include "app/services/ProgramInfo.h"
#include "app/shell/ShellLinks.h"
#include "app/shell/ShellServices.h"
#include "app/shell/dialogs/AboutText.h"

namespace {

// CallExternal receives a position in this table, so the order here must match its branches: 0
// resizes, anything else centres.
const wchar_t* const kExternalNames[] = {L"resizeWindow", L"centerWindow"};

// The page's look.
const COLORREF kPageBackground = RGB(0xE3, 0xE5, 0xE8);
const COLORREF kPageText = RGB(0x45, 0x45, 0x45);
const COLORREF kLinkColor = RGB(0x00, 0x88, 0xFF);
constexpr int kBannerWidth = 400;
constexpr int kBannerHeight = 100;
constexpr int kMargin = 12;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 22;

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// The banner GIF drawn into a bitmap of its own size; null when it cannot be read.
HBITMAP LoadBanner()
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(IDR_GIF_BANNER), "GIF");
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    const DWORD size = found ? SizeofResource(instance, found) : 0;
    if (!loaded || !size)
        return nullptr;
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy)
        return nullptr;
    memcpy(GlobalLock(copy), LockResource(loaded), size);
    GlobalUnlock(copy);
    IStream* stream = nullptr;
    // TRUE hands the memory to the stream, whose final Release frees it; only when no stream is
    // made must it be freed here.
    if (FAILED(CreateStreamOnHGlobal(copy, TRUE, &stream))) {
        GlobalFree(copy);
        return nullptr;
    }
    IPicture* picture = nullptr;
    HRESULT hr = OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture, reinterpret_cast<void**>(&picture));
    stream->Release();
    if (FAILED(hr) || !picture)
        return nullptr;
    OLE_XSIZE_HIMETRIC cx = 0;
    OLE_YSIZE_HIMETRIC cy = 0;
    picture->get_Width(&cx);
    picture->get_Height(&cy);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kBannerWidth, kBannerHeight);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The source rectangle is in HIMETRIC units with y growing upwards, so drawing starts at the
    // top edge, cy, with a height of -cy; otherwise the banner would be upside down. The picture
    // is stretched to 400 by 100.
    picture->Render(dc, 0, 0, kBannerWidth, kBannerHeight, 0, cy, cx, -cy, nullptr);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    picture->Release();
    return bitmap;
}

}  // namespace

void RemoveSizeBoxes(HWND hWnd)
{
    const LONG_PTR style = GetWindowLongPtrA(hWnd, GWL_STYLE);
    SetWindowLongPtrA(hWnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
}

void OpenPageLink(HWND owner, const std::string& url)
{
    if (IsWebAddress(url.c_str()))
        GetShellServices().ShellOpen(owner, nullptr, url.c_str());
}

std::string LoadHtmlResource(UINT id)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(23));
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    if (!loaded)
        return std::string();
    // Resource data has no closing zero, so the length comes from SizeofResource.
    return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(instance, found));
}

CHtmlAboutDlg::CHtmlAboutDlg()
{
    SetExternalNames(kExternalNames);
}

CHtmlAboutDlg::~CHtmlAboutDlg()
{
    // The static control does not take over the bitmap it is sent, so it is deleted here. Both
    // handles stay null unless CreateFallback ran.
    if (m_hBannerBitmap)
        DeleteObject(m_hBannerBitmap);
    if (m_hBackground)
        DeleteObject(m_hBackground);
}

HRESULT CHtmlAboutDlg::CallExternal(int index, DISPPARAMS* params, VARIANT*)
{
    if (index == 0) {
        // A call without a width counts as 0, the value OnDocumentComplete passes too.
        const VARIANT* width = Arg(params, 0);
        SizeToPage(width ? static_cast<int>(ArgToLong(*width)) : 0);
    } else {
        CenterWindow(GetWindow(m_hWnd, GW_OWNER));
    }
    return S_OK;
}

LRESULT CHtmlAboutDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    SetWindowTextA(m_hWnd, "About");
    RemoveSizeBoxes(m_hWnd);
    InitBrowser(IDC_HTML_BROWSER, ResourceUrl(IDR_HTML_ABOUT).c_str());
    CenterWindow(GetWindow(m_hWnd, GW_OWNER));
    return TRUE;
}

void CHtmlAboutDlg::OnDocumentComplete()
{
    IHTMLElement* element = nullptr;
    if (FAILED(GetElement(L"version_info", &element)))
        return;
    DWORD high = 0, low = 0;
    GetProgramVersion(high, low);
    const std::string text = FormatAboutVersion(high, low);
    BSTR html = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
    // Each byte is widened through unsigned char: 0xA9 becomes U+00A9, where a signed char would
    // give 0xFFA9.
    for (size_t i = 0; i < text.size(); ++i)
        html[i] = static_cast<unsigned char>(text[i]);
    element->put_innerHTML(html);
    SysFreeString(html);
    element->Release();
    SizeToPage(0);
}

// When the base class returns false, so does this, and nothing is opened. Any other address gives
// true, even one that OpenPageLink ignores.
bool CHtmlAboutDlg::OnBeforeNavigate(const std::wstring& url)
{
    if (!CDHtmlDialogBase::OnBeforeNavigate(url))
        return false;
    OpenPageLink(m_hWnd, Narrow(url));
    return true;
}

void CHtmlAboutDlg::CreateFallback()
{
    // OnCtlColor takes this brush as the sign that the native form is in use, so it is made before
    // the child windows that ask for their colours.
    m_hBackground = CreateSolidBrush(kPageBackground);
    const std::string page = LoadHtmlResource(IDR_HTML_ABOUT);
    DWORD high = 0, low = 0;
    GetProgramVersion(high, low);
    std::string notice = ElementInnerHtml(page, "legal_notice");
    // The six-character entity becomes one byte; the loop ends because the replacement holds no
    // new match.
    for (size_t at; (at = notice.find("&copy;")) != std::string::npos;)
        notice.replace(at, 6, "\xA9");
    const std::string url = ElementAttribute(page, "site_link", "href");
    const std::string html = FormatAboutVersion(high, low) + "<br><br>" + notice + "<br><br><a msg=\"" + url + "\">" +
                             ElementInnerHtml(page, "site_link") + "</a>";

    m_hBannerBitmap = LoadBanner();
    m_hBanner = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_BITMAP, 0, 0, kBannerWidth, kBannerHeight,
                                m_hWnd, nullptr, GetModuleHandleA(nullptr), nullptr);
    SendMessageA(m_hBanner, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_hBannerBitmap));

    // The height of 10 is only provisional; Measure gives the real one for a width of 376 once the
    // text is set.
    RECT textRect = {kMargin, kBannerHeight + kMargin, kBannerWidth - kMargin, kBannerHeight + kMargin + 10};
    m_text.Create(m_hWnd, textRect, 0xFFFF);
    m_text.SetBkColor(kPageBackground);
    m_text.SetDefaultTextColor(kPageText);
    m_text.SetLinkColor(kLinkColor);
    m_text.SetLinkMessage(WM_ABOUT_LINK);
    m_text.SetText(html.c_str());
    const SIZE need = m_text.Measure(kBannerWidth - 2 * kMargin);
    MoveWindow(m_text.GetHwnd(), kMargin, kBannerHeight + kMargin, kBannerWidth - 2 * kMargin, need.cy, FALSE);

    // Everything below the text follows its measured height: with need.cy at 60 the button starts
    // at 100 + 12 + 60 + 12 = 184 and the client area is 184 + 22 + 12 = 218 high.
    const int buttonTop = kBannerHeight + kMargin + need.cy + kMargin;
    HWND ok = CreateWindowExA(0, "Button", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                              kBannerWidth - kMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight, m_hWnd,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), GetModuleHandleA(nullptr), nullptr);
    SendMessageA(ok, WM_SETFONT, SendMessageA(m_hWnd, WM_GETFONT, 0, 0), FALSE);

    SetClientSize(kBannerWidth, buttonTop + kButtonHeight + kMargin);
    SetFocus(ok);
}

LRESULT CHtmlAboutDlg::OnLink(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    if (lParam)
        OpenPageLink(m_hWnd, reinterpret_cast<const char*>(lParam));
    return 0;
}

LRESULT CHtmlAboutDlg::OnCtlColor(UINT, WPARAM wParam, LPARAM, BOOL& bHandled)
{
    // Without the brush, clearing bHandled passes the message on to the rest of the message map.
    if (!m_hBackground) {
        bHandled = FALSE;
        return 0;
    }
    SetBkColor(reinterpret_cast<HDC>(wParam), kPageBackground);
    return reinterpret_cast<LRESULT>(m_hBackground);
}

LRESULT CHtmlAboutDlg::OnClose(WORD, WORD id, HWND, BOOL&)
{
    EndDialog(id);
    return 0;
}
