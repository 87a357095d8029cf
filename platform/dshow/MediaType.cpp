/*
 * Manages media types that own their format block, and converts between FOURCC codes and subtype
 * GUIDs. The constructors start from the empty state of InitMediaType, copying goes through Set,
 * and the destructor frees the block. The format buffer methods change pbFormat and cbFormat
 * together, so that the length always describes the block held.
 */
#include "platform/dshow/MediaType.h"

#include <cstring>

CMediaType::CMediaType() { InitMediaType(); }

CMediaType::CMediaType(const GUID *type)
{
    InitMediaType();
    majortype = *type;
}

// *phr is written only on failure, so the caller must set it to a success code beforehand.
CMediaType::CMediaType(const AM_MEDIA_TYPE &rt, HRESULT *phr)
{
    InitMediaType();
    HRESULT hr = Set(rt);
    if (phr && FAILED(hr))
        *phr = hr;
}

CMediaType::CMediaType(const CMediaType &rt, HRESULT *phr) : AM_MEDIA_TYPE()
{
    InitMediaType();
    HRESULT hr = Set(rt);
    if (phr && FAILED(hr))
        *phr = hr;
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType &CMediaType::operator=(const AM_MEDIA_TYPE &rt)
{
    Set(rt);
    return *this;
}

CMediaType &CMediaType::operator=(const CMediaType &rt)
{
    Set(rt);
    return *this;
}

// Compares the three GUIDs and the format bytes only; sample size and the fixed-size and
// compression flags do not count.
bool CMediaType::operator==(const CMediaType &rt) const
{
    return majortype == rt.majortype && subtype == rt.subtype && formattype == rt.formattype &&
           cbFormat == rt.cbFormat && (cbFormat == 0 || memcmp(pbFormat, rt.pbFormat, cbFormat) == 0);
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE &rt)
{
    // Copying onto itself must stop here, since the next step frees the block that would be the
    // source.
    if (&rt == static_cast<AM_MEDIA_TYPE *>(this))
        return S_OK;
    FreeMediaType(*this);
    HRESULT hr = CopyMediaType(this, &rt);
    // Clears whatever a failed copy left, so the destructor finds no stale format pointer.
    if (FAILED(hr))
        InitMediaType();
    return hr;
}

// Zero means variable size. lSampleSize then keeps its old value, but GetSampleSize reports 0.
void CMediaType::SetSampleSize(ULONG sz)
{
    if (sz == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = sz;
    }
}

BOOL CMediaType::SetFormat(const BYTE *pFormat, ULONG length)
{
    // AllocFormatBuffer also returns null for length 0, where it is no error. It zeroes or
    // replaces the current block, so pFormat must not point into it.
    if (!AllocFormatBuffer(length) && length)
        return FALSE;
    if (length)
        memcpy(pbFormat, pFormat, length);
    return TRUE;
}

BYTE *CMediaType::AllocFormatBuffer(ULONG length)
{
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    if (cbFormat == length && pbFormat) {
        memset(pbFormat, 0, length);
        return pbFormat;
    }
    BYTE *p = static_cast<BYTE *>(CoTaskMemAlloc(length));
    if (!p)
        return nullptr;
    memset(p, 0, length);
    // The old block goes only after the new one exists, so a failed allocation leaves the type
    // unchanged.
    ResetFormatBuffer();
    pbFormat = p;
    cbFormat = length;
    return p;
}

BYTE *CMediaType::ReallocFormatBuffer(ULONG length)
{
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    BYTE *p = static_cast<BYTE *>(CoTaskMemAlloc(length));
    if (!p)
        return nullptr;
    memset(p, 0, length);
    // Growing from 40 to 60 bytes keeps all 40 and leaves 20 zero bytes; shrinking from 60 to 40
    // keeps the first 40.
    if (pbFormat)
        memcpy(p, pbFormat, cbFormat < length ? cbFormat : length);
    ResetFormatBuffer();
    pbFormat = p;
    cbFormat = length;
    return p;
}

void CMediaType::ResetFormatBuffer()
{
    if (pbFormat)
        CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

// Overwrites pbFormat without freeing it, so a type that holds a block must release it first, as
// Set does.
void CMediaType::InitMediaType()
{
    memset(static_cast<AM_MEDIA_TYPE *>(this), 0, sizeof(AM_MEDIA_TYPE));
    bFixedSizeSamples = TRUE;
    lSampleSize = 1;
}

// The argument is the pattern and its GUID_NULL fields match anything. A null format type also
// skips the comparison of the format blocks.
BOOL CMediaType::MatchesPartial(const CMediaType *p) const
{
    if (p->majortype != GUID_NULL && p->majortype != majortype)
        return FALSE;
    if (p->subtype != GUID_NULL && p->subtype != subtype)
        return FALSE;
    if (p->formattype != GUID_NULL) {
        if (p->formattype != formattype || p->cbFormat != cbFormat)
            return FALSE;
        if (cbFormat && memcmp(p->pbFormat, pbFormat, cbFormat) != 0)
            return FALSE;
    }
    return TRUE;
}

// A null subtype alone does not make the type partial.
BOOL CMediaType::IsPartiallySpecified() const
{
    return majortype == GUID_NULL || formattype == GUID_NULL;
}

namespace {
// {XXXXXXXX-0000-0010-8000-00AA00389B71}
const GUID kFourCCBase = {0x00000000, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
}

GUID FourCCToGuid(DWORD fourcc)
{
    GUID g = kFourCCBase;
    g.Data1 = fourcc;
    return g;
}

// Only Data1 may differ from the base GUID. *pfourcc stays untouched when the answer is false, and
// pfourcc may be null for a mere test.
bool GuidToFourCC(const GUID &g, DWORD *pfourcc)
{
    if (g.Data2 != kFourCCBase.Data2 || g.Data3 != kFourCCBase.Data3 ||
        memcmp(g.Data4, kFourCCBase.Data4, sizeof(g.Data4)) != 0)
        return false;
    if (pfourcc)
        *pfourcc = g.Data1;
    return true;
}

DWORD DibRowBytes(LONG width, WORD bitCount)
{
    if (width < 0)
        width = -width;
    // Computed in 64 bits so the product cannot wrap. Width 5 at 24 bits gives 120 bits, which
    // rounds up to 4 units of 32 bits, or 16 bytes.
    unsigned long long bits = (unsigned long long)(unsigned long)width * bitCount;
    unsigned long long bytes = ((bits + 31) / 32) * 4;
    return bytes > 0x7fffffffULL ? 0 : DWORD(bytes);
}
