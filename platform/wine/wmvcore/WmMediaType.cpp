/*
 * Stores a media type and its format bytes, and writes both into one caller-supplied buffer. The
 * constructors copy the bytes into the vector and leave the stored record's pointer null. CopyOut
 * rebuilds that pointer for each buffer it fills.
 */
#include "platform/wine/wmvcore/WmMediaType.h"

#include <dshow.h>

#include <cstring>

CWmType::CWmType() : m_header() {}

CWmType::CWmType(const WM_MEDIA_TYPE &type) : m_header(type)
{
    if (type.pbFormat && type.cbFormat)
        m_format.assign(type.pbFormat, type.pbFormat + type.cbFormat);
    // These pointers came from the caller's record, so keeping them would leave this object
    // referring to memory it does not own.
    m_header.pUnk = nullptr;
    m_header.cbFormat = ULONG(m_format.size());
    m_header.pbFormat = nullptr;
}

CWmType::CWmType(REFGUID major, REFGUID sub, REFGUID formatType, const void *format, ULONG formatSize) : m_header()
{
    m_header.majortype = major;
    m_header.subtype = sub;
    m_header.formattype = formatType;
    m_header.bFixedSizeSamples = major == MEDIATYPE_Audio;
    m_header.bTemporalCompression = major == MEDIATYPE_Video;
    const BYTE *bytes = static_cast<const BYTE *>(format);
    if (bytes && formatSize)
        m_format.assign(bytes, bytes + formatSize);
    m_header.cbFormat = ULONG(m_format.size());
}

HRESULT CWmType::CopyOut(WM_MEDIA_TYPE *type, DWORD *size) const
{
    if (!size)
        return E_POINTER;
    const DWORD needed = DWORD(sizeof(WM_MEDIA_TYPE) + m_format.size());
    if (!type) {
        *size = needed;
        return S_OK;
    }
    if (*size < needed) {
        *size = needed;
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    *type = m_header;
    type->pUnk = nullptr;
    type->cbFormat = ULONG(m_format.size());
    // The pointer leads into the caller's own buffer, so it is valid only while that buffer lives.
    // An 18-byte format starts directly after the record.
    type->pbFormat = m_format.empty() ? nullptr : reinterpret_cast<BYTE *>(type) + sizeof(WM_MEDIA_TYPE);
    if (!m_format.empty())
        memcpy(type->pbFormat, m_format.data(), m_format.size());
    *size = needed;
    return S_OK;
}
