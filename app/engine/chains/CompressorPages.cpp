/*
 * One process-wide pointer, null until set; the setter replaces it, the getter returns it.
 */
#include "app/engine/chains/CompressorPages.h"

namespace {

ICompressorPages* g_pCompressorPages = nullptr;

}  // namespace

void SetCompressorPages(ICompressorPages* pages)
{
    g_pCompressorPages = pages;
}

ICompressorPages* GetCompressorPages()
{
    return g_pCompressorPages;
}
