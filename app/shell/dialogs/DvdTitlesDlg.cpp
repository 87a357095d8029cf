#include "app/shell/dialogs/DvdTitlesDlg.h"

#include <cstdio>

#include "app/shell/dialogs/HtmlAboutDlg.h"
#include "app/engine/dvd/DVDParser.h"
#include "app/engine/dvd/DvdTitlesPage.h"

namespace {

const wchar_t* const kExternalNames[] = {L"resizeWindow", L"centerWindow", L"OnTitleSelChange",
                                         L"OnChapterSelChange"};

constexpr int kMargin = 10;
constexpr int kListWidth = 330;
constexpr int kRowHeight = 18;
constexpr int kChoiceWidth = 210;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 24;

HWND MakeChild(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int cx, int cy, int id)
{
    HWND child = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
    SendMessageA(child, WM_SETFONT, SendMessageA(parent, WM_GETFONT, 0, 0), FALSE);
    return child;
}

void AddChoice(HWND combo, const std::string& text, long value)
{
    const LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(value));
}

std::string LanguageText(uint32_t code)
{
    const char* name = GetLanguageName(code);
    return name ? name : "Unknown";
}

// The chosen entry's value as the page's script hands it over: decimal text.
VARIANT ChoiceText(HWND combo)
{
    const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    const long value = at < 0 ? 0 : static_cast<long>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    VARIANT text;
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(std::to_wstring(value).c_str());
    return text;
}

}  // namespace

CDvdTitlesDlg::CDvdTitlesDlg(CCnvTask* task) : m_pTask(task)
{
    SetExternalNames(kExternalNames);
}

HRESULT CDvdTitlesDlg::CallExternal(int index, DISPPARAMS* params, VARIANT*)
{
    VARIANT none;
    VariantInit(&none);
    auto arg = [&](UINT i) -> const VARIANT& {
        const VARIANT* v = Arg(params, i);
        return v ? *v : none;
    };
    switch (index) {
    case 0:
        SizeToPage(static_cast<int>(ArgToLong(arg(0))));
        return S_OK;
    case 1:
        CenterWindow(GetWindow(m_hWnd, GW_OWNER));
        return S_OK;
    case 2:
        return OnTitleSelChange(arg(0), arg(1), arg(2));
    default:
        return OnChapterSelChange(arg(0));
    }
}

HRESULT CDvdTitlesDlg::OnTitleSelChange(const VARIANT& title, const VARIANT& audio, const VARIANT& subpicture)
{
    const long number = ArgToLong(title);
    const DvdDiscInfo disc = m_pTask->GetDvdInfo();
    const std::vector<DvdTitleInfo>& titles = disc.titles;
    // Only a title the disc has: a page without titles hands over 0, which names no record.
    if (number < 1 || static_cast<size_t>(number) > titles.size())
        return S_OK;
    m_pTask->SetDvdTitle(static_cast<int32_t>(number));
    m_pTask->SetDvdAudio(static_cast<int32_t>(ArgToLong(audio)));
    m_pTask->SetDvdSubpicture(static_cast<int32_t>(ArgToLong(subpicture)));

    const DvdTitleInfo& record = titles[static_cast<size_t>(number) - 1];
    const DVD_VideoAttributes& video = record.titleAttr.VideoAttributes;
    const DVD_AudioAttributes& sound = record.titleAttr.AudioAttributes[0];
    CnvMediaInfo info = m_pTask->GetMediaInfo();
    info.frameRate = video.ulFrameRate == 50 ? 25.0 : 29.97;
    info.width = static_cast<int32_t>(video.ulSourceResolutionX);
    info.height = static_cast<int32_t>(video.ulSourceResolutionY);
    info.sampleRate = sound.dwFrequency;
    info.channels = sound.bNumberOfChannels;
    info.bitsPerSample = sound.bQuantization;
    info.duration = record.duration;
    m_pTask->SetMediaInfo(info);
    return S_OK;
}

HRESULT CDvdTitlesDlg::OnChapterSelChange(const VARIANT& chapter)
{
    m_pTask->SetDvdChapter(static_cast<int32_t>(ArgToLong(chapter)));
    return S_OK;
}

