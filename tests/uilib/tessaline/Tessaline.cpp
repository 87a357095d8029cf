// A stand-in for the outside HTML library that Lacquera draws HTML texts with. It draws with
// the widgets' HTML drawer and records every call, so tests can see what the library asked.
#include <windows.h>

#include <string>

#include "platform/widgets/HtmlDrawer.h"

namespace {

struct CRecordedCall {
    std::string text;
    int length = 0;
    RECT rect = {};
    UINT format = 0;
};

int g_calls = 0;
CRecordedCall g_last;

} // namespace

extern "C" __declspec(dllexport) int WINAPI DrawHTML(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format)
{
    ++g_calls;
    g_last.text = text ? text : "";
    g_last.length = length;
    g_last.rect = rect ? *rect : RECT{};
    g_last.format = format;
    if (!text || !rect)
        return 0;
    CHtmlDrawer drawer;
    drawer.SetDefaultTextColor(GetTextColor(hdc));
    drawer.SetText(length < 0 ? text : std::string(text, size_t(length)).c_str());
    drawer.Draw(hdc, *rect);
    return 1;
}

// The number of DrawHTML calls so far, and the last one's arguments.
extern "C" __declspec(dllexport) int TessalineCallCount()
{
    return g_calls;
}

extern "C" __declspec(dllexport) void TessalineLastCall(char *text, int size, int *length, RECT *rect, UINT *format)
{
    if (text && size > 0)
        lstrcpynA(text, g_last.text.c_str(), size);
    if (length)
        *length = g_last.length;
    if (rect)
        *rect = g_last.rect;
    if (format)
        *format = g_last.format;
}
