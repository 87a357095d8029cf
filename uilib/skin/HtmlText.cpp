// DrawHTML of the outside HTML library "Tessaline.dll". The library is not part of the
// program: it is taken only from this library's own folder (never by bare name, so a copy in
// the current folder is never loaded), once, and its absence means no HTML text.
#include "uilib/skin/SkinElements.h"

#include <string>

#include "uilib/skin/LibraryState.h"

namespace FWSkin {
namespace {

typedef int(WINAPI *DrawHtmlFn)(HDC, LPCSTR, int, LPRECT, UINT);

DrawHtmlFn FindDrawHtml()
{
    static bool s_tried = false;
    static DrawHtmlFn s_draw = nullptr;
    if (s_tried)
        return s_draw;
    s_tried = true;
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(lqa::LibraryModule(), path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    std::wstring full(path, n);
    full.erase(full.find_last_of(L"\\/") + 1);
    full += L"Tessaline.dll";
    HMODULE module = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module)
        s_draw = reinterpret_cast<DrawHtmlFn>(reinterpret_cast<void *>(GetProcAddress(module, "DrawHTML")));
    return s_draw;
}

} // namespace

bool DrawHtmlText(HDC hdc, const char *text, RECT *rect, UINT format)
{
    DrawHtmlFn draw = FindDrawHtml();
    if (!draw)
        return false;
    draw(hdc, text, -1, rect, format);
    return true;
}

} // namespace FWSkin