LRESULT CDvdTitlesDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&)
{
    SetWindowTextA(m_hWnd, "DVD Titles");
    RemoveSizeBoxes(m_hWnd);
    if (m_pTask->GetDvdInfo().titles.size() <= kDvdTitlesWithoutScroll)
        SetHostFlags(GetHostFlags() | DOCHOSTUIFLAG_SCROLL_NO);
    else
        SetHostFlags(GetHostFlags() & ~static_cast<DWORD>(DOCHOSTUIFLAG_SCROLL_NO));
    m_strPage = m_pTask->GetDvdInfo().titlesPage;
    InitBrowser(IDC_HTML_BROWSER, L"about:blank");
    CenterWindow(GetWindow(m_hWnd, GW_OWNER));
    return TRUE;
}

void CDvdTitlesDlg::OnDocumentComplete()
{
    IHTMLDocument2* document = nullptr;
    IHTMLElement* body = nullptr;
    if (FAILED(GetDocument(&document)) || FAILED(document->get_body(&body)) || !body) {
        if (document)
            document->Release();
        return;
    }
    body->Release();
    SAFEARRAY* lines = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT* item = nullptr;
    if (lines && SUCCEEDED(SafeArrayAccessData(lines, reinterpret_cast<void**>(&item)))) {
        const int chars = MultiByteToWideChar(CP_ACP, 0, m_strPage.data(), static_cast<int>(m_strPage.size()), nullptr, 0);
        V_VT(item) = VT_BSTR;
        V_BSTR(item) = SysAllocStringLen(nullptr, static_cast<UINT>(chars));
        MultiByteToWideChar(CP_ACP, 0, m_strPage.data(), static_cast<int>(m_strPage.size()), V_BSTR(item), chars);
        SafeArrayUnaccessData(lines);
        document->write(lines);
        document->close();
    }
    if (lines)
        SafeArrayDestroy(lines);
    document->Release();
    SizeToPage(0);
}

bool CDvdTitlesDlg::OnBeforeNavigate(const std::wstring& url)
{
    if (!CDHtmlDialogBase::OnBeforeNavigate(url))
        return false;
    std::string narrow;
    for (wchar_t c : url)
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    OpenPageLink(m_hWnd, narrow);
    return true;
}

void CDvdTitlesDlg::CreateFallback()
{
    const std::vector<DvdPageTitle> titles = CDVDParser::PageTitles(m_pTask->GetDvdInfo().titles);
    const int listHeight = static_cast<int>(kDvdTitlesWithoutScroll) * kRowHeight + 4;
    int y = kMargin;
    MakeChild(m_hWnd, "Static", "Please select the title to convert:", 0, kMargin, y, kListWidth, 16, -1);
    y += 20;
    HWND list = MakeChild(m_hWnd, "ListBox", "", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP,
                          kMargin, y, kListWidth, listHeight, IDC_DVD_TITLES);
    SendMessageA(list, LB_SETITEMHEIGHT, 0, kRowHeight);
    for (size_t i = 0; i < titles.size(); ++i) {
        const DvdPageTitle& t = titles[i];
        const long long seconds = t.duration > 0 ? t.duration / 10000000 : 0;
        char row[128];
        std::snprintf(row, sizeof row, "Title %d    %02lld:%02lld:%02lld    %ux%u", static_cast<int>(i + 1),
                      seconds / 3600, seconds / 60 % 60, seconds % 60, t.width, t.height);
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
    }
    const int right = kMargin + kListWidth + kMargin;
    const char* labels[] = {"Audio:", "Subtitle:", "Chapter:"};
    const int ids[] = {IDC_DVD_AUDIO, IDC_DVD_SUBPICTURE, IDC_DVD_CHAPTER};
    for (int i = 0; i < 3; ++i) {
        const int top = y + i * 48;
        MakeChild(m_hWnd, "Static", labels[i], 0, right, top, kChoiceWidth, 16, -1);
        MakeChild(m_hWnd, "ComboBox", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, right, top + 18, kChoiceWidth, 200,
                  ids[i]);
    }
    const int width = right + kChoiceWidth + kMargin;
    const int buttons = y + listHeight + kMargin;
    MakeChild(m_hWnd, "Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, width / 2 - kButtonWidth - 4, buttons, kButtonWidth,
              kButtonHeight, IDOK);
    MakeChild(m_hWnd, "Button", "Cancel", WS_TABSTOP, width / 2 + 4, buttons, kButtonWidth, kButtonHeight, IDCANCEL);

    SetClientSize(width, buttons + kButtonHeight + kMargin);
    // As on the page: the first title is chosen, with its first streams and the whole title.
    if (!titles.empty())
        SendMessageA(list, LB_SETCURSEL, 0, 0);
    FillTitleChoices(titles.empty() ? -1 : 0);
}

