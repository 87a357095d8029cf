// Preferences as the main window opens it: the pages read (and so write) their options when
// first shown, store them on OK, list the built-in encoders before the installed compressors,
// and the chosen compressor is the one the next AVI conversion uses.
// The window layer first: the DirectShow headers define macros that clash with its names.
#include "tests/app/shell/MainWindowHarness.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <dshow.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/engine/conversion/CnvManager.h"
#include "app/services/RegistryStore.h"
#include "app/shell/ShellResource.h"
#include "app/shell/dialogs/OptionDlgResource.h"
#include "tests/app/engine/conversion/ConversionKit.h"
#include "tests/platform/wine/filters/TestCompressors.h"
#include "tests/support/CategoryNames.h"
#include "tests/support/FfProbe.h"
#include "tests/support/WindowShot.h"

using kvtest::CMainWindowFixture;

namespace {

struct CDefault {
    const char* option;
    DWORD value;
};

// What a clean registry ends with, page by page.
const CDefault kGeneralDefaults[] = {{"AutoCnv", 1},         {"Overwrite", 0}, {"autoShutDown", 0},
                                     {"exceptionReport", 1}, {"recordLog", 0}, {"showDemo", 1}};
const CDefault kDvdDefaults[] = {{"mustParseAllTitle", 0}, {"useExtDvdCodec", 1}};
const CDefault kEncodeDefaults[] = {{"isPAL", 0}, {"VCID", 0}, {"ACID", 0}, {"previewAnyTime", 0}};

template <class F>
void ForEveryOption(F f)
{
    for (const CDefault& o : kGeneralDefaults)
        f(o);
    for (const CDefault& o : kDvdDefaults)
        f(o);
    for (const CDefault& o : kEncodeDefaults)
        f(o);
}

// The option as the registry holds it, read past the program's cache; false when missing.
bool RawOption(const char* name, DWORD& value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOptionsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = sizeof value;
    const LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value;
}

void DeleteRawOption(const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOptionsKeyPath, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, name);
    RegCloseKey(key);
}

template <size_t N>
void ExpectStored(const CDefault (&options)[N], const char* when)
{
    for (const CDefault& o : options) {
        DWORD value = 0xDEAD;
        EXPECT_TRUE(RawOption(o.option, value)) << o.option << " missing " << when;
        EXPECT_EQ(o.value, value) << o.option << " " << when;
    }
}

// except: an option some other part of the program may have read (and so written) meanwhile.
template <size_t N>
void ExpectMissing(const CDefault (&options)[N], const char* when, const char* except = nullptr)
{
    for (const CDefault& o : options) {
        if (except && lstrcmpA(except, o.option) == 0)
            continue;
        DWORD value = 0;
        EXPECT_FALSE(RawOption(o.option, value)) << o.option << " present " << when;
    }
}

