// What the engine asks of the window it converts for while it builds a graph: the property
// pages of an installed compressor the user chose, shown before the conversion starts. The
// engine opens no UI itself; the shell implements this and hands it in once its window exists.
#pragma once

#include <windows.h>
#include <dshow.h>

class ICompressorPages {
public:
    // Shows the compressor's pages, if it has any, and returns when the user closed them.
    virtual void ShowCompressorPages(IBaseFilter* compressor) = 0;

protected:
    ~ICompressorPages() = default;
};

// The pages the next graphs ask; null (the default, and with no window) shows none. The
// object is not owned and must outlive every graph built while it is set.
void SetCompressorPages(ICompressorPages* pages);
ICompressorPages* GetCompressorPages();