void CDvdTitlesDlg::FillTitleChoices(int title)
{
    HWND audio = GetDlgItem(IDC_DVD_AUDIO);
    HWND subpicture = GetDlgItem(IDC_DVD_SUBPICTURE);
    HWND chapter = GetDlgItem(IDC_DVD_CHAPTER);
    for (HWND combo : {audio, subpicture, chapter})
        SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    const std::vector<DvdPageTitle> titles = CDVDParser::PageTitles(m_pTask->GetDvdInfo().titles);
    if (title < 0 || static_cast<size_t>(title) >= titles.size())
        return;
    const DvdPageTitle& t = titles[static_cast<size_t>(title)];
    if (t.audioLanguages.empty())
        AddChoice(audio, "None", 0);
    for (uint32_t code : t.audioLanguages)
        AddChoice(audio, LanguageText(code), static_cast<long>(code));
    AddChoice(subpicture, "None", 0);
    for (const DvdPageTitle::Subpicture& s : t.subpictures)
        if (s.type == 1 || s.language != 0)
            AddChoice(subpicture, LanguageText(s.language), static_cast<long>(s.language));
    AddChoice(chapter, t.numChapters ? "All" : "None", 0);
    for (uint32_t c = 1; c <= t.numChapters; ++c)
        AddChoice(chapter, std::to_string(c), static_cast<long>(c));
    for (HWND combo : {audio, subpicture, chapter})
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
}

LRESULT CDvdTitlesDlg::OnTitleListChange(WORD, WORD, HWND, BOOL&)
{
    FillTitleChoices(static_cast<int>(SendDlgItemMessageA(m_hWnd, IDC_DVD_TITLES, LB_GETCURSEL, 0, 0)));
    return 0;
}

void CDvdTitlesDlg::SubmitNativeChoice()
{
    IDispatch* external = GetExternalDispatch();
    const int title = static_cast<int>(SendDlgItemMessageA(m_hWnd, IDC_DVD_TITLES, LB_GETCURSEL, 0, 0));
    // Arguments go in last first, as a script engine passes them.
    VARIANT args[3];
    args[2] = {};
    V_VT(&args[2]) = VT_BSTR;
    V_BSTR(&args[2]) = SysAllocString(std::to_wstring(title < 0 ? 0 : title + 1).c_str());
    args[1] = ChoiceText(GetDlgItem(IDC_DVD_AUDIO));
    args[0] = ChoiceText(GetDlgItem(IDC_DVD_SUBPICTURE));
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"OnTitleSelChange"), const_cast<LPOLESTR>(L"OnChapterSelChange")};
    DISPID ids[2] = {};
    external->GetIDsOfNames(IID_NULL, &names[0], 1, LOCALE_USER_DEFAULT, &ids[0]);
    external->GetIDsOfNames(IID_NULL, &names[1], 1, LOCALE_USER_DEFAULT, &ids[1]);
    DISPPARAMS titleCall = {args, nullptr, 3, 0};
    external->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &titleCall, nullptr, nullptr, nullptr);
    VARIANT chapter = ChoiceText(GetDlgItem(IDC_DVD_CHAPTER));
    DISPPARAMS chapterCall = {&chapter, nullptr, 1, 0};
    external->Invoke(ids[1], IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &chapterCall, nullptr, nullptr, nullptr);
    for (VARIANT& v : args)
        VariantClear(&v);
    VariantClear(&chapter);
}

LRESULT CDvdTitlesDlg::OnOK(WORD, WORD, HWND, BOOL&)
{
    if (IsFallback())
        SubmitNativeChoice();
    EndDialog(IDOK);
    return 0;
}

LRESULT CDvdTitlesDlg::OnCancel(WORD, WORD, HWND, BOOL&)
{
    EndDialog(IDCANCEL);
    return 0;
}
