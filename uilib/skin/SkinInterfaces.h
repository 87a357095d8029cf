// The faces a skinned frame shows its elements: painting from the skin image and tooltips.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "uilib/include/Lacquera.h"

// {F25BED43-6319-4C80-9A51-B52FC2EC3A54}
const GUID IID_ISkinPainter = {0xF25BED43, 0x6319, 0x4C80, {0x9A, 0x51, 0xB5, 0x2F, 0xC2, 0xEC, 0x3A, 0x54}};
// {5E4E8A0B-A03A-44CF-8D73-91926CC4D7E3}
const GUID IID_ISkinToolTipProvider = {0x5E4E8A0B, 0xA03A, 0x44CF, {0x8D, 0x73, 0x91, 0x92, 0x6C, 0xC4, 0xD7, 0xE3}};
// {47B2EFD1-93AE-4D1B-BB6A-1602FDEDAD4B}
const GUID IID_ISkinFrame = {0x47B2EFD1, 0x93AE, 0x4D1B, {0xBB, 0x6A, 0x16, 0x02, 0xFD, 0xED, 0xAD, 0x4B}};

struct ISkinPainter : public IUnknown {
    // The frame's background (gradient and border tiles) under a rectangle.
    virtual void STDMETHODCALLTYPE PaintBackground(HDC hdc, const RECT *rect) = 0;
    virtual void STDMETHODCALLTYPE DrawImage(HDC hdc, const RECT *dst, const SKINAREA *src, BYTE opacity) = 0;
    virtual void STDMETHODCALLTYPE DrawImageAt(HDC hdc, int x, int y, const SKINAREA *src, BYTE opacity) = 0;
};

// Tools are rectangles of the frame in window coordinates, keyed by element id.
struct ISkinToolTipProvider : public IUnknown {
    virtual BOOL STDMETHODCALLTYPE AddTool(UINT id, const RECT *rect, const wchar_t *text) = 0;
    virtual void STDMETHODCALLTYPE DelTool(UINT id) = 0;
    virtual void STDMETHODCALLTYPE SetToolRect(UINT id, const RECT *rect) = 0;
    virtual void STDMETHODCALLTYPE UpdateTipText(UINT id, const wchar_t *text) = 0;
    virtual int STDMETHODCALLTYPE GetToolText(UINT id, wchar_t *buffer, int size) = 0;
};

struct ISkinFrame : public IUnknown {
    virtual HWND STDMETHODCALLTYPE GetHwnd() = 0;
    // Window coordinates; null repaints the whole frame.
    virtual void STDMETHODCALLTYPE Invalidate(const RECT *rect) = 0;
    virtual ~ISkinFrame() {}
};