std::vector<std::string> ComboItems(HWND combo)
{
    std::vector<std::string> items;
    const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[512] = {};
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

void Click(HWND page, int id) { SendMessageA(GetDlgItem(page, id), BM_CLICK, 0, 0); }

// Picks a list entry as the user does: the selection, then the list's notice to the page.
void Pick(HWND page, int id, int index)
{
    HWND combo = GetDlgItem(page, id);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

HWND CurrentPage(HWND sheet) { return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

HWND ShowPage(HWND sheet, int index)
{
    SendMessageA(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
    return CurrentPage(sheet);
}

// Runs steps inside the sheet's modal loop, one posted message each, so every step finds the
// sheet as the previous step's messages left it. The last step closes the sheet.
class CSheetScript {
public:
    using Step = std::function<void(HWND sheet)>;

    CSheetScript()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "KvSheetScript";
        RegisterClassA(&wc);
        m_hWnd = CreateWindowExA(0, "KvSheetScript", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~CSheetScript() { DestroyWindow(m_hWnd); }

    void Then(Step step) { m_steps.push_back(std::move(step)); }

    // The main window's Preferences command with the steps run once the sheet is up; false
    // when the sheet never came or steps were left over. The first posted message is taken
    // by the sheet's own modal loop, when the sheet exists.
    bool RunFrom(CMainDlg& dlg)
    {
        m_sheet = nullptr;
        PostMessageA(m_hWnd, WM_APP, 0, 0);
        SendMessageA(dlg.m_hWnd, WM_COMMAND, MAKEWPARAM(ID_PREFERENCES, 0), 0);
        return m_found && m_steps.empty();
    }

private:
    static LRESULT CALLBACK Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<CSheetScript*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
        if (uMsg != WM_APP || !self || self->m_steps.empty())
            return DefWindowProcA(hWnd, uMsg, wParam, lParam);
        if (!self->m_sheet) {
            EnumThreadWindows(GetCurrentThreadId(), FindSheet, reinterpret_cast<LPARAM>(self));
            if (!self->m_sheet) {
                // Not made yet: ask again at the next turn of whichever loop runs.
                if (++self->m_looks < 1000)
                    PostMessageA(hWnd, WM_APP, 0, 0);
                return 0;
            }
            self->m_found = true;
        }
        Step step = std::move(self->m_steps.front());
        self->m_steps.pop_front();
        step(self->m_sheet);
        if (!self->m_steps.empty())
            PostMessageA(hWnd, WM_APP, 0, 0);
        return 0;
    }

    static BOOL CALLBACK FindSheet(HWND hWnd, LPARAM lParam)
    {
        char caption[64] = {};
        GetWindowTextA(hWnd, caption, sizeof caption);
        if (lstrcmpA(caption, "Preferences") != 0)
            return TRUE;
        reinterpret_cast<CSheetScript*>(lParam)->m_sheet = hWnd;
        return FALSE;
    }

    HWND m_hWnd = nullptr;
    HWND m_sheet = nullptr;
    bool m_found = false;
    int m_looks = 0;
    std::deque<Step> m_steps;
};

void PressOk(HWND sheet) { PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0); }
void PressCancel(HWND sheet) { PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0); }

// A control's rectangle in the picture of the whole sheet.
RECT InShot(HWND sheet, HWND control)
{
    RECT s, c;
    GetWindowRect(sheet, &s);
    GetWindowRect(control, &c);
    OffsetRect(&c, -s.left, -s.top);
    return c;
}

int Count(const kvtest::CPixelImage& shot, const RECT& rc, const std::function<bool(COLORREF)>& pred)
{
    int n = 0;
    for (int y = std::max<LONG>(rc.top, 0); y < std::min<LONG>(rc.bottom, shot.height); ++y)
        for (int x = std::max<LONG>(rc.left, 0); x < std::min<LONG>(rc.right, shot.width); ++x)
            n += pred(shot.Color(x, y)) ? 1 : 0;
    return n;
}

bool Dark(COLORREF c) { return GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80; }
bool Greenish(COLORREF c) { return GetGValue(c) > GetRValue(c) + 60 && GetGValue(c) > GetBValue(c) + 60; }
bool Bluish(COLORREF c) { return GetBValue(c) > GetRValue(c) + 80 && GetBValue(c) > GetGValue(c) + 40; }
bool Orange(COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) > 150 && GetBValue(c) < 160 && GetRValue(c) > GetBValue(c) + 80; }

// The picture of the sheet on its current page, saved under shots/.
kvtest::CPixelImage Shoot(HWND sheet, const char* name)
{
    const kvtest::CPixelImage shot = kvtest::CaptureWindow(sheet);
    EXPECT_FALSE(shot.Empty()) << name;
    CreateDirectoryA("shots", nullptr);
    EXPECT_TRUE(kvtest::SavePng(shot, std::string("shots/") + name + ".png")) << name;
    return shot;
}

// The icon of the page in its top right corner: the control, and how much of its colour shows.
HWND PageIcon(HWND page)
{
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char cls[32] = {};
        GetClassNameA(child, cls, sizeof cls);
        if (lstrcmpiA(cls, "Static") == 0 && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            return child;
    }
    return nullptr;
}

// A check box's own square: the left end of the control, as tall as the control.
RECT CheckSquare(HWND sheet, HWND page, int id)
{
    RECT rc = InShot(sheet, GetDlgItem(page, id));
    rc.right = rc.left + (rc.bottom - rc.top);
    return rc;
}

class PreferencesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_window = new CMainWindowFixture;
        ASSERT_TRUE(s_window->Open());
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(nullptr, s_window);
        ASSERT_NE(nullptr, s_window->Dlg().m_hWnd);
        s_window->Reset();
    }
    // Later tests of the data folder find the options as a first run leaves them.
    void TearDown() override
    {
        ForEveryOption([](const CDefault& o) { GetOptionStore()->SetDWORD(o.option, o.value); });
    }
    CMainDlg& Dlg() { return s_window->Dlg(); }

    static CMainWindowFixture* s_window;
};

CMainWindowFixture* PreferencesTest::s_window = nullptr;

