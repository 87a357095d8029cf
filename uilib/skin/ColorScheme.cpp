/*
 * Fills the global colour table and scheme records from a theme file, with a default for each
 * colour the theme doesn't set. LoadColorScheme picks the path, opens the profile and has
 * ReadScheme go through the sections; EnsureColorScheme does this with the default theme when
 * nothing has been loaded yet. CSchemeReader links the selected section to numbered words of
 * g_Colors. Sections are read in a fixed order because later ones take defaults from words and
 * records filled earlier.
 */
#include "uilib/skin/ColorScheme.h"

#include <cwchar>

#include "uilib/include/Lacquera.h"
#include "uilib/skin/ProfileFiles.h"
#include "uilib/skin/ProfileText.h"
#include "uilib/skin/SkinProfile.h"

// Painting code picks words by plain number, such as 45 to 56 for the shortcut bar's buttons, so
// the numbers used in ReadScheme must not shift.
COLORS g_Colors;

namespace lqa {

BKGNDSCHEME g_FrameWindowScheme;
BKGNDSCHEME g_ViewWindowScheme;
BARSCHEME g_CommandBarScheme;
BARSCHEME g_CommandBarViewScheme;
PUSHBUTTONSCHEME g_PushButtonScheme;
DIALOGIMAGESCHEME g_DialogImageScheme;
SCHEMEFILES g_SchemeFiles;

namespace {

wchar_t g_szThemePath[MAX_PATH];
// Set to 1 when a load starts, whether or not the file can be opened.
volatile LONG g_schemeLoaded;
// Lets the default theme load once, however many threads ask for it at the same time; the others
// wait for it.
INIT_ONCE g_defaultSchemeOnce = INIT_ONCE_STATIC_INIT;

const LQACOLOR kNone = kLqaNoColor;

// The theme's sections in reading order; a file that has none of them is not a theme.
const char *const kSections[] = {
    "Window", "CommandBar", "CommandBar.ViewWindow", "Group", "Menu", "ToolBar", "StudioBar", "Preview", "Editor",
    "ListView", "Dialog", "Dialog.BackgroundImage", "PushButton", "TabControl", "ExplorerBar", "CustomButtons",
    "FrameWindow", "ViewWindow"};

// Reads keys of the section selected last and stores them by word number. It keeps a reference to
// the profile, which must outlive it, and counts the sections found so that a file without theme
// content can be noticed.
class CSchemeReader {
public:
    explicit CSchemeReader(CSkinProfile &profile) : m_p(profile) {}

    void Section(const char *name)
    {
        m_p.SelectSection(name);
        m_found += m_p.IsSectionSelected() ? 1 : 0;
    }
    int SectionsFound() const { return m_found; }

    void Word(int index, const char *key, LQACOLOR def) { g_Colors.rgb[index] = m_p.GetColor(key, def); }
    // Gives words that are already read as defaults for later ones, so it must come after the Word
    // or Pair call that fills the index.
    LQACOLOR WordValue(int index) const { return g_Colors.rgb[index]; }

