/*
 * Validates and normalises audio format blocks, and negotiates buffer sizes with an allocator.
 * UsableWaveFormat should accept a type before WaveFormatBlock copies it, because the copy trusts
 * the block's cbSize.
 */
#include "platform/dshow/FilterHelpers.h"

#include <algorithm>

const WAVEFORMATEX *UsableWaveFormat(const CMediaType &mt)
{
    if (*mt.Type() != MEDIATYPE_Audio || *mt.FormatType() != FORMAT_WaveFormatEx ||
        mt.FormatLength() < sizeof(WAVEFORMAT))
        return nullptr;
    const WAVEFORMATEX *wf = reinterpret_cast<const WAVEFORMATEX *>(mt.Format());
    if (wf->nChannels == 0 || wf->nSamplesPerSec == 0 || wf->nAvgBytesPerSec == 0 || wf->nBlockAlign == 0)
        return nullptr;
    // Blocks of 14 to 17 bytes lack a whole cbSize and skip this test. With cbSize 22 a block
    // needs 18 + 22 = 40 bytes, so one of 30 is refused.
    if (mt.FormatLength() >= sizeof(WAVEFORMATEX) && sizeof(WAVEFORMATEX) + wf->cbSize > mt.FormatLength())
        return nullptr;
    return wf;
}

std::vector<uint8_t> WaveFormatBlock(const CMediaType &mt)
{
    std::vector<uint8_t> format(mt.Format(), mt.Format() + mt.FormatLength());
    // A 16-byte PCM block grows to 18 with cbSize 0, while a 50-byte block with cbSize 22 is cut
    // to 40.
    if (format.size() < sizeof(WAVEFORMATEX))
        format.resize(sizeof(WAVEFORMATEX), 0);
    else
        format.resize(sizeof(WAVEFORMATEX) + reinterpret_cast<const WAVEFORMATEX *>(mt.Format())->cbSize);
    return format;
}

HRESULT SizeAllocator(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pProp, long minBuffers, long minBytes)
{
    pProp->cBuffers = std::max(pProp->cBuffers, minBuffers);
    pProp->cbBuffer = std::max(pProp->cbBuffer, minBytes);
    if (pProp->cbAlign <= 0)
        pProp->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = KV_STEP(pAlloc->SetProperties(pProp, &actual));
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer >= minBytes ? S_OK : KV_STEP(VFW_E_SIZENOTSET);
}
