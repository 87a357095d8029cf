/*
 * Lists the filters registered in one category and creates the one that is chosen. The constructor
 * collects the monikers, which are cheap to hold; a filter is bound only in Select, which keeps it
 * in m_pFilter. The choice by display name and the choice by option number both end there.
 */
#include "app/engine/graph/FilterCategoryList.h"

#include <oleauto.h>

#include "base/TextConvert.h"

namespace {

std::string ToAnsi(const wchar_t* text, size_t maxChars)
{
    std::string out = AnsiFromWide(text);
    if (out.size() > maxChars)
        out.resize(maxChars);
    return out;
}

} // namespace

CFilterCategoryList::CFilterCategoryList(REFGUID category) : m_category(category)
{
    Enumerate();
}

CFilterCategoryList::~CFilterCategoryList() = default;

void CFilterCategoryList::Enumerate()
{
    for (int i = 0; i < m_nCount; ++i)
        m_monikers[i].Release();
    m_nCount = 0;
    CComRef<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(&devices))) || !devices)
        return;
    CComRef<IEnumMoniker> monikers;
    // An empty category gives S_FALSE and a null enumerator, which a test with SUCCEEDED would let
    // through.
    if (devices->CreateClassEnumerator(m_category, &monikers, 0) != S_OK || !monikers)
        return;
    while (m_nCount < kMaxEntries) {
        CComRef<IMoniker> moniker;
        ULONG fetched = 0;
        if (monikers->Next(1, &moniker, &fetched) != S_OK || !moniker)
            break;
        m_monikers[m_nCount++] = moniker;
    }
}

std::string CFilterCategoryList::GetFriendlyName(int index) const
{
    if (index < 0 || index >= m_nCount || !m_monikers[index])
        return std::string();
    CComRef<IPropertyBag> bag;
    if (FAILED(m_monikers[index]->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))) ||
        !bag)
        return std::string();
    VARIANT value;
    VariantInit(&value);
    // The type set beforehand asks the property bag for a string.
    value.vt = VT_BSTR;
    std::string name;
    if (SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR)
        name = ToAnsi(value.bstrVal, 1023);
    VariantClear(&value);
    return name;
}

// Compares with the moniker's display name, not the friendly name. Without exact a part of the
// name is enough, and the first match in enumeration order wins; entries whose name cannot be read
// are passed over.
bool CFilterCategoryList::SelectByName(const char* text, bool exact)
{
    if (!text)
        return false;
    for (int i = 0; i < m_nCount && i < kMaxEntries && m_monikers[i]; ++i) {
        LPOLESTR display = nullptr;
        if (FAILED(m_monikers[i]->GetDisplayName(nullptr, nullptr, &display)) || !display)
            continue;
        const std::string name = ToAnsi(display, 1023);
        CoTaskMemFree(display);
        if (name == text || (!exact && name.find(text) != std::string::npos))
            return Select(i);
    }
    return false;
}

bool CFilterCategoryList::Select(int index)
{
    if (index < 0 || index >= m_nCount || !m_monikers[index])
        return false;
    m_monikers[index]->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&m_pFilter));
    return true;
}

CComRef<IBaseFilter> CFilterCategoryList::SelectByOption(unsigned long optionValue)
{
    // Options count from 1 and 0 selects nothing: with three entries, 1 to 3 become indexes 0 to
    // 2, and 4 gives a null reference.
    if (optionValue == 0 || optionValue > static_cast<unsigned long>(m_nCount))
        return CComRef<IBaseFilter>();
    if (!Select(static_cast<int>(optionValue - 1)))
        return CComRef<IBaseFilter>();
    return m_pFilter;
}