    // A pair key, else (absent, or its first colour -1) two single keys.
    void Pair(int index, const char *pairKey, const char *startKey, LQACOLOR startDef, const char *endKey,
              LQACOLOR endDef)
    {
        LQACOLOR pair[2] = {kNone, kNone};
        // The first colour alone decides. When it is missing, both colours come from the single
        // keys, so a pair is not mixed from the two sources.
        if (!m_p.GetColorPair(pairKey, pair) || pair[0] == kNone) {
            pair[0] = m_p.GetColor(startKey, startDef);
            pair[1] = m_p.GetColor(endKey, endDef);
        }
        g_Colors.rgb[index] = pair[0];
        g_Colors.rgb[index + 1] = pair[1];
    }
    // A pair key without single keys: -1 for both when absent.
    void PairOnly(int index, const char *key)
    {
        LQACOLOR pair[2] = {kNone, kNone};
        m_p.GetColorPair(key, pair);
        g_Colors.rgb[index] = pair[0];
        g_Colors.rgb[index + 1] = pair[1];
    }
    // The slot's present string is passed in and replaced by the result, hence the reference to
    // the pointer.
    void Path(char *&slot, const char *key) { slot = m_p.GetPath(slot, key); }
    // Looks for the word anywhere in the Style value of the section now selected, ignoring case.
    DWORD TransparentFlag() { return ContainsNoCase(m_p.GetValue("Style"), "Transparent") ? kSchemeTransparent : 0; }
    CSkinProfile &Profile() { return m_p; }

private:
    CSkinProfile &m_p;
    int m_found = 0;
};

void ReadCommandBar(CSchemeReader &r, BARSCHEME &bar)
{
    CSkinProfile &p = r.Profile();
    bar.gripperLight = p.GetColor("GripperLight", 0xFFFFFF);
    bar.gripperDark = p.GetColor("GripperDark", 0x764127);
    // A start of kNone serves as a marker: if it is still there after GetGradient, the section
    // gave no usable gradient and the two single keys apply.
    bar.background = GRADIENT{kNone, kNone, 0, kNone, 0, kNone, 0};
    p.GetGradient("Background", &bar.background);
    if (bar.background.start == kNone) {
        bar.background.start = p.GetColor("BackgroundStart", 0xF5BE9E);
        bar.background.end = p.GetColor("BackgroundEnd", 0xFADAC4);
        bar.background.horizontal = 1;
    }
    LQACOLOR pair[2] = {kNone, kNone};
    p.GetColorPair("Toolbar.Background", pair);
    bar.barStart = pair[0];
    bar.barEnd = pair[1];
    bar.barLine = p.GetColor("Toolbar.BottomRight", 0x9C613B);
    // In this fallback the line colour is read again from BarLine, so Toolbar.BottomRight counts
    // just for themes that give the Toolbar.Background pair.
    if (pair[0] == kNone) {
        bar.barStart = p.GetColor("BarStart", 0xFEECDD);
        bar.barEnd = p.GetColor("BarEnd", 0xE2A981);
        bar.barLine = p.GetColor("BarLine", 0x9C613B);
    }
    bar.flags = r.TransparentFlag();
    r.Word(4, "BackgroundPlain", 0xFADAC4);
    // Words 5 and 6 repeat the ends of the gradient settled above, so they must be set after both
    // ways of reading it.
    g_Colors.rgb[5] = bar.background.start;
    g_Colors.rgb[6] = bar.background.end;
}

// Each colour missing here falls back to the command bar's, so `base` must be filled first.
void ReadCommandBarView(CSchemeReader &r, const BARSCHEME &base, BARSCHEME &view)
{
    CSkinProfile &p = r.Profile();
    view.gripperLight = p.GetColor("GripperLight", base.gripperLight);
    view.gripperDark = p.GetColor("GripperDark", base.gripperDark);
    // Start, end and direction are inherited from the base; the other gradient fields are reset.
    view.background = GRADIENT{base.background.start, base.background.end, base.background.horizontal, kNone, 0,
                               kNone, 0};
    p.GetGradient("Background", &view.background);
    view.barStart = p.GetColor("BarStart", base.barStart);
    view.barEnd = p.GetColor("BarEnd", base.barEnd);
    view.barLine = p.GetColor("BarLine", base.barLine);
    // The transparent flag is not inherited; this section has to name it itself.
    view.flags = r.TransparentFlag();
}

void ReadWindowBackground(CSchemeReader &r, BKGNDSCHEME &scheme)
{
    // The system colour is taken at load time and serves as both ends, which gives a plain
    // background when the theme sets no gradient.
    const LQACOLOR window = GetSysColor(COLOR_WINDOW);
    scheme.background = GRADIENT{window, window, 0, kNone, 0, kNone, 0};
    r.Profile().GetGradient("Background", &scheme.background);
    scheme.flags = r.TransparentFlag();
}

// Reads the whole theme in one pass. Each Section call selects where the following reads look, so
// a read moved across one would search the wrong section. A Pair fills two words: index 2 also
// writes 3.
void ReadScheme(CSkinProfile &profile)
{
    CSchemeReader r(profile);
    r.Section("Window");
    r.Word(0, "Border", 0x800000);
    r.Word(1, "CaptionText", 0xFFFFFF);
    r.Pair(2, "CaptionBackground", "CaptionStart", 0xD68759, "CaptionEnd", 0x933803);

    r.Section("CommandBar");
    ReadCommandBar(r, g_CommandBarScheme);
    r.Section("CommandBar.ViewWindow");
    ReadCommandBarView(r, g_CommandBarScheme, g_CommandBarViewScheme);

    r.Section("Group");
    r.Word(12, "Border", 0x800000);
    r.Word(13, "Background", 0xFADAC4);
    r.Word(14, "CaptionText", 0xFFFFFF);
    r.Pair(15, "Caption", "CaptionStart", 0xD68759, "CaptionEnd", 0x933803);
    r.Pair(17, "SmartCaption", "SmartCaptionStart", 0xE57A45, "SmartCaptionEnd", 0xFADAC4);

    r.Section("Menu");
    r.Word(19, "BackGround", 0xF6F6F6);
    r.Word(20, "SelectedBar", 0xC2EEFF);
    r.Word(21, "SelectedText", 0);
    r.Word(22, "Text", 0);
    r.Word(23, "Frame", 0x800000);
    r.Word(24, "DisabledText", 0xB8C2C5);
    r.Word(25, "Separator", 0xCB8C6A);
    r.Pair(26, "SideBar", "SideBarStart", 0xFEECDD, "SideBarEnd", 0xE2A981);
    r.Word(28, "CheckMark", 0x6FC0FF);
    r.Word(29, "SelectedMark", 0x3E80FE);

    r.Section("ToolBar");
    r.Pair(30, "Checked", "CheckedStart", 0x8CD5FF, "CheckedEnd", 0x55ADFF);
    r.Pair(32, "Hot", "HotStart", 0xCCF4FF, "HotEnd", 0x9AD5FF);
    r.Pair(34, "Selected", "SelectedStart", 0x4E91FE, "SelectedEnd", 0x8ED3FF);
    r.Word(36, "Frame", 0x800000);
    r.Word(37, "SeparatorLight", 0xFFFFFF);
    r.Word(38, "SeparatorDark", 0xCB8C6A);
    r.Word(39, "Text", 0);
    r.Word(40, "SelectedText", r.WordValue(39));
    // Selected and hot text follow the plain text colour of word 39 unless the theme sets them, so
    // that word is read first.
    r.Word(41, "HotText", r.WordValue(39));
    r.Word(42, "DisabledText", 0xD0966D);

    r.Section("StudioBar");
    static const struct {
        const char *key;
        LQACOLOR def;
    } kStudio[] = {{"BackgroundStart", 0x933707}, {"BackgroundEnd", 0x933707}, {"NormalStart", 0xFBDFC8},
                   {"NormalEnd", 0xE0A67F},       {"HotStart", 0xCCF4FF},      {"HotEnd", 0x9AD5FF},
                   {"SelectedStart", 0x9ADFFF},   {"SelectedEnd", 0x50A8FF},   {"HotSelectedStart", 0x4B8EFE},
                   {"HotSelectedEnd", 0x88CCFE},  {"Line", 0x800000},          {"Text", 0}};
    // Entry i goes to word 43 + i, so the table's order is fixed: HotStart is entry 4 and lands on
    // word 47, where the button painter expects it.
    for (int i = 0; i < int(sizeof kStudio / sizeof kStudio[0]); ++i)
        r.Word(43 + i, kStudio[i].key, kStudio[i].def);
    r.Word(55, "SelectedText", r.WordValue(54));
    r.Word(56, "HotText", r.WordValue(54));
    r.Path(g_SchemeFiles.shortcutBar, "Custom");

    r.Section("Preview");
    r.Pair(57, "Background", "BackgroundStart", 0x804D33, "BackgroundEnd", 0xFFCCB2);

    r.Section("Editor");
    // The editor borrows its defaults from command bar and menu words, so a theme that restyles
    // those carries the editor along.
    r.Word(59, "WindowBkg", r.WordValue(4));
    r.Word(60, "BackGround", r.WordValue(26));
    r.Word(61, "SelectedZone", r.WordValue(27));
    r.Word(62, "UnselectedZone", r.WordValue(19));
    // Comes from the record, not the table, and so needs ReadCommandBar to have run.
    r.Word(63, "Separator", g_CommandBarScheme.barEnd);
    r.Word(64, "SelectedDrawing", r.WordValue(21));
    r.Word(65, "UnSelectedDrawing", r.WordValue(24));

    r.Section("ListView");
    r.Word(66, "BackGround", GetSysColor(COLOR_WINDOW));
    r.Word(67, "Text", GetSysColor(COLOR_WINDOWTEXT));
    r.Word(68, "SelectedText", GetSysColor(COLOR_HIGHLIGHTTEXT));
    r.Word(69, "SelectedTextBk", GetSysColor(COLOR_HIGHLIGHT));

    r.Section("Dialog");
    // kNone in the dialog words marks a colour the theme leaves open.
    r.Word(70, "FrameColor", kNone);
    r.PairOnly(71, "Caption");
    r.PairOnly(73, "InactiveCaption");
    r.Word(75, "CaptionText", kNone);
    r.Word(76, "InactiveCaptionText", kNone);
    r.PairOnly(77, "Background");
    r.Word(79, "Text", kNone);
    r.Word(80, "GrayText", kNone);
    r.Word(81, "GroupText", kNone);
    r.Word(82, "GroupFrame", kNone);
    r.Word(83, "FooterBackground", kNone);
    r.Path(g_SchemeFiles.dialogFrame, "FrameShape");

    r.Section("Dialog.BackgroundImage");
    profile.GetRect("ImageArea", &g_DialogImageScheme.imageArea);
    g_DialogImageScheme.stretch = profile.IsValue("SizingType", "stretch");
    r.Path(g_DialogImageScheme.imageFile, "ImageFile");

    r.Section("PushButton");
    PUSHBUTTONSCHEME &button = g_PushButtonScheme;
    profile.GetRect("ImageArea", &button.imageArea);
    profile.GetRect("SizingMargins", &button.sizingMargins);
    profile.GetRect("ContentMargins", &button.contentMargins);
    button.vertical = profile.IsValue("ImageLayout", "vertical");
    button.text = profile.GetColor("Text", 0);
    button.grayText = profile.GetColor("GrayText", 0);
    // Without its own key, hot text looks like normal text, so `text` must be read before it.
    button.hotText = profile.GetColor("HotText", button.text);
    r.Path(button.imageFile, "ImageFile");

    r.Section("TabControl");
    r.Path(g_SchemeFiles.tabControl, "Custom");
    r.Section("ExplorerBar");
    r.Path(g_SchemeFiles.explorerBar, "Custom");
    r.Section("CustomButtons");
    r.Path(g_SchemeFiles.customButtons, "Custom");

    // Both window backgrounds take their flags from this theme alone: a transparent view
    // window of an earlier theme does not stick.
    r.Section("FrameWindow");
    ReadWindowBackground(r, g_FrameWindowScheme);
    r.Section("ViewWindow");
    ReadWindowBackground(r, g_ViewWindowScheme);

    // Reports a file that opened but held none of the sections. A theme file that could not be
    // opened stays silent and just yields the defaults.
    if (profile.IsLoaded() && r.SectionsFound() == 0) {
        // The 80 extra characters hold the fixed text around the path, which is at most 259 long.
        wchar_t line[MAX_PATH + 80];
        swprintf(line, sizeof line / sizeof line[0], L"Lacquera: \"%ls\" holds no theme section; defaults used\n",
                 g_szThemePath);
        OutputDebugStringW(line);
    }
}

// Null means Lacquera.thm in the program's folder. A path with a drive letter or a leading slash
// is taken as it is, and others are joined to the folder: themes\blue.thm is looked up below the
// program, not the current directory.
void ChooseThemePath(const wchar_t *path)
{
    const std::wstring folder = ExecutableFolderW();
    std::wstring chosen;
    if (!path)
        chosen = folder + L"Lacquera.thm";
    else if (!(path[0] && path[1] == L':') && path[0] != L'\\' && path[0] != L'/')
        chosen = folder + path;
    else
        chosen = path;
    // The new path is complete in `chosen` before the buffer is written, so a caller may pass
    // ThemePath() itself. wcsncpy adds no terminator when it cuts a long path, so the last
    // character is set by hand.
    wcsncpy(g_szThemePath, chosen.c_str(), MAX_PATH - 1);
    g_szThemePath[MAX_PATH - 1] = L'\0';
}

BOOL CALLBACK LoadDefaultScheme(INIT_ONCE *, void *, void **)
{
    // Checked again because an explicit load may have started since EnsureColorScheme looked; the
    // default theme must not replace it.
    if (!g_schemeLoaded)
        LoadColorScheme(static_cast<const wchar_t *>(nullptr), 0);
    return TRUE;
}

} // namespace

const wchar_t *ThemePath()
{
    return g_szThemePath;
}

// Called before scheme colours are used. Once a load has started it costs a single test, and an
// explicit LoadColorScheme beforehand keeps the default theme from being read.
void EnsureColorScheme()
{
    if (!g_schemeLoaded)
        InitOnceExecuteOnce(&g_defaultSchemeOnce, LoadDefaultScheme, nullptr, nullptr);
}

} // namespace lqa

// Replaces the current scheme and returns true even when the file can't be opened; the profile
// then holds nothing and ReadScheme fills in defaults. The second argument is unused.
bool LoadColorScheme(const wchar_t *path, DWORD)
{
    InterlockedExchange(&lqa::g_schemeLoaded, 1);
    lqa::ChooseThemePath(path);
    CSkinProfile profile;
    profile.Open(lqa::g_szThemePath, false);
    lqa::ReadScheme(profile);
    return true;
}

// For callers whose wchar_t is a typedef of unsigned short. Both types are 16 bits wide on
// Windows, so just the pointer type changes.
bool LoadColorScheme(const unsigned short *path, DWORD reserved)
{
    return LoadColorScheme(reinterpret_cast<const wchar_t *>(path), reserved);
}

bool LoadColorScheme(const char *path, DWORD reserved)
{
    wchar_t wide[MAX_PATH];
    // The conversion fails on bytes invalid in the ANSI code page and on paths that don't fit into
    // MAX_PATH. Such a path, like a null one, loads the default theme.
    const bool converted = path && MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, wide, MAX_PATH);
    return LoadColorScheme(converted ? wide : static_cast<const wchar_t *>(nullptr), reserved);
}
