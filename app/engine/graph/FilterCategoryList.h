// The DirectShow filters registered in one category (video or audio compressors), taken
// once from the system device enumerator: names for display, selection by display name
// or index, and the filter created for the selection.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>

#include "base/ComRef.h"

class CFilterCategoryList {
public:
    static constexpr int kMaxEntries = 1024;

    // Enumerates the category at once; the calling thread must have COM initialised.
    explicit CFilterCategoryList(REFGUID category);
    ~CFilterCategoryList();
    CFilterCategoryList(const CFilterCategoryList&) = delete;
    CFilterCategoryList& operator=(const CFilterCategoryList&) = delete;

    // Fills the list in enumeration order, at most kMaxEntries; a missing enumerator or an
    // empty category leaves it empty.
    void Enumerate();

    // The entry's "FriendlyName" in the ANSI code page; "" outside 0..GetCount()-1 or when the
    // name cannot be read.
    std::string GetFriendlyName(int index) const;

    // The first entry whose moniker display name equals text (with case) or, when exact is
    // false, contains it; selects it and returns what Select returns. Without a match false,
    // and the earlier selection stays.
    bool SelectByName(const char* text, bool exact);

    // Binds entry index to its filter in place of an earlier one. False, changing nothing,
    // for an index outside the list; true otherwise even when the bind failed, in which
    // case no filter is held.
    bool Select(int index);

    // The filter of the last selection, or null.
    CComRef<IBaseFilter> GetFilter() const { return m_pFilter; }

    // The compressor that an option such as VCID or ACID chooses: 0 means the built-in
    // encoder, n means entry n - 1. Gives null (the built-in encoder) for 0 and for a value
    // past the list, so a stale choice never falls through to a preselected filter.
    CComRef<IBaseFilter> SelectByOption(unsigned long optionValue);

    int GetCount() const { return m_nCount; }
    const GUID& GetCategory() const { return m_category; }
    // The entry's moniker; null outside 0..GetCount()-1.
    IMoniker* GetMoniker(int index) const { return index >= 0 && index < m_nCount ? m_monikers[index].Get() : nullptr; }

private:
    GUID m_category;
    CComRef<IBaseFilter> m_pFilter;
    CComRef<IMoniker> m_monikers[kMaxEntries];
    int m_nCount = 0;
};
