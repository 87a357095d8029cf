// The border of a translucent skin: a layered popup of class "Lacquera::LayeredBorder" over
// the frame window, holding the frame's picture with per-pixel alpha, while the frame window
// itself keeps only its client area.
#pragma once

#include <windows.h>

class CSkinFrame;

class CLayeredBorder {
public:
    explicit CLayeredBorder(CSkinFrame *frame) : m_frame(frame) {}
    ~CLayeredBorder();
    CLayeredBorder(const CLayeredBorder &) = delete;
    CLayeredBorder &operator=(const CLayeredBorder &) = delete;

    enum { kKeepPosition = 1, kWindowSize = 2 };

    HWND Window() const { return m_hWnd; }
    void Show(bool show);
    // Paints the frame into a DIB section of the size and applies it to the layered window.
    void Paint(int x, int y, int width, int height, DWORD flags);
    // Posts one repaint until it is handled.
    void Invalidate();
    void TrackLeave();
    // The caption drag of the frame window: both windows move together; Escape or
    // WM_CANCELMODE put them back. Ends on the button's release, on capture loss and on
    // WM_QUIT (posted again for the outer loop). True when the window stayed where it was moved.
    bool MoveLoop(HWND frame, UINT command, int x, int y);

    // The 32-bit DIB section last applied, kept until the next paint.
    HBITMAP Picture() const { return m_picture; }

private:
    static LRESULT CALLBACK BorderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    CSkinFrame *m_frame;
    HWND m_hWnd = nullptr;
    HBITMAP m_picture = nullptr;
    bool m_repaintPosted = false;
    bool m_tracking = false;
};
