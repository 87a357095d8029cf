// A counted COM interface pointer: copying AddRefs, assigning releases the old interface,
// destruction releases what is held.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <memory>

template <typename T>
class CComRef {
public:
    CComRef() = default;
    CComRef(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    CComRef(const CComRef& other) : CComRef(other.m_p) {}
    CComRef(CComRef&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ~CComRef() { Release(); }

    CComRef& operator=(T* p)
    {
        if (p)
            p->AddRef();
        T* old = m_p;
        m_p = p;
        if (old)
            old->Release();
        return *this;
    }
    CComRef& operator=(const CComRef& other) { return *this = other.m_p; }
    CComRef& operator=(CComRef&& other) noexcept
    {
        if (this != std::addressof(other)) {
            T* old = m_p;
            m_p = other.m_p;
            other.m_p = nullptr;
            if (old)
                old->Release();
        }
        return *this;
    }

    // Out-parameter address: releases what is held first, so "(void**)&member" replaces it.
    T** operator&()
    {
        Release();
        return &m_p;
    }

    T* operator->() const { return m_p; }
    // Only from a named pointer: a temporary's raw pointer would outlive its reference.
    operator T*() const& { return m_p; }
    operator T*() const&& = delete;
    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // Takes over a reference the caller already owns.
    void Attach(T* p)
    {
        Release();
        m_p = p;
    }
    // Hands the reference to the caller.
    T* Detach()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    void Release()
    {
        T* old = m_p;
        m_p = nullptr;
        if (old)
            old->Release();
    }

    template <typename Q>
    [[nodiscard]] HRESULT QueryInterface(REFIID iid, CComRef<Q>& out) const
    {
        if (!m_p)
            return E_POINTER;
        return m_p->QueryInterface(iid, reinterpret_cast<void**>(&out));
    }

private:
    T* m_p = nullptr;
};
