// Reference counting of the runtime stand-in's objects, which stand on no DirectShow base: an
// object starts with one reference (its creator's) and deletes itself at the last Release.
#pragma once

#include <windows.h>

#define KV_WM_REFCOUNTED(Class)                                     \
public:                                                             \
    STDMETHODIMP_(ULONG) AddRef() override                          \
    {                                                               \
        return ULONG(InterlockedIncrement(&m_cRef));                \
    }                                                               \
    STDMETHODIMP_(ULONG) Release() override                         \
    {                                                               \
        const LONG count = InterlockedDecrement(&m_cRef);           \
        if (count == 0)                                             \
            delete this;                                            \
        return ULONG(count);                                        \
    }                                                               \
    Class(const Class &) = delete;                                  \
    Class &operator=(const Class &) = delete;                       \
                                                                    \
private:                                                            \
    LONG m_cRef = 1;                                                \
                                                                    \
public:

// Hands out the object as interface I, counted.
template <class I, class T>
HRESULT WmHandOut(T *object, void **ppv)
{
    *ppv = static_cast<I *>(object);
    object->AddRef();
    return S_OK;
}
