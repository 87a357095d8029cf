// CPersistStream: IPersistStream for a filter. The stream starts with a version field,
// WriteInt(GetSoftwareVersion()): "%011d " as 12 UTF-16 characters (24 bytes); then the
// derived class's WriteToStream data. GetSizeMax reports SizeMax() + 24.
//
// The derived filter resolves IUnknown with DECLARE_IUNKNOWN, answers IID_IPersistStream in
// its NonDelegatingQueryInterface and implements GetClassID (usually CBaseFilter's).
#pragma once

#include <windows.h>
#include <objidl.h>

class CPersistStream : public IPersistStream {
public:
    static const int kVersionFieldBytes = 12 * sizeof(WCHAR);

    CPersistStream(IUnknown *punk, HRESULT *phr);
    virtual ~CPersistStream();

    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(IStream *pStm) override;
    STDMETHODIMP Save(IStream *pStm, BOOL fClearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER *pcbSize) override;

    virtual HRESULT WriteToStream(IStream *) { return S_OK; }
    virtual HRESULT ReadFromStream(IStream *) { return S_OK; }
    // Bytes WriteToStream writes at most, without the version field.
    virtual int SizeMax() { return 0; }
    virtual DWORD GetSoftwareVersion() { return 0; }

    HRESULT SetDirty(BOOL fDirty)
    {
        m_fDirty = fDirty;
        return S_OK;
    }
    // Version field of the stream last loaded.
    DWORD FileVersion() const { return mPS_dwFileVersion; }

protected:
    DWORD mPS_dwFileVersion;
    BOOL m_fDirty;
};

// Writes n as "%011d " in UTF-16 (always 12 characters for a 32-bit value).
HRESULT WriteInt(IStream *pIStream, int n);
// Reads what WriteInt wrote; hr receives the failure (the stream's, or
// VFW_E_INVALID_FILE_FORMAT for text that is not such a number).
int ReadInt(IStream *pIStream, HRESULT &hr);