// Run in a process of its own (the option store keeps what it has read): the options are
// removed before anything reads them.
class PreferencesFirstUse : public PreferencesTest {
protected:
    static void SetUpTestSuite()
    {
        ForEveryOption([](const CDefault& o) { DeleteRawOption(o.option); });
        PreferencesTest::SetUpTestSuite();
    }
};

TEST_F(PreferencesFirstUse, EachPageWritesItsDefaultsWhenItFirstShows)
{
    // Nothing has read the pages' options yet but the main window, which reads exceptionReport,
    // and its profiles, which read isPAL (VCD and DVD pictures) as the window loads them.
    ExpectMissing(kDvdDefaults, "before Preferences");
    ExpectMissing(kEncodeDefaults, "before Preferences", "isPAL");

    CSheetScript script;
    script.Then([](HWND sheet) {
        HWND general = CurrentPage(sheet);
        ExpectStored(kGeneralDefaults, "with General shown");
        ExpectMissing(kDvdDefaults, "with General shown");
        ExpectMissing(kEncodeDefaults, "with General shown", "isPAL");
        EXPECT_TRUE(Checked(general, IDC_OPT_AUTOCNV));
        EXPECT_FALSE(Checked(general, IDC_OPT_OVERWRITE));
        EXPECT_FALSE(Checked(general, IDC_OPT_AUTOSHUTDOWN));
        EXPECT_TRUE(Checked(general, IDC_OPT_EXCEPTIONREPORT));
        EXPECT_FALSE(Checked(general, IDC_OPT_RECORDLOG));
        EXPECT_TRUE(Checked(general, IDC_OPT_SHOWDEMO));

        HWND dvd = ShowPage(sheet, 1);
        ExpectStored(kDvdDefaults, "with DVD Convert shown");
        ExpectMissing(kEncodeDefaults, "with DVD Convert shown", "isPAL");
        EXPECT_FALSE(Checked(dvd, IDC_OPT_PARSEALLTITLE));
        EXPECT_TRUE(Checked(dvd, IDC_OPT_EXTDVDCODEC));

        HWND encode = ShowPage(sheet, 2);
        ExpectStored(kEncodeDefaults, "with Encoding shown");
        EXPECT_TRUE(Checked(encode, IDC_OPT_NTSC));
        EXPECT_FALSE(Checked(encode, IDC_OPT_PAL));
        EXPECT_FALSE(Checked(encode, IDC_OPT_PREVIEWANYTIME));
        EXPECT_EQ(0, SendDlgItemMessageA(encode, IDC_OPT_VIDEOCODEC, CB_GETCURSEL, 0, 0));
        EXPECT_EQ(0, SendDlgItemMessageA(encode, IDC_OPT_AUDIOCODEC, CB_GETCURSEL, 0, 0));
    });
    script.Then(PressCancel);
    ASSERT_TRUE(script.RunFrom(Dlg()));
    // Cancel stores nothing more: the reads' defaults stay.
    ExpectStored(kGeneralDefaults, "after Cancel");
    ExpectStored(kDvdDefaults, "after Cancel");
    ExpectStored(kEncodeDefaults, "after Cancel");
}

TEST_F(PreferencesTest, OkAfterGeneralAloneLeavesTheOtherPagesAndTheDemoOption)
{
    for (DWORD demo : {0u, 1u}) {
        const CDefault stored[] = {{"AutoCnv", 0},           {"Overwrite", 1},         {"autoShutDown", 0},
                                   {"exceptionReport", 0},   {"recordLog", 1},         {"showDemo", demo},
                                   {"mustParseAllTitle", 1}, {"useExtDvdCodec", 0},    {"isPAL", 1},
                                   {"VCID", 2},              {"ACID", 0},              {"previewAnyTime", 1}};
        for (const CDefault& o : stored)
            GetOptionStore()->SetDWORD(o.option, o.value);

        CSheetScript script;
        script.Then([demo](HWND sheet) {
            HWND general = CurrentPage(sheet);
            char title[64] = {};
            HWND tab = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
            TCITEMA item = {};
            item.mask = TCIF_TEXT;
            item.pszText = title;
            item.cchTextMax = sizeof title;
            SendMessageA(tab, TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
            EXPECT_STREQ("General", title);
            EXPECT_EQ(3, SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0));

            EXPECT_FALSE(Checked(general, IDC_OPT_AUTOCNV));
            EXPECT_TRUE(Checked(general, IDC_OPT_OVERWRITE));
            EXPECT_EQ(demo != 0, Checked(general, IDC_OPT_SHOWDEMO));
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(general, IDC_OPT_SHOWDEMO)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(general, IDC_OPT_SHOWDEMO)));
            Click(general, IDC_OPT_AUTOCNV);
            Click(general, IDC_OPT_RECORDLOG);
        });
        script.Then(PressOk);
        ASSERT_TRUE(script.RunFrom(Dlg())) << "showDemo " << demo;

        const CDefault after[] = {{"AutoCnv", 1},           {"Overwrite", 1},      {"autoShutDown", 0},
                                  {"exceptionReport", 0},   {"recordLog", 0},      {"showDemo", demo},
                                  {"mustParseAllTitle", 1}, {"useExtDvdCodec", 0}, {"isPAL", 1},
                                  {"VCID", 2},              {"ACID", 0},           {"previewAnyTime", 1}};
        ExpectStored(after, demo ? "after OK, showDemo 1" : "after OK, showDemo 0");
    }
}

