// The image cache behind ISkin: one premultiplied 32-bit bitmap per distinct file or
// resource in the process, selected into one memory DC and shared by every handle.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "uilib/include/Lacquera.h"

class CSkin : public ISkin {
public:
    struct SkinResource {
        char *key;  // full path, or module and resource name
        HDC hDC;
        HBITMAP bitmap;
        HGDIOBJ oldBitmap;
        long uses;
    };

    CSkin() = default;
    ~CSkin() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    bool STDMETHODCALLTYPE Load(const char *path) override;
    bool STDMETHODCALLTYPE LoadResource(HINSTANCE module, const wchar_t *name) override;
    void STDMETHODCALLTYPE Free() override;
    void STDMETHODCALLTYPE Draw(HDC hdc, const SKINAREA *dst, const SKINAREA *src, BYTE opacity) override;
    void STDMETHODCALLTYPE DrawEffect(HDC hdc, const SKINAREA *dst, const SKINAREA *src, int effect,
                                      BYTE opacity) override;
    void STDMETHODCALLTYPE DrawAt(HDC hdc, int x, int y) override;
    RECT *STDMETHODCALLTYPE GetImageBounds(RECT *out, const SKINAREA *src) override;
    SIZE *STDMETHODCALLTYPE GetSize(SIZE *out) override;
    HDC STDMETHODCALLTYPE GetDC() override;
    HBITMAP STDMETHODCALLTYPE CopyArea(int x, int y, int cx, int cy) override;
    HRGN STDMETHODCALLTYPE CreateRegion(const SKINAREA *src, BYTE threshold) override;

    // Number of images in the process's cache (for tests).
    static int CachedImageCount();

private:
    // Takes the cached image of `key`, or makes it with `load` and publishes it once its DC
    // and bitmap exist.
    template <class LoadFn>
    bool Acquire(const char *key, LoadFn load);

    long m_refs = 0;
    SkinResource *m_resource = nullptr;
};

namespace lqa {

// Cache key of a module's resource: the module handle and the name (an integer id, or the
// name's text) kept apart by separators; empty when the name cannot be converted.
std::string ResourceKey(HINSTANCE module, const wchar_t *name);

// Rows of the area (x, y, width, height, clamped to the bitmap) as one-pixel-high runs of
// pixels whose alpha is at least `threshold`, relative to the area's top-left corner.
std::vector<RECT> AlphaRuns(HBITMAP bitmap, const SKINAREA &area, BYTE threshold);

} // namespace lqa
