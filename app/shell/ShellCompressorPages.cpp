/*
 * Opens a compressor's property pages for the engine through one static object that carries the
 * owner window.
 */
#include "app/shell/ShellCompressorPages.h"

#include "app/engine/chains/CompressorPages.h"
#include "app/engine/graph/GraphHelpers.h"

namespace {

class CShellCompressorPages : public ICompressorPages {
public:
    void ShowCompressorPages(IBaseFilter* compressor) override { ShowFilterPropertyPages(m_owner, compressor); }

    HWND m_owner = nullptr;
};

CShellCompressorPages g_compressorPages;

}  // namespace

void ProvideCompressorPages(HWND owner)
{
    // The owner is set first, so pages being registered already have it.
    g_compressorPages.m_owner = owner;
    SetCompressorPages(owner ? &g_compressorPages : nullptr);
}
