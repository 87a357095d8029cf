// IUnknown for the library's COM-style objects: one interface besides IUnknown, unlocked
// counting from 0, and the release that reaches 0 calls the interface's deleting destructor
// (Destroy with bit 0 set).
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace lqa {

template <class Interface>
class CRefCounted : public Interface {
public:
    explicit CRefCounted(const GUID &iid) : m_iid(iid) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, m_iid)) {
            *out = static_cast<Interface *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG refs = --m_refs;
        if (refs == 0)
            this->Destroy(1);
        return ULONG(refs);
    }

private:
    const GUID m_iid;
    LONG m_refs = 0;
};

} // namespace lqa