TEST_F(PreferencesTest, PagesShowTheirOptionsAndIcons)
{
    const CDefault stored[] = {{"AutoCnv", 1},           {"Overwrite", 0},      {"autoShutDown", 1},
                               {"exceptionReport", 1},   {"recordLog", 0},      {"showDemo", 1},
                               {"mustParseAllTitle", 1}, {"useExtDvdCodec", 0}, {"isPAL", 1},
                               {"VCID", 0},              {"ACID", 0},           {"previewAnyTime", 1}};
    for (const CDefault& o : stored)
        GetOptionStore()->SetDWORD(o.option, o.value);

    // Each page: its picture, its icon's colours, a control drawn set against one drawn clear.
    const struct {
        const char* shot;
        std::function<bool(COLORREF)> iconColours[2];
        int set;
        int clear;
    } pages[] = {
        {"preferences_general", {Greenish, Dark}, IDC_OPT_AUTOCNV, IDC_OPT_OVERWRITE},
        {"preferences_dvd", {Orange, [](COLORREF c) { return GetBValue(c) > 200 && GetRValue(c) < 190; }},
         IDC_OPT_PARSEALLTITLE, IDC_OPT_EXTDVDCODEC},
        {"preferences_encoding", {Bluish, Greenish}, IDC_OPT_PAL, IDC_OPT_NTSC},
    };
    CSheetScript script;
    for (int index = 0; index < 3; ++index) {
        script.Then([&pages, index](HWND sheet) {
            const auto& p = pages[index];
            HWND page = ShowPage(sheet, index);
            const kvtest::CPixelImage shot = Shoot(sheet, p.shot);
            HWND icon = PageIcon(page);
            ASSERT_NE(nullptr, icon) << p.shot;
            // In the top right corner of the page.
            RECT client, iconInPage;
            GetClientRect(page, &client);
            GetWindowRect(icon, &iconInPage);
            MapWindowPoints(HWND_DESKTOP, page, reinterpret_cast<POINT*>(&iconInPage), 2);
            EXPECT_GT(iconInPage.left, client.right * 3 / 4) << p.shot;
            EXPECT_LT(iconInPage.top, client.bottom / 6) << p.shot;
            for (const auto& colour : p.iconColours)
                EXPECT_GE(Count(shot, InShot(sheet, icon), colour), 10) << p.shot;
            // A ticked box or chosen radio shows its mark; a clear one is bare.
            const int set = Count(shot, CheckSquare(sheet, page, p.set), Dark);
            const int clear = Count(shot, CheckSquare(sheet, page, p.clear), Dark);
            EXPECT_GT(set, clear + 4) << p.shot;
        });
    }
    script.Then([](HWND sheet) {
        // The video list shows its entry's text.
        HWND encode = CurrentPage(sheet);
        const kvtest::CPixelImage shot = kvtest::CaptureWindow(sheet);
        EXPECT_GE(Count(shot, InShot(sheet, GetDlgItem(encode, IDC_OPT_VIDEOCODEC)), Dark), 40);
    });
    script.Then(PressCancel);
    ASSERT_TRUE(script.RunFrom(Dlg()));
}

class PreferencesWithCompressors : public PreferencesTest {
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        ASSERT_EQ(S_OK, m_compressors.Result());
    }
    kvtest::CTestCompressors m_compressors;
};

