/*
 * Turns each stream of an AVI file into an output pin. MakePins wraps the reader in a read
 * function, has ReadAviIndex list the streams and chunks, then works out the media types and
 * builds the pins from both.
 */
#include "platform/wine/filters/AviSplitter.h"

#include <algorithm>
#include <cwchar>

#include "platform/wine/filters/AviStreamPin.h"
#include "platform/wine/filters/PlatformFilterIds.h"

CAviSplitter::CAviSplitter(LPUNKNOWN pUnk, HRESULT *phr)
    : CPullSplitter(NAME("AVI splitter"), pUnk, CLSID_KvAviSplitter, phr)
{
}

HRESULT CAviSplitter::MakePins(IAsyncReader *pReader, std::vector<std::unique_ptr<CPullStreamPin>> *pins)
{
    LONGLONG total = 0, available = 0;
    HRESULT hr = KV_STEP(pReader->Length(&total, &available));
    if (FAILED(hr))
        return hr;
    const kv::AviReadFn read = [pReader](uint64_t offset, uint32_t size, void *dst) {
        // SyncRead returns S_FALSE for a partial read, which must count as failure here.
        return size == 0 || pReader->SyncRead(LONGLONG(offset), LONG(size), static_cast<BYTE *>(dst)) == S_OK;
    };
    kv::AviContents contents;
    std::string error;
    if (!kv::ReadAviIndex(read, uint64_t(std::min(total, available)), &contents, &error))
        return LogFailedStep(VFW_E_INVALID_FILE_FORMAT, KV_HERE, error.c_str());
    std::vector<CMediaType> types(contents.streams.size());
    // All types are settled before the first pin is made, so one unsupported stream refuses the
    // file with pins untouched.
    for (size_t s = 0; s < contents.streams.size(); ++s) {
        std::string why;
        if (!CAviStreamPin::MediaTypeOf(contents.streams[s], &types[s], &why))
            return LogFailedStep(VFW_E_TYPE_NOT_ACCEPTED, KV_HERE,
                                   ("stream " + std::to_string(s) + ": " + why).c_str());
    }
    for (size_t s = 0; s < contents.streams.size(); ++s) {
        wchar_t name[16];
        swprintf(name, 16, L"Stream %02u", unsigned(s));
        hr = S_OK;
        std::unique_ptr<CPullStreamPin> pin(
            new (std::nothrow) CAviStreamPin(this, &m_lock, &hr, name, contents.streams[s], types[s], pReader));
        // A null pin means no memory; otherwise hr holds the constructor's error, and unique_ptr
        // frees the pin.
        if (!pin || FAILED(hr))
            return pin ? hr : E_OUTOFMEMORY;
        pins->push_back(std::move(pin));
    }
    return S_OK;
}
