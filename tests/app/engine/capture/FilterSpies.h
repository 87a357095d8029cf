// Spies on the own filters for this thread: while a CFilterSpies lives, "Vistrel" and
// "Sonquill" made by class id on this thread are the real filters aggregated by an outer
// object that records every call on IIPPVideoResizeConfig and ISonquillConfig before passing
// it on. Everything else (pins, streaming) is the real filter's.
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace kvtest {

struct FilterSpyLog {
    std::vector<std::array<int, 17>> setParams;
    std::vector<std::pair<LONGLONG, LONGLONG>> ranges;
    std::vector<BOOL> delivery;
    std::vector<std::array<LONG, 3>> outputFormats;  // audio filter only
    int created = 0;
};

class CFilterSpies {
public:
    CFilterSpies();
    ~CFilterSpies();
    CFilterSpies(const CFilterSpies &) = delete;
    CFilterSpies &operator=(const CFilterSpies &) = delete;

    // S_OK when both spies stand over the real classes.
    HRESULT Result() const { return m_hr; }
    FilterSpyLog Video() const;
    FilterSpyLog Audio() const;

private:
    HRESULT m_hr = E_FAIL;
    DWORD m_cookies[2] = {};
};

}  // namespace kvtest
