/*
 * Reads dialog controls through window messages and checks a dialog's picture by pixel.
 * ShowAndShoot displays and paints the dialog, lets pending messages run, then captures it with
 * its frame; ControlRectInShot turns a control's place into that picture's coordinates, and
 * CountNear counts matching pixels there. The rectangle must come from the same dialog, unmoved
 * since the shot.
 */
#include "tests/app/shell/dialogs/DialogTestKit.h"

namespace kvtest {

std::string ControlText(HWND dlg, int id)
{
    char text[1024] = {};
    GetDlgItemTextA(dlg, id, text, sizeof text);
    return text;
}

int ComboCount(HWND dlg, int id)
{
    return static_cast<int>(SendDlgItemMessageA(dlg, id, CB_GETCOUNT, 0, 0));
}

int ComboSelection(HWND dlg, int id)
{
    return static_cast<int>(SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0));
}

std::string ComboItem(HWND dlg, int id, int index)
{
    char text[512] = {};
    SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

bool Enabled(HWND dlg, int id)
{
    return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE;
}

CPixelImage DialogTest::ShowAndShoot(HWND dlg, const std::string& name)
{
    ShowWindow(dlg, SW_SHOW);
    UpdateWindow(dlg);
    PumpProgramPending();
    CPixelImage shot = CaptureWindow(dlg);
    if (!shot.Empty())
        SavePng(shot, m_scratch->File(name + ".png"));
    return shot;
}

RECT ControlRectInShot(HWND dlg, int id)
{
    RECT rc = {};
    HWND control = GetDlgItem(dlg, id);
    GetWindowRect(control, &rc);
    // Screen coordinates become client coordinates here; adding the client origin then accounts
    // for the frame. A control at client (10, 20) with the origin at (4, 24) lies at (14, 44) in
    // the picture.
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&rc), 2);
    const POINT origin = ClientOrigin(dlg);
    OffsetRect(&rc, origin.x, origin.y);
    return rc;
}

int CountNear(const CPixelImage& shot, const RECT& rc, COLORREF color, int tolerance)
{
    int n = 0;
    for (int y = rc.top; y < rc.bottom && y < shot.height; ++y)
        for (int x = rc.left; x < rc.right && x < shot.width; ++x)
            if (x >= 0 && y >= 0 && ColorNear(shot.Color(x, y), color, tolerance))
                ++n;
    return n;
}

}  // namespace kvtest
