#include "uilib/controls/MenuFonts.h"

namespace lqa {

namespace {

HFONT g_menuFont;
HFONT g_boldFont;
LONG g_fontUsers;

} // namespace

void AcquireMenuFonts()
{
    if (g_fontUsers++ > 0)
        return;
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof metrics.lfMenuFont, &metrics.lfMenuFont);
    }
    g_menuFont = CreateFontIndirectW(&metrics.lfMenuFont);
    LOGFONTW bold = metrics.lfMenuFont;
    bold.lfWeight = bold.lfWeight + 300 > 900 ? 900 : bold.lfWeight + 300;
    g_boldFont = CreateFontIndirectW(&bold);
}

void ReleaseMenuFonts()
{
    if (g_fontUsers <= 0 || --g_fontUsers > 0)
        return;
    DeleteObject(g_menuFont);
    DeleteObject(g_boldFont);
    g_menuFont = g_boldFont = nullptr;
}

HFONT MenuFont(bool bold)
{
    return bold ? g_boldFont : g_menuFont;
}

void MakeOwnerDrawn(HMENU menu)
{
    if (!menu)
        return;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_SUBMENU | MIIM_ID;
        if (!GetMenuItemInfoW(menu, UINT(i), TRUE, &info))
            continue;
        if (info.hSubMenu)
            MakeOwnerDrawn(info.hSubMenu);
        // The painter reads items by command id. An extended menu resource gives its popups
        // id 0, the separators' id, and a search by command returns a popup only when nothing
        // else has its id: the popup would be drawn as a separator. A popup sends no command,
        // so it takes its submenu's handle as its id, as a popup appended at run time has.
        if (info.hSubMenu && info.wID == 0) {
            MENUITEMINFOW id = {};
            id.cbSize = sizeof id;
            id.fMask = MIIM_ID;
            id.wID = UINT(reinterpret_cast<UINT_PTR>(info.hSubMenu));
            SetMenuItemInfoW(menu, UINT(i), TRUE, &id);
        }
        if (!(info.fType & MFT_OWNERDRAW)) {
            info.fMask = MIIM_FTYPE;
            info.fType |= MFT_OWNERDRAW;
            SetMenuItemInfoW(menu, UINT(i), TRUE, &info);
        }
    }
}

} // namespace lqa
