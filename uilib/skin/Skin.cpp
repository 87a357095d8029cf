/*
 * Loads PNG images once per process and draws them, whole or in part, with their alpha. A CSkin
 * holds at most one SkinResource, which Acquire finds or makes under a key: the file path, or the
 * text from ResourceKey for a module resource. Objects with the same key share one bitmap and one
 * memory DC, and Free destroys these when the last user lets go. The list and the use counts
 * change under the library lock, which drawing and copying also hold while they use the shared DC.
 */
#include "uilib/skin/Skin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/Lock.h"
#include "uilib/skin/ColorMath.h"
#include "uilib/skin/Dib.h"
#include "uilib/skin/LibraryState.h"
#include "uilib/skin/ProfileFiles.h"
#include "uilib/skin/SkinPath.h"
#include "uilib/skin/VoidPtrArray.h"

namespace {

// The process's images. Only the pointer block is freed at exit; images still held then stay.
CPtrArray<CSkin::SkinResource> g_resources;

bool ValidArea(const SKINAREA *a)
{
    return a && a->cx > 0 && a->cy > 0;
}

// The image's pixels as a 32-bit DIB section with alpha 255 where the source has none.
HBITMAP To32Bit(HBITMAP bitmap)
{
    BITMAP bm;
    // Takes over the bitmap: a 32-bit one comes back unchanged, any other is deleted, whether or
    // not its conversion succeeds. The caller only keeps the returned handle.
    if (!GetObjectW(bitmap, sizeof bm, &bm) || bm.bmBitsPixel == 32)
        return bitmap;
    void *bits = nullptr;
    HBITMAP dib = lqa::CreateDib32(bm.bmWidth, bm.bmHeight, &bits);
    if (!dib) {
        DeleteObject(bitmap);
        return nullptr;
    }
    HDC src = CreateCompatibleDC(nullptr), dst = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSrc = SelectObject(src, bitmap), oldDst = SelectObject(dst, dib);
    BitBlt(dst, 0, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
    SelectObject(src, oldSrc);
    SelectObject(dst, oldDst);
    DeleteDC(src);
    DeleteDC(dst);
    // GDI may still have the BitBlt queued; it must be finished before the pixels are touched
    // directly, or it could overwrite the alpha written below.
    GdiFlush();
    DIBSECTION d;
    lqa::GetDib32(dib, &d);
    for (int y = 0; y < bm.bmHeight; ++y)
        for (int x = 0; x < bm.bmWidth; ++x)
            lqa::DibPixel(d, x, y)->a = 255;
    DeleteObject(bitmap);
    return dib;
}

char *CopyKey(const std::string &key)
{
    char *copy = static_cast<char *>(std::malloc(key.size() + 1));
    if (copy)
        std::memcpy(copy, key.c_str(), key.size() + 1);
    return copy;
}

} // namespace

CSkin::~CSkin()
{
    Free();
}

HRESULT CSkin::QueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_ISkin)) {
        *out = static_cast<ISkin *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG CSkin::AddRef()
{
    return ULONG(++m_refs);
}

ULONG CSkin::Release()
{
    // The count is kept in a local because m_refs is gone once the object has deleted itself.
    const long refs = --m_refs;
    if (refs == 0)
        delete this;
    return ULONG(refs);
}

// Points this object at the image stored under `key`, calling `load` only if there is none yet.
// The old image is released first, so a failure leaves the object empty. The lock covers lookup,
// loading and adding, so two threads asking for the same key cannot both load it.
template <class LoadFn>
bool CSkin::Acquire(const char *key, LoadFn load)
{
    Free();
    CLockGuard lock(*lqa::LibraryLock());
    for (int i = 0; i < g_resources.m_count; ++i) {
        SkinResource *r = g_resources[i];
        // The comparison ignores case, so "Skin.png" and "SKIN.PNG" in one folder share an entry.
        if (lstrcmpiA(r->key, key) == 0) {
            ++r->uses;
            m_resource = r;
            return true;
        }
    }
    HBITMAP bitmap = load();
    if (bitmap)
        bitmap = To32Bit(bitmap);
    if (!bitmap)
        return false;
    SkinResource *r = new (std::nothrow) SkinResource{CopyKey(key), CreateCompatibleDC(nullptr), bitmap, nullptr, 1};
    // Whatever was made before the failing step is undone. The bitmap is not yet selected into the
    // DC, so it can be deleted directly.
    if (!r || !r->key || !r->hDC || g_resources.Add(r) < 0) {
        if (r) {
            std::free(r->key);
            if (r->hDC)
                DeleteDC(r->hDC);
            delete r;
        }
        DeleteObject(bitmap);
        return false;
    }
    // The DC's original bitmap is remembered because Free has to put it back before deleting ours.
    r->oldBitmap = SelectObject(r->hDC, bitmap);
    m_resource = r;
    return true;
}

bool CSkin::Load(const char *path)
{
    if (!path) {
        Free();
        return false;
    }
    std::string full = path;
    // Relative paths start at the executable's folder, not at the current directory, so the key
    // does not depend on where the process was started.
    if (lqa::IsRelativePath(full))
        full = lqa::ExecutableFolder() + full;
    return Acquire(full.c_str(), [&full] { return LoadPNG(full.c_str()); });
}

bool CSkin::LoadResource(HINSTANCE module, const wchar_t *name)
{
    const std::string key = lqa::ResourceKey(module, name);
    // An empty key means that the resource name could not be converted; the object is emptied just
    // as after a failed load.
    if (key.empty()) {
        Free();
        return false;
    }
    return Acquire(key.c_str(), [module, name] { return LoadPNGFromResource(module, name); });
}

void CSkin::Free()
{
    if (!m_resource)
        return;
    CLockGuard lock(*lqa::LibraryLock());
    SkinResource *r = m_resource;
    m_resource = nullptr;
    // Other objects still use the image; this one has only given up its share.
    if (--r->uses > 0)
        return;
    // The entry leaves the list under the same lock that Acquire searches with, so no one can pick
    // up an image being destroyed.
    for (int i = 0; i < g_resources.m_count; ++i) {
        if (g_resources[i] == r) {
            g_resources.RemoveAt(i);
            break;
        }
    }
    // GDI does not delete a bitmap that is selected into a DC, hence the original goes back first.
    SelectObject(r->hDC, r->oldBitmap);
    DeleteObject(r->bitmap);
    DeleteDC(r->hDC);
    std::free(r->key);
    delete r;
}

void CSkin::Draw(HDC hdc, const SKINAREA *dst, const SKINAREA *src, BYTE opacity)
{
    if (!m_resource || !ValidArea(dst) || !ValidArea(src))
        return;
    CLockGuard lock(*lqa::LibraryLock());
    // The constant opacity multiplies the alpha of each pixel: 255 leaves the image as it is, 0
    // makes it invisible.
    const BLENDFUNCTION blend = {AC_SRC_OVER, 0, opacity, AC_SRC_ALPHA};
    AlphaBlendLayout(hdc, dst->x, dst->y, dst->cx, dst->cy, m_resource->hDC, src->x, src->y, src->cx, src->cy,
                     blend);
}

void CSkin::DrawEffect(HDC hdc, const SKINAREA *dst, const SKINAREA *src, int effect, BYTE opacity)
{
    // Any other effect value draws the plain image.
    if (effect != SKIN_EFFECT_GREY && effect != SKIN_EFFECT_SEPIA) {
        Draw(hdc, dst, src, opacity);
        return;
    }
    if (!m_resource || !ValidArea(dst) || !ValidArea(src))
        return;
    // The effect is applied to a private copy, because the bitmap is shared and a change would
    // show in each object using it.
    HBITMAP copy = CopyArea(src->x, src->y, src->cx, src->cy);
    DIBSECTION dib;
    if (!lqa::GetDib32(copy, &dib)) {
        if (copy)
            DeleteObject(copy);
        return;
    }
    for (int y = 0; y < src->cy; ++y) {
        for (int x = 0; x < src->cx; ++x) {
            lqa::Bgra &p = *lqa::DibPixel(dib, x, y);
            p = effect == SKIN_EFFECT_GREY ? lqa::GreyEffectPixel(p) : lqa::SepiaEffectPixel(p);
        }
    }
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(mem, copy);
    const BLENDFUNCTION blend = {AC_SRC_OVER, 0, opacity, AC_SRC_ALPHA};
    // The copy holds just the source area, so it is read from 0, 0 and not from src->x, src->y.
    GdiAlphaBlend(hdc, dst->x, dst->y, dst->cx, dst->cy, mem, 0, 0, src->cx, src->cy, blend);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(copy);
}

void CSkin::DrawAt(HDC hdc, int x, int y)
{
    SIZE size;
    GetSize(&size);
    // Without an image the size is 0 x 0, which Draw rejects.
    const SKINAREA dst = {x, y, size.cx, size.cy}, src = {0, 0, size.cx, size.cy};
    Draw(hdc, &dst, &src, 255);
}

RECT *CSkin::GetImageBounds(RECT *out, const SKINAREA *src)
{
    SIZE size;
    GetSize(&size);
    const SKINAREA area = src ? *src : SKINAREA{0, 0, size.cx, size.cy};
    *out = RECT{area.x, area.y, area.x + area.cx, area.y + area.cy};
    // Threshold 1 counts each pixel that is not fully transparent. If none is found, or no region
    // can be made, the whole area remains the answer.
    if (HRGN region = CreateRegion(&area, 1)) {
        RECT box;
        if (GetRgnBox(region, &box) != NULLREGION) {
            // Region coordinates are relative to the area. For an area at x = 10 with visible
            // pixels 13 to 17, the box 3..8 is moved to 13..18.
            OffsetRect(&box, area.x, area.y);
            *out = box;
        }
        DeleteObject(region);
    }
    return out;
}

SIZE *CSkin::GetSize(SIZE *out)
{
    *out = SIZE{0, 0};
    BITMAP bm;
    if (m_resource && GetObjectW(m_resource->bitmap, sizeof bm, &bm)) {
        out->cx = bm.bmWidth;
        out->cy = bm.bmHeight;
    }
    return out;
}

// The DC belongs to the shared image: callers must not delete it, and it lasts only as long as the
// image is held.
HDC CSkin::GetDC()
{
    return m_resource ? m_resource->hDC : nullptr;
}

// The caller owns the returned bitmap and deletes it, as DrawEffect does.
HBITMAP CSkin::CopyArea(int x, int y, int cx, int cy)
{
    if (!m_resource)
        return nullptr;
    void *bits = nullptr;
    HBITMAP copy = lqa::CreateDib32(cx, cy, &bits);
    if (!copy)
        return nullptr;
    CLockGuard lock(*lqa::LibraryLock());
    HDC mem = CreateCompatibleDC(m_resource->hDC);
    HGDIOBJ old = SelectObject(mem, copy);
    BitBlt(mem, 0, 0, cx, cy, m_resource->hDC, x, y, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    // Callers read the pixels directly, so the copy has to be complete on return.
    GdiFlush();
    return copy;
}

HRGN CSkin::CreateRegion(const SKINAREA *src, BYTE threshold)
{
    if (!m_resource)
        return nullptr;
    SIZE size;
    GetSize(&size);
    const SKINAREA area = src ? *src : SKINAREA{0, 0, size.cx, size.cy};
    std::vector<RECT> runs;
    {
        CLockGuard lock(*lqa::LibraryLock());
        runs = lqa::AlphaRuns(m_resource->bitmap, area, threshold);
    }
    // Region data grows by 100 rectangles at a time.
    const size_t capacity = (runs.size() + 99) / 100 * 100 + (runs.empty() ? 100 : 0);
    // No run or one run reserves 100 rectangles, 101 runs reserve 200; nCount tells how many are
    // in use.
    std::vector<BYTE> block(sizeof(RGNDATAHEADER) + capacity * sizeof(RECT));
    RGNDATA *data = reinterpret_cast<RGNDATA *>(block.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = DWORD(runs.size());
    data->rdh.nRgnSize = DWORD(runs.size() * sizeof(RECT));
    RECT bounds = {0, 0, 0, 0};
    for (size_t i = 0; i < runs.size(); ++i) {
        const RECT &r = runs[i];
        if (i == 0)
            bounds = r;
        else
            UnionRect(&bounds, &bounds, &r);
    }
    data->rdh.rcBound = bounds;
    std::memcpy(data->Buffer, runs.data(), runs.size() * sizeof(RECT));
    return ExtCreateRegion(nullptr, DWORD(block.size()), data);
}

// Counts distinct images, not users: two objects showing the same file count as one.
int CSkin::CachedImageCount()
{
    CLockGuard lock(*lqa::LibraryLock());
    return g_resources.m_count;
}

namespace lqa {

// Builds the cache key of a module resource: "res:", the module's address, then "#101" for an
// integer id or the name in UTF-8. The address keeps equal names in different modules apart. A
// name that cannot be converted or does not fit gives an empty key.
std::string ResourceKey(HINSTANCE module, const wchar_t *name)
{
    char key[64 + 4 * MAX_PATH];
    if (IS_INTRESOURCE(name)) {
        std::snprintf(key, sizeof key, "res:%p:#%u", static_cast<void *>(module), unsigned(ULONG_PTR(name)));
        return key;
    }
    char text[4 * MAX_PATH];
    if (!WideCharToMultiByte(CP_UTF8, 0, name, -1, text, sizeof text, nullptr, nullptr))
        return std::string();
    std::snprintf(key, sizeof key, "res:%p:%s", static_cast<void *>(module), text);
    return key;
}

std::vector<RECT> AlphaRuns(HBITMAP bitmap, const SKINAREA &area, BYTE threshold)
{
    std::vector<RECT> runs;
    DIBSECTION dib;
    if (!GetDib32(bitmap, &dib))
        return runs;
    // Only the part of the area inside the bitmap is scanned, but results stay relative to the
    // area's own origin: with area.x = -5, a run starting at pixel 0 is reported at 5.
    const int left = area.x < 0 ? 0 : area.x, top = area.y < 0 ? 0 : area.y;
    int right = area.x + area.cx, bottom = area.y + area.cy;
    if (right > dib.dsBm.bmWidth)
        right = dib.dsBm.bmWidth;
    if (bottom > dib.dsBm.bmHeight)
        bottom = dib.dsBm.bmHeight;
    GdiFlush();
    for (int y = top; y < bottom; ++y) {
        const Bgra *row = DibPixel(dib, 0, y);
        // Alphas 0, 255, 255, 0, 255 at threshold 1 give the runs 1..3 and 4..5, each one pixel
        // high with an exclusive right edge.
        for (int x = left; x < right;) {
            if (row[x].a < threshold) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < right && row[x].a >= threshold)
                ++x;
            runs.push_back(RECT{start - area.x, y - area.y, x - area.x, y - area.y + 1});
        }
    }
    return runs;
}

} // namespace lqa