TEST_F(PreferencesWithCompressors, ListsStartWithTheBuiltInEncodersThenTheInstalledCompressors)
{
    std::vector<std::string> video{"<Inside MPEG-4 encoder>"}, audio{"<Inside MP3 encoder>"};
    for (const std::string& name : kvtest::SystemNames(CLSID_VideoCompressorCategory))
        video.push_back(name);
    for (const std::string& name : kvtest::SystemNames(CLSID_AudioCompressorCategory))
        audio.push_back(name);
    ASSERT_NE(video.end(), std::find(video.begin(), video.end(), "Kinovar test xvid compressor"));
    ASSERT_NE(audio.end(), std::find(audio.begin(), audio.end(), "Kinovar test MPEG Layer-3 compressor"));

    CSheetScript script;
    script.Then([&](HWND sheet) {
        HWND encode = ShowPage(sheet, 2);
        EXPECT_EQ(video, ComboItems(GetDlgItem(encode, IDC_OPT_VIDEOCODEC)));
        EXPECT_EQ(audio, ComboItems(GetDlgItem(encode, IDC_OPT_AUDIOCODEC)));
    });
    script.Then(PressCancel);
    ASSERT_TRUE(script.RunFrom(Dlg()));
}

TEST_F(PreferencesWithCompressors, ChoicePastTheListSelectsTheBuiltInEncoderAndStoresZero)
{
    GetOptionStore()->SetDWORD("VCID", 40);
    GetOptionStore()->SetDWORD("ACID", 0xFFFFFFFFu);  // what an earlier release stored for no selection
    CSheetScript script;
    script.Then([](HWND sheet) {
        HWND encode = ShowPage(sheet, 2);
        EXPECT_EQ(0, SendDlgItemMessageA(encode, IDC_OPT_VIDEOCODEC, CB_GETCURSEL, 0, 0));
        EXPECT_EQ(0, SendDlgItemMessageA(encode, IDC_OPT_AUDIOCODEC, CB_GETCURSEL, 0, 0));
    });
    script.Then(PressOk);
    ASSERT_TRUE(script.RunFrom(Dlg()));
    const CDefault after[] = {{"VCID", 0}, {"ACID", 0}};
    ExpectStored(after, "after OK");
}

TEST_F(PreferencesWithCompressors, PickedCompressorIsStoredAndEncodesTheNextAvi)
{
    const std::vector<std::string> installed = kvtest::SystemNames(CLSID_VideoCompressorCategory);
    const auto at = std::find(installed.begin(), installed.end(), "Kinovar test xvid compressor");
    ASSERT_NE(installed.end(), at);
    const int entry = 1 + static_cast<int>(at - installed.begin());  // after the built-in entry

    CSheetScript script;
    script.Then([entry](HWND sheet) {
        HWND encode = ShowPage(sheet, 2);
        Pick(encode, IDC_OPT_VIDEOCODEC, entry);
        Click(encode, IDC_OPT_PAL);
    });
    script.Then(PressOk);
    ASSERT_TRUE(script.RunFrom(Dlg()));
    const CDefault after[] = {{"VCID", DWORD(entry)}, {"ACID", 0}, {"isPAL", 1}};
    ExpectStored(after, "after OK");

    // The next AVI: the test compressor hands the pictures on uncompressed, where the built-in
    // encoder writes MPEG-4.
    kvtest::CScratchDir scratch = kvtest::ScratchForCurrentTest();
    ASSERT_TRUE(scratch.Ok()) << scratch.Error();
    kvtest::AviParams avi;
    avi.durationMs = 1000;
    const std::string src = scratch.File("source.avi");
    std::string error;
    ASSERT_TRUE(kvtest::WriteAvi(src, avi, nullptr, &error)) << error;
    const struct {
        DWORD vcid;
        const char* codec;
    } cases[] = {{DWORD(entry), "rawvideo"}, {0, "mpeg4"}};
    for (const auto& c : cases) {
        if (c.vcid == 0)
            GetOptionStore()->SetDWORD("VCID", 0);
        CCnvManager manager;
        ASSERT_TRUE(kvtest::LoadProfileParams("General AVI", manager.Params()));
        manager.m_mediaInfo = kvtest::MediaInfoOf(avi);
        const std::string dst = scratch.File(c.vcid ? "picked.AVI" : "builtin.AVI");
        const kvtest::ConversionResult r = kvtest::Convert(manager, src, dst);
        ASSERT_EQ(S_OK, r.prepareHr) << c.codec;
        EXPECT_EQ(EC_COMPLETE, r.endCode) << c.codec;
        const kvtest::ProbeResult probe = kvtest::ProbeFile(r.dstFile);
        ASSERT_TRUE(probe.Ok()) << probe.errors;
        ASSERT_TRUE(probe.Video());
        EXPECT_EQ(c.codec, probe.Video()->codecName);
        EXPECT_GT(probe.Video()->readFrames, 0) << c.codec;
    }
}

} // namespace
