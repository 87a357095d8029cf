// A Windows Media type owned by value, handed out the runtime's way: the record with its format
// block right behind it in the caller's buffer, asked for by size first.
#pragma once

#include <windows.h>
#include <wmsdkidl.h>

#include <vector>

class CWmType {
public:
    CWmType();
    // Copies the record and its format block (pUnk is not kept).
    explicit CWmType(const WM_MEDIA_TYPE &type);
    // A type with a format block of the given bytes.
    CWmType(REFGUID major, REFGUID sub, REFGUID formatType, const void *format, ULONG formatSize);

    const WM_MEDIA_TYPE &Header() const { return m_header; }
    const BYTE *Format() const { return m_format.empty() ? nullptr : m_format.data(); }
    ULONG FormatSize() const { return ULONG(m_format.size()); }

    // With type null: *size becomes the bytes needed. Else the type is written when *size is
    // enough, ERROR_INSUFFICIENT_BUFFER otherwise.
    HRESULT CopyOut(WM_MEDIA_TYPE *type, DWORD *size) const;

private:
    WM_MEDIA_TYPE m_header;
    std::vector<BYTE> m_format;
};
