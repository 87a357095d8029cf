/*
 * Frames a filter's saved data with a version number stored as fixed-width text. Save writes the
 * number and then calls WriteToStream; Load reads it back and then calls ReadFromStream.
 */
#include "platform/dshow/PersistStream.h"

#include <dshow.h>
#include <strsafe.h>

CPersistStream::CPersistStream(IUnknown *, HRESULT *) : mPS_dwFileVersion(0), m_fDirty(FALSE) {}

CPersistStream::~CPersistStream() = default;

STDMETHODIMP CPersistStream::IsDirty() { return m_fDirty ? S_OK : S_FALSE; }

STDMETHODIMP CPersistStream::Load(IStream *pStm)
{
    if (!pStm)
        return E_POINTER;
    HRESULT hr = S_OK;
    int version = ReadInt(pStm, hr);
    if (FAILED(hr))
        return hr;
    // Stored before ReadFromStream runs, so a derived class can choose its layout by
    // FileVersion().
    mPS_dwFileVersion = DWORD(version);
    return ReadFromStream(pStm);
}

STDMETHODIMP CPersistStream::Save(IStream *pStm, BOOL fClearDirty)
{
    if (!pStm)
        return E_POINTER;
    // The cast to int is undone in Load, so a version of 0x80000000 or more is written as a
    // negative number and still comes back intact.
    HRESULT hr = WriteInt(pStm, int(GetSoftwareVersion()));
    if (FAILED(hr))
        return hr;
    hr = WriteToStream(pStm);
    if (FAILED(hr))
        return hr;
    // Reached only after both writes succeeded; a failed save leaves the object dirty.
    if (fClearDirty)
        m_fDirty = FALSE;
    return S_OK;
}

STDMETHODIMP CPersistStream::GetSizeMax(ULARGE_INTEGER *pcbSize)
{
    if (!pcbSize)
        return E_POINTER;
    pcbSize->QuadPart = ULONGLONG(kVersionFieldBytes) + ULONGLONG(SizeMax());
    return S_OK;
}

HRESULT WriteInt(IStream *pIStream, int n)
{
    // Eleven characters, a space and the terminator: 42 becomes "00000000042 " and -5 becomes
    // "-0000000005 ".
    WCHAR text[13];
    HRESULT hr = StringCchPrintfW(text, 13, L"%011d ", n);
    if (FAILED(hr))
        return hr;
    ULONG written = 0;
    // The terminator is not written, so the field takes 24 bytes.
    hr = pIStream->Write(text, 12 * sizeof(WCHAR), &written);
    if (SUCCEEDED(hr) && written != 12 * sizeof(WCHAR))
        hr = STG_E_MEDIUMFULL;
    return hr;
}

int ReadInt(IStream *pIStream, HRESULT &hr)
{
    WCHAR text[12];
    ULONG read = 0;
    hr = pIStream->Read(text, sizeof(text), &read);
    if (FAILED(hr))
        return 0;
    if (read != sizeof(text) || text[11] != L' ') {
        hr = VFW_E_INVALID_FILE_FORMAT;
        return 0;
    }
    int i = 0;
    bool negative = false;
    if (text[0] == L'-') {
        negative = true;
        i = 1;
    }
    // Eleven digits can reach 99999999999, which needs 64 bits; the range test below then rejects
    // what does not fit an int.
    long long value = 0;
    for (; i < 11; ++i) {
        if (text[i] < L'0' || text[i] > L'9') {
            hr = VFW_E_INVALID_FILE_FORMAT;
            return 0;
        }
        value = value * 10 + (text[i] - L'0');
    }
    if (negative)
        value = -value;
    if (value > 0x7fffffffLL || value < -0x80000000LL) {
        hr = VFW_E_INVALID_FILE_FORMAT;
        return 0;
    }
    hr = S_OK;
    return int(value);
}
