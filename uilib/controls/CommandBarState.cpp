// The command bar's saved band layout: one REG_BINARY value "<name> #<index>" per band under
// HKEY_CURRENT_USER\<subKey>, each the 80-byte record of BandRecord.h.
#include "uilib/controls/CommandBar.h"

#include <cstdio>

#include "uilib/controls/BandRecord.h"

namespace {

// Stores the order, style and width of the bands and restores them. SaveState numbers its values
// by current position, while the band's id inside the record tells which band it was. LoadState
// goes through the positions in order, moves the band with the saved id into place and then
// applies its width and merged style. Both get their value names here, where a null name counts as
// empty and an overlong one is cut to fit the buffer.
void ValueName(char (&out)[300], LPCSTR name, int index)
{
    snprintf(out, sizeof out, "%s #%d", name ? name : "", index);
}

} // namespace

BOOL CCommandBar::SaveState(LPCSTR subKey, LPCSTR name)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return FALSE;
    const int count = BandCount();
    for (int i = 0; i < count; ++i) {
        REBARBANDINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = RBBIM_STYLE | RBBIM_SIZE | RBBIM_ID;
        SendMessageW(m_hWnd, RB_GETBANDINFOW, WPARAM(i), reinterpret_cast<LPARAM>(&info));
        uint8_t record[lqa::kBandRecordSize];
        lqa::WriteBandRecord({info.fStyle, info.cx, info.wID}, record);
        char value[300];
        ValueName(value, name, i);
        RegSetValueExA(key, value, 0, REG_BINARY, record, sizeof record);
    }
    RegCloseKey(key);
    return TRUE;
}

BOOL CCommandBar::LoadState(LPCSTR subKey, LPCSTR name)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return FALSE;
    const int count = BandCount();
    for (int i = 0; i < count; ++i) {
        char value[300];
        ValueName(value, name, i);
        // The spare byte lets an 81-byte value arrive with its real size for ReadBandRecord to
        // judge; longer ones make the query fail. A value that cannot be used leaves its position
        // as it is.
        uint8_t record[lqa::kBandRecordSize + 1];
        DWORD type = 0, size = sizeof record;
        lqa::BandState saved;
        if (RegQueryValueExA(key, value, nullptr, &type, record, &size) != ERROR_SUCCESS || type != REG_BINARY ||
            !lqa::ReadBandRecord(record, size, saved))
            continue;
        // Negative if the bar has no band with this id now, for instance when a toolbar was not
        // added this time.
        const int from = int(SendMessageW(m_hWnd, RB_IDTOINDEX, saved.id, 0));
        if (from < 0)
            continue;
        // Positions before i are already settled. With bands 1, 2, 13 and saved order 13, 1, 2,
        // the first pass moves index 2 to 0 and the others then match.
        if (from != i)
            SendMessageW(m_hWnd, RB_MOVEBAND, WPARAM(from), LPARAM(i));
        REBARBANDINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = RBBIM_STYLE;
        // Read after the move, because only now does index i mean the saved band, whose current
        // style is needed for the merge.
        SendMessageW(m_hWnd, RB_GETBANDINFOW, WPARAM(i), reinterpret_cast<LPARAM>(&info));
        info.fMask = RBBIM_STYLE | RBBIM_SIZE | RBBIM_ID;
        info.fStyle = lqa::MergeBandStyle(info.fStyle, saved.style);
        info.cx = saved.width;
        info.wID = saved.id;
        SendMessageW(m_hWnd, RB_SETBANDINFOW, WPARAM(i), reinterpret_cast<LPARAM>(&info));
    }
    RegCloseKey(key);
    return TRUE;
}
