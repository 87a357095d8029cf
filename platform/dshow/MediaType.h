// AM_MEDIA_TYPE helpers. Format blocks are always allocated with CoTaskMemAlloc, because
// other filters (Wine's among them) free the types we hand out with CoTaskMemFree.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "base/MediaTypes.h"

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID *majortype);
    CMediaType(const AM_MEDIA_TYPE &rt, HRESULT *phr = nullptr);
    CMediaType(const CMediaType &rt, HRESULT *phr = nullptr);
    ~CMediaType();

    CMediaType &operator=(const AM_MEDIA_TYPE &rt);
    CMediaType &operator=(const CMediaType &rt);
    bool operator==(const CMediaType &rt) const;
    bool operator!=(const CMediaType &rt) const { return !(*this == rt); }

    // Deep copy; E_OUTOFMEMORY leaves this type empty.
    HRESULT Set(const AM_MEDIA_TYPE &rt);
    HRESULT Set(const CMediaType &rt) { return Set(static_cast<const AM_MEDIA_TYPE &>(rt)); }

    BOOL IsValid() const { return majortype != GUID_NULL; }

    const GUID *Type() const { return &majortype; }
    void SetType(const GUID *ptype) { majortype = *ptype; }
    const GUID *Subtype() const { return &subtype; }
    void SetSubtype(const GUID *ptype) { subtype = *ptype; }
    const GUID *FormatType() const { return &formattype; }
    void SetFormatType(const GUID *pformattype) { formattype = *pformattype; }

    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    ULONG GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }
    void SetSampleSize(ULONG sz);
    void SetVariableSize() { bFixedSizeSamples = FALSE; }
    void SetTemporalCompression(BOOL bCompressed) { bTemporalCompression = bCompressed; }

    ULONG FormatLength() const { return cbFormat; }
    BYTE *Format() const { return pbFormat; }
    // Copies length bytes into a new format block; FALSE when out of memory.
    BOOL SetFormat(const BYTE *pFormat, ULONG length);
    // A zeroed block of length bytes (kept when it is already that size); null on failure.
    BYTE *AllocFormatBuffer(ULONG length);
    // Resizes the block keeping min(old, new) bytes; null on failure (the old block stays).
    BYTE *ReallocFormatBuffer(ULONG length);
    void ResetFormatBuffer();

    // Empties the type: no major type, fixed size samples of 1 byte, no format block.
    void InitMediaType();

    // True when every non-null GUID of the partial type equals ours.
    BOOL MatchesPartial(const CMediaType *ppartial) const;
    // True when the major type or the format type is a wildcard.
    BOOL IsPartiallySpecified() const;
};

// The media subtype GUID of a FOURCC: the four characters as Data1, then
// -0000-0010-8000-00AA00389B71.
GUID FourCCToGuid(DWORD fourcc);
inline constexpr DWORD MakeFourCC(char a, char b, char c, char d)
{
    return DWORD(BYTE(a)) | (DWORD(BYTE(b)) << 8) | (DWORD(BYTE(c)) << 16) | (DWORD(BYTE(d)) << 24);
}
// True when g is a FOURCC subtype; *pfourcc receives the code.
bool GuidToFourCC(const GUID &g, DWORD *pfourcc);

class FOURCCMap : public GUID {
public:
    explicit FOURCCMap(DWORD fourcc) : GUID(FourCCToGuid(fourcc)) {}
    DWORD GetFOURCC() const { return Data1; }
};

// Bytes of one uncompressed DIB row: ((width * bits + 31) / 32) * 4. 0 on overflow of 31 bits.
DWORD DibRowBytes(LONG width, WORD bitCount);
