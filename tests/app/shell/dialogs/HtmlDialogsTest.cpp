// The HTML dialogs: the browser hosted in them, their `external` methods called as a page's
// script calls them, BeforeNavigate2 as the browser raises it, and (no HTML engine here) the
// native about box and titles page under Xvfb.
#include "tests/app/shell/dialogs/DialogTestKit.h"

#include <exdispid.h>

#include "app/shell/dialogs/DvdTitlesDlg.h"
#include "app/shell/dialogs/HtmlAboutDlg.h"

namespace {

// Calls a method of `external` by name with text arguments in call order, as script does.
HRESULT CallExternal(IDispatch* external, const wchar_t* name, std::initializer_list<const wchar_t*> texts)
{
    // GetIDsOfNames takes non-const strings, hence the cast. An unknown name returns its error
    // here, before any argument is allocated.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr))
        return hr;
    std::vector<VARIANT> args(texts.size());
    // DISPPARAMS holds arguments last first, so the array is filled from its end. For "2", "1033",
    // "0" the first text goes to args[2] and the last to args[0].
    size_t i = texts.size();
    for (const wchar_t* text : texts) {
        VARIANT& v = args[--i];
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocString(text);
    }
    DISPPARAMS params = {args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    VARIANT result;
    VariantInit(&result);
    hr = external->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    // The caller owns the argument strings whether or not Invoke succeeded, so they are freed
    // before the result code is returned.
    for (VARIANT& v : args)
        VariantClear(&v);
    VariantClear(&result);
    return hr;
}

// Raises BeforeNavigate2 on the sink as the browser does; the cancel flag the dialog set.
bool NavigationCancelled(IDispatch* sink, IDispatch* browser, const wchar_t* url)
{
    VARIANT address, empty, cancelFlag;
    V_VT(&address) = VT_BSTR;
    V_BSTR(&address) = SysAllocString(url);
    VariantInit(&empty);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT args[7];
    for (VARIANT& v : args)
        VariantInit(&v);
    // The event's seven arguments are also stored in reverse: the browser object is at 6, the
    // address at 5, the flags, frame name, post data and headers at 4 down to 1, and the cancel
    // flag at 0.
    V_VT(&args[6]) = VT_DISPATCH;
    // The browser pointer is borrowed without AddRef, so this array must not be cleared with
    // VariantClear, which would release it once too often.
    V_DISPATCH(&args[6]) = browser;
    V_VT(&args[5]) = VT_VARIANT | VT_BYREF;
    V_VARIANTREF(&args[5]) = &address;
    for (int i = 1; i <= 4; ++i) {
        V_VT(&args[i]) = VT_VARIANT | VT_BYREF;
        V_VARIANTREF(&args[i]) = &empty;
    }
    V_VT(&cancelFlag) = VT_BOOL | VT_BYREF;
    V_BOOLREF(&cancelFlag) = &cancel;
    // Copying the variant copies the pointer inside it, so what the sink writes still lands in the
    // local cancel variable.
    args[0] = cancelFlag;
    DISPPARAMS params = {args, nullptr, 7, 0};
    sink->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                 nullptr);
    // Only the address owns memory; the other variants are empty, borrowed or point to locals.
    VariantClear(&address);
    // VARIANT_TRUE is -1, not 1, so the flag is compared with the constant. It started as
    // VARIANT_FALSE, so a sink that leaves it alone counts as letting the navigation through.
    return cancel == VARIANT_TRUE;
}

// A disc description with `count` titles; title 2 (record 1) is a PAL title in English with
// a French sub-picture and 3 chapters.
void DescribeDisc(CCnvTask& task, size_t count)
{
    // The task's description is copied, changed and set back as a whole; changes to the local copy
    // alone would not reach the task.
    DvdDiscInfo disc = task.GetDvdInfo();
    disc.titles.assign(count, MakeEmptyTitleInfo());
    for (size_t i = 0; i < count; ++i) {
        DvdTitleInfo& t = disc.titles[i];
        t.titleAttr.VideoAttributes.ulFrameRate = 60;
        t.titleAttr.VideoAttributes.ulSourceResolutionX = 720;
        t.titleAttr.VideoAttributes.ulSourceResolutionY = 480;
        t.titleAttr.ulNumberOfAudioStreams = 1;
        t.titleAttr.AudioAttributes[0].Language = 0x0409;
        t.titleAttr.AudioAttributes[0].dwFrequency = 48000;
        t.titleAttr.AudioAttributes[0].bNumberOfChannels = 2;
        t.titleAttr.AudioAttributes[0].bQuantization = 16;
        // Durations are in units of 100 nanoseconds: record 0 gets 60 seconds, which is 600000000,
        // and each later record one second more, so the titles can be told apart.
        t.duration = static_cast<REFERENCE_TIME>(60 + i) * 10000000;
        t.numChapters = 1;
    }
    // The second title differs from its neighbours in nearly every value the dialog copies, so
    // data taken from the wrong record shows up in the tests. Its duration, 1234567890, is about
    // 123.46 seconds.
    if (count >= 2) {
        DvdTitleInfo& second = disc.titles[1];
        second.titleAttr.VideoAttributes.ulFrameRate = 50;
        second.titleAttr.VideoAttributes.ulSourceResolutionY = 576;
        second.titleAttr.ulNumberOfAudioStreams = 2;
        // 0x040C is the language identifier 1036, French (France); 0x0409, used for the first
        // stream, is 1033, the number the tests pass as text.
        second.titleAttr.AudioAttributes[1].Language = 0x040C;
        second.titleAttr.AudioAttributes[0].dwFrequency = 44100;
        second.titleAttr.AudioAttributes[0].bNumberOfChannels = 6;
        second.titleAttr.ulNumberOfSubpictureStreams = 1;
        second.titleAttr.SubpictureAttributes[0].Type = DVD_SPType_Language;
        second.titleAttr.SubpictureAttributes[0].Language = 0x040C;
        second.duration = 1234567890;
        second.numChapters = 3;
    }
    task.SetDvdInfo(disc);
}

class HtmlDialogs : public kvtest::DialogTest {};

TEST_F(HtmlDialogs, TheBrowserIsHostedAndTheEngineDecidesTheFallback)
{
    CHtmlAboutDlg dlg;
    ASSERT_NE(nullptr, dlg.Create(nullptr));
    // Wine creates the control, in place in the host window, but has no engine for a document.
    EXPECT_NE(nullptr, dlg.GetBrowser());
    char cls[64] = {};
    GetClassNameA(GetDlgItem(dlg, IDC_HTML_BROWSER), cls, sizeof cls);
    EXPECT_STREQ(kAxHostClassName, cls);
    // The fallback must be the exact opposite of having an engine, so this check holds on either
    // kind of system.
    EXPECT_EQ(!CDHtmlDialogBase::HasHtmlEngine(), dlg.IsFallback());
    const LONG_PTR style = GetWindowLongPtrA(dlg, GWL_STYLE);
    EXPECT_EQ(0, style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_NE(0, style & WS_SYSMENU);
    char caption[64] = {};
    GetWindowTextA(dlg, caption, sizeof caption);
    EXPECT_STREQ("About", caption);
}

TEST_F(HtmlDialogs, TheExternalMethodMapsAnswerByNameInTheirOrder)
{
    CHtmlAboutDlg about;
    ASSERT_NE(nullptr, about.Create(nullptr));
    CCnvTask task;
    CDvdTitlesDlg titles(&task);
    ASSERT_NE(nullptr, titles.Create(nullptr));
    // An id of -1 marks a name the object must refuse. The titles dialog keeps the two ids it
    // shares with the about box and goes on with 3 and 4, which the about box must not know.
    struct Case {
        IDispatch* external;
        const wchar_t* name;
        DISPID id;
    } cases[] = {
        {about.GetExternalDispatch(), L"resizeWindow", 1},       {about.GetExternalDispatch(), L"centerWindow", 2},
        {about.GetExternalDispatch(), L"OnTitleSelChange", -1},  {titles.GetExternalDispatch(), L"resizeWindow", 1},
        {titles.GetExternalDispatch(), L"centerWindow", 2},      {titles.GetExternalDispatch(), L"OnTitleSelChange", 3},
        {titles.GetExternalDispatch(), L"OnChapterSelChange", 4}, {titles.GetExternalDispatch(), L"navigate", -1},
    };
    for (const Case& c : cases) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
        // It starts at 0, which no case expects, so a lookup that succeeds without storing an id
        // is noticed.
        DISPID id = 0;
        const HRESULT hr = c.external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (c.id < 0) {
            EXPECT_EQ(DISP_E_UNKNOWNNAME, hr);
        } else {
            EXPECT_EQ(S_OK, hr);
            EXPECT_EQ(c.id, id);
        }
    }
    // resizeWindow sizes the client area to the width given.
    ASSERT_EQ(S_OK, CallExternal(about.GetExternalDispatch(), L"resizeWindow", {L"333"}));
    RECT rc;
    // A client rectangle starts at 0, 0, so its right edge is its width.
    GetClientRect(about, &rc);
    EXPECT_EQ(333, rc.right);
}

TEST_F(HtmlDialogs, TheTitleChoiceIsStoredAndTheRecordsPictureAndSoundCopied)
{
    CCnvTask task;
    DescribeDisc(task, 3);
    CnvMediaInfo flags = task.GetMediaInfo();
    // The two flags get different values, so an overwrite with all ones or all zeros changes at
    // least one of them.
    flags.hasVideo = 1;
    flags.hasAudio = 0;
    task.SetMediaInfo(flags);
    CDvdTitlesDlg dlg(&task);
    ASSERT_NE(nullptr, dlg.Create(nullptr));
    IDispatch* external = dlg.GetExternalDispatch();

    // Title numbers count from 1, so "2" selects record 1 of the description. The other two texts
    // are the audio and sub-picture languages, with 0 for no sub-picture.
    ASSERT_EQ(S_OK, CallExternal(external, L"OnTitleSelChange", {L"2", L"1033", L"0"}));
    EXPECT_EQ(2, task.GetDvdTitle());
    EXPECT_EQ(1033, task.GetDvdAudio());
    EXPECT_EQ(0, task.GetDvdSubpicture());
    // The record's rate field is 50, which becomes 25 pictures a second.
    EXPECT_DOUBLE_EQ(25.0, task.GetMediaInfo().frameRate);
    EXPECT_EQ(720, task.GetMediaInfo().width);
    EXPECT_EQ(576, task.GetMediaInfo().height);
    EXPECT_EQ(44100u, task.GetMediaInfo().sampleRate);
    EXPECT_EQ(6u, task.GetMediaInfo().channels);
    EXPECT_EQ(16u, task.GetMediaInfo().bitsPerSample);
    EXPECT_EQ(1234567890, task.GetMediaInfo().duration);
    EXPECT_EQ(1, task.GetMediaInfo().hasVideo) << "the source flags are not the dialog's";
    EXPECT_EQ(0, task.GetMediaInfo().hasAudio);

    // Frame rates: 50 is PAL's 25 pictures a second; anything else, 0 included, NTSC's.
    for (ULONG field : {50UL, 60UL, 0UL, 25UL}) {
        DvdDiscInfo disc = task.GetDvdInfo();
        disc.titles[0].titleAttr.VideoAttributes.ulFrameRate = field;
        // The description is replaced while the dialog exists, so the expected rate appears only
        // if the record is read from the task at the time of the call.
        task.SetDvdInfo(disc);
        ASSERT_EQ(S_OK, CallExternal(external, L"OnTitleSelChange", {L"1", L"1033", L"0"}));
        // A field of 25 gives 29.97 as well: only the value 50 selects the other rate.
        EXPECT_DOUBLE_EQ(field == 50 ? 25.0 : 29.97, task.GetMediaInfo().frameRate) << field;
    }

    // Chapters: "All" is 0, the whole title; text that is no number reads as 0.
    for (auto c : {std::make_pair(L"3", 3), std::make_pair(L"0", 0), std::make_pair(L"x7", 0)}) {
        ASSERT_EQ(S_OK, CallExternal(external, L"OnChapterSelChange", {c.first}));
        EXPECT_EQ(c.second, task.GetDvdChapter());
    }
}

TEST_F(HtmlDialogs, ATitleTheDiscDoesNotHaveIsNotTaken)
{
    for (size_t count : {size_t(0), size_t(3)}) {
        CCnvTask task;
        DescribeDisc(task, count);
        CnvMediaInfo info = task.GetMediaInfo();
        // The width 111 occurs in no title record, so it survives only if nothing was copied into
        // the media info.
        info.width = 111;
        task.SetMediaInfo(info);
        CDvdTitlesDlg dlg(&task);
        ASSERT_NE(nullptr, dlg.Create(nullptr));
        // A page without titles hands over 0; a forged one any number.
        for (const wchar_t* title : {L"0", L"4", L"-1", L"none"}) {
            // The call itself succeeds even when the title is refused; the refusal shows only in
            // the task staying unchanged. With three titles, 4 is the first number past the end,
            // and with no titles every number is out of range.
            ASSERT_EQ(S_OK, CallExternal(dlg.GetExternalDispatch(), L"OnTitleSelChange", {title, L"1033", L"0"}));
            EXPECT_EQ(0, task.GetDvdTitle()) << count << " titles, title " << title;
            EXPECT_EQ(0, task.GetDvdAudio());
            EXPECT_EQ(111, task.GetMediaInfo().width);
        }
    }
}

TEST_F(HtmlDialogs, ThePageScrollsFromNineTitlesOn)
{
    for (size_t count : {size_t(8), size_t(9)}) {
        CCnvTask task;
        DescribeDisc(task, count);
        CDvdTitlesDlg dlg(&task);
        ASSERT_NE(nullptr, dlg.Create(nullptr));
        // The flag suppresses scrolling, so it must be set for eight titles and absent for nine.
        EXPECT_EQ(count < 9, (dlg.GetHostFlags() & DOCHOSTUIFLAG_SCROLL_NO) != 0) << count << " titles";
        if (dlg.IsFallback()) {
            // The native list shows eight rows; the ninth needs its scroll bar.
            HWND list = GetDlgItem(dlg, IDC_DVD_TITLES);
            SCROLLINFO info = {};
            info.cbSize = sizeof info;
            info.fMask = SIF_RANGE | SIF_PAGE;
            GetScrollInfo(list, SB_VERT, &info);
            // The range counts from 0, so rows overflow once nMax reaches nPage: nine rows give 8
            // against a page of 8. The test for a page above 0 keeps a structure left at zero from
            // passing as a scroll bar.
            EXPECT_EQ(count >= 9, info.nMax >= static_cast<int>(info.nPage) && info.nPage > 0) << count;
        }
    }
}

TEST_F(HtmlDialogs, APageLinkOpensInTheDefaultBrowserAndOnlyForWebAddresses)
{
    CHtmlAboutDlg dlg;
    ASSERT_NE(nullptr, dlg.Create(nullptr));
    IDispatch* sink = dlg.GetEventSink();
    // The address of a resource page inside the running program. It has to be let through, while
    // the same scheme naming another module is cancelled in the table below.
    const std::wstring ownPage = L"res://" + [] {
        wchar_t module[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, module, MAX_PATH);
        return std::wstring(module);
    }() + L"/233";
    struct Case {
        std::wstring url;
        bool cancelled;
        const char* opened;  // null: nothing opened
    } cases[] = {
        {L"about:blank", false, nullptr},
        {ownPage, false, nullptr},
        {L"https://www.corvantis.com/", true, "https://www.corvantis.com/"},
        {L"http://www.corvantis.com/kinovar/", true, "http://www.corvantis.com/kinovar/"},
        {L"file:///C:/windows/win.ini", true, nullptr},
        {L"javascript:external.centerWindow()", true, nullptr},
        {L"res://C:\\other.dll/1", true, nullptr},
        {L"mailto:info@corvantis.com", true, nullptr},
    };
    for (const Case& c : cases) {
        // The recording shell is shared by all cases, so an address opened in an earlier round
        // would otherwise be counted again.
        m_shell.opened.clear();
        EXPECT_EQ(c.cancelled, NavigationCancelled(sink, dlg.GetBrowser(), c.url.c_str()));
        // Cancelling and opening are checked separately: a web address is cancelled in the dialog
        // and opened outside, while the file, script, foreign resource and mail addresses are
        // cancelled and opened nowhere.
        if (c.opened)
            EXPECT_EQ(std::vector<std::string>{c.opened}, m_shell.opened);
        else
            EXPECT_TRUE(m_shell.opened.empty()) << m_shell.opened.front();
    }
}

TEST_F(HtmlDialogs, TheNativeAboutBoxShowsBannerVersionNoticeAndLink)
{
    CHtmlAboutDlg dlg;
    ASSERT_NE(nullptr, dlg.Create(nullptr));
    if (!dlg.IsFallback())
        GTEST_SKIP() << "an HTML engine renders the page here";
    RECT client;
    GetClientRect(dlg, &client);
    EXPECT_EQ(400, client.right) << "the page's dlg_width";
    // The program file's version, 1.2.3.4 for this test program.
    char text[2048] = {};
    GetWindowTextA(dlg.GetTextPanel().GetHwnd(), text, sizeof text);
    EXPECT_NE(nullptr, strstr(text, "<b>Kinovar</b> v1.2.3.4")) << text;
    EXPECT_NE(nullptr, strstr(text, "All rights reserved")) << text;

    const kvtest::CPixelImage shot = ShowAndShoot(dlg, "about");
    ASSERT_FALSE(shot.Empty());
    // The picture includes the window frame, so each client position below is shifted by this
    // origin.
    const POINT o = kvtest::ClientOrigin(dlg);
    // The banner: dark film strip, a light hole in it, the gradient from dark to light blue.
    EXPECT_TRUE(kvtest::ColorNear(RGB(0x20, 0x20, 0x28), shot.Color(o.x + 1, o.y + 1), 12))
        << kvtest::ColorText(shot.Color(o.x + 1, o.y + 1));
    EXPECT_TRUE(kvtest::ColorNear(RGB(0xF0, 0xF0, 0xF0), shot.Color(o.x + 9, o.y + 5), 12))
        << kvtest::ColorText(shot.Color(o.x + 9, o.y + 5));
    EXPECT_TRUE(kvtest::ColorNear(RGB(0x1A, 0x2A, 0x6E), shot.Color(o.x + 2, o.y + 50), 12))
        << kvtest::ColorText(shot.Color(o.x + 2, o.y + 50));
    EXPECT_TRUE(kvtest::ColorNear(RGB(0x3C, 0x7C, 0xD8), shot.Color(o.x + 397, o.y + 50), 12))
        << kvtest::ColorText(shot.Color(o.x + 397, o.y + 50));
    // The page's background under the banner, its text colour and the link's blue.
    const RECT below = {o.x, o.y + 100, o.x + 400, o.y + client.bottom};
    EXPECT_TRUE(kvtest::ColorNear(RGB(0xE3, 0xE5, 0xE8), shot.Color(o.x + 2, o.y + 104), 4));
    // Pixels are counted over the whole area under the banner, so the check does not depend on
    // where the text falls; the tolerance of 40 also takes in shades near the pure colour.
    EXPECT_GT(kvtest::CountNear(shot, below, RGB(0x45, 0x45, 0x45), 40), 100) << "no text";
    EXPECT_GT(kvtest::CountNear(shot, below, RGB(0x00, 0x88, 0xFF), 40), 10) << "no link";

    // A click on the link: the default browser, through the desktop.
    const CHtmlDrawer& drawer = dlg.GetTextPanel().GetDrawer();
    // Stays at -1 when no fragment carries a link, which the assertion below catches. A link index
    // of 0 or more marks a link fragment, and with several the last one is clicked, at its middle.
    POINT at = {-1, -1};
    for (const HtmlFragment& f : drawer.GetFragments())
        if (f.link >= 0)
            at = {(f.rc.left + f.rc.right) / 2, (f.rc.top + f.rc.bottom) / 2};
    ASSERT_GE(at.x, 0) << "no link drawn";
    HWND panel = dlg.GetTextPanel().GetHwnd();
    // Press and release are sent, not posted, so both have been handled when the opened addresses
    // are compared.
    SendMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageA(panel, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(std::vector<std::string>{"https://www.corvantis.com/"}, m_shell.opened);
}

TEST_F(HtmlDialogs, TheNativeTitlesPageHandsTheChoiceToTheSameMethods)
{
    CCnvTask task;
    DescribeDisc(task, 3);
    CDvdTitlesDlg dlg(&task);
    ASSERT_NE(nullptr, dlg.Create(nullptr));
    if (!dlg.IsFallback())
        GTEST_SKIP() << "an HTML engine renders the page here";
    char caption[64] = {};
    GetWindowTextA(dlg, caption, sizeof caption);
    EXPECT_STREQ("DVD Titles", caption);
    HWND list = GetDlgItem(dlg, IDC_DVD_TITLES);
    ASSERT_EQ(3, SendMessageA(list, LB_GETCOUNT, 0, 0));
    EXPECT_EQ(0, SendMessageA(list, LB_GETCURSEL, 0, 0)) << "the first title is chosen, as on the page";
    EXPECT_EQ("English - United States", kvtest::ComboItem(dlg, IDC_DVD_AUDIO, 0));
    // The sub-picture list begins with "None", so a title with one sub-picture has two entries and
    // its language sits at index 1.
    EXPECT_EQ("None", kvtest::ComboItem(dlg, IDC_DVD_SUBPICTURE, 0));

    // The second title: two audio streams, a French sub-picture, three chapters.
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    // LB_SETCURSEL does not notify the parent, so the change is reported by hand; the combos are
    // expected to hold the second title's streams and chapters afterwards.
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_DVD_TITLES, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    ASSERT_EQ(2, kvtest::ComboCount(dlg, IDC_DVD_AUDIO));
    EXPECT_EQ("French - France", kvtest::ComboItem(dlg, IDC_DVD_AUDIO, 1));
    ASSERT_EQ(2, kvtest::ComboCount(dlg, IDC_DVD_SUBPICTURE));
    EXPECT_EQ("French - France", kvtest::ComboItem(dlg, IDC_DVD_SUBPICTURE, 1));
    // Three chapters plus "All" in front make four entries, so an entry's index is also its
    // chapter number: index 2 is chapter 2, and 0 is the whole title.
    ASSERT_EQ(4, kvtest::ComboCount(dlg, IDC_DVD_CHAPTER));
    EXPECT_EQ("All", kvtest::ComboItem(dlg, IDC_DVD_CHAPTER, 0));
    // No change notification follows these three selections, so the values expected after OK have
    // to come from the controls themselves.
    SendDlgItemMessageA(dlg, IDC_DVD_AUDIO, CB_SETCURSEL, 1, 0);
    SendDlgItemMessageA(dlg, IDC_DVD_SUBPICTURE, CB_SETCURSEL, 1, 0);
    SendDlgItemMessageA(dlg, IDC_DVD_CHAPTER, CB_SETCURSEL, 2, 0);

    // The picture is taken before OK is sent, while the dialog is still there with the second row
    // selected.
    const kvtest::CPixelImage shot = ShowAndShoot(dlg, "dvd_titles");
    ASSERT_FALSE(shot.Empty());
    // The chosen row is highlighted; the other rows are not.
    const RECT rows = kvtest::ControlRectInShot(dlg, IDC_DVD_TITLES);
    const int highlighted = kvtest::CountNear(shot, rows, GetSysColor(COLOR_HIGHLIGHT), 8);
    EXPECT_GT(highlighted, 200) << "no highlighted row";
    // The limit is the list's width times 30 pixels, so a second highlighted row only shows when
    // the highlighted area grows beyond that.
    EXPECT_LT(highlighted, (rows.right - rows.left) * 30) << "more than one row";

    // Sent directly, so the choice has been handed to the task before the next line reads it.
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(2, task.GetDvdTitle());
    EXPECT_EQ(0x040C, task.GetDvdAudio());
    EXPECT_EQ(0x040C, task.GetDvdSubpicture());
    EXPECT_EQ(2, task.GetDvdChapter());
    EXPECT_DOUBLE_EQ(25.0, task.GetMediaInfo().frameRate);
    EXPECT_EQ(576, task.GetMediaInfo().height);
}

TEST_F(HtmlDialogs, CancelLeavesTheTaskAsItWas)
{
    CCnvTask task;
    DescribeDisc(task, 3);
    // Both rounds use one task, and the order matters: Cancel is checked against the untouched
    // zeros, which the OK round may then replace.
    for (int button : {IDCANCEL, IDOK}) {
        CDvdTitlesDlg dlg(&task);
        kvtest::CDialogAnswerer answerer;
        answerer.Expect("DVD Titles", [button](HWND h) { PostMessageA(h, WM_COMMAND, button, 0); });
        EXPECT_EQ(button, dlg.DoModal(nullptr));
        if (button == IDCANCEL) {
            EXPECT_EQ(0, task.GetDvdTitle());
            EXPECT_EQ(0, task.GetDvdChapter());
        } else if (dlg.IsFallback()) {
            // OK without any selection takes the first title, number 1, with the language of its
            // only audio stream, 0x0409 or 1033.
            EXPECT_EQ(1, task.GetDvdTitle()) << "the first title, as the page offers it";
            EXPECT_EQ(1033, task.GetDvdAudio());
        }
    }
}

}  // namespace

namespace {

TEST_F(HtmlDialogs, TheWindowsAboutCommandShowsTheAboutBoxOverIt)
{
    kvtest::CMainWindowFixture window;
    ASSERT_TRUE(window.Open());
    HWND owner = nullptr;
    std::string version;
    kvtest::CDialogAnswerer answerer;
    answerer.Expect("About", [&](HWND dlg) {
        // The owner is read inside the callback because the window handle is valid only while the
        // box is open.
        owner = GetWindow(dlg, GW_OWNER);
        // The native page's text, or the hosted page when an engine renders it.
        HWND text = FindWindowExA(dlg, nullptr, CHtmlStatic::kClassName, nullptr);
        char buffer[1024] = {};
        if (text)
            GetWindowTextA(text, buffer, sizeof buffer);
        // Stays empty when no native text panel is found, so the version is compared only where
        // there is no engine.
        version = buffer;
        PostMessageA(dlg, WM_COMMAND, IDOK, 0);
    });
    // The command is sent, so by the time it returns the callback must have run and filled the
    // owner and version checked below.
    SendMessageA(window.Dlg().m_hWnd, WM_COMMAND, ID_APP_ABOUT_CMD, 0);
    EXPECT_EQ(0u, answerer.Pending()) << "no about box";
    EXPECT_EQ(window.Dlg().m_hWnd, owner);
    if (!CDHtmlDialogBase::HasHtmlEngine()) {
        EXPECT_NE(std::string::npos, version.find("<b>Kinovar</b> v1.2.3.4")) << version;
    }
}

}  // namespace
