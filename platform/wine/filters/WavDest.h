// WavDest stand-in: audio in, a RIFF/WAVE byte stream out. The fmt chunk is the input's whole
// WAVEFORMATEX (with cbSize and its extra bytes); a fact chunk follows for formats other than
// PCM. The sizes are patched at end of stream and at Stop; when the downstream pin has no
// IStream (a tee), the header is rewritten after every sample so the file is whole at any time.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <vector>

#include "platform/dshow/FilterHelpers.h"
#include "platform/dshow/StreamDest.h"

class CWavDest : public CStreamDest {
public:
    template <class T>
    friend CUnknown *WINAPI NewFilter(LPUNKNOWN pUnk, HRESULT *phr);

private:
    CWavDest(LPUNKNOWN pUnk, HRESULT *phr);
    std::vector<uint8_t> Header() const;

    HRESULT CheckInputType(const CMediaType *pmt) override;
    void StartFile() override;
    HRESULT WriteData(const BYTE *data, ULONG len) override;
    // Pads the data and writes the final header.
    HRESULT FinishFile() override;

    ULONGLONG m_dataBytes;
    ULONG m_headerBytes;
};
