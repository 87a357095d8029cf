// The routes from a capture device's physical input connectors (tuner, composite, S-Video …)
// through its crossbar filters to the capture filter's analog video input, found once when
// the object is made, named for the input list and routed hop by hop.
//
// Crossbar drivers are trusted for nothing that could hang or overrun: the search stops at a
// crossbar already on the way (a wiring cycle) and below kMaxCrossbarDepth crossbars, and an
// index is taken as unsigned so that -1 (an empty list's choice) is refused like any index
// past the end.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/ComRef.h"

// One crossbar passed by a route.
struct CrossbarHop {
    CrossbarHop* pUpstream;    // farther from the capture filter; null for a route's first hop
    CrossbarHop* pDownstream;  // nearer to the capture filter; null for a route's last hop
    int32_t videoInput;
    int32_t videoOutput;
    int32_t audioInput;        // related audio pins, -1 for none
    int32_t audioOutput;
    IAMCrossbar* pCrossbar;    // a saved route holds one reference per hop
    int32_t inputType;         // PhysicalConnectorType of the input pin
    int32_t outputType;
    int32_t depth;             // 0 next to the capture filter
};

// Crossbars deeper than this are not followed.
constexpr int kMaxCrossbarDepth = 8;

class CCrossbar {
public:
    // startIsOutput: the start pin is a crossbar's output pin itself rather than the input
    // pin it feeds. routeAudio: SetInputIndex also routes each hop's related audio pins.
    CCrossbar(IPin* startPin, bool startIsOutput, bool routeAudio);
    ~CCrossbar();
    CCrossbar(const CCrossbar&) = delete;
    CCrossbar& operator=(const CCrossbar&) = delete;

    // The number of routes.
    [[nodiscard]] virtual HRESULT GetInputCount(LONG* count);
    // The route's physical connector type; E_FAIL past the end.
    [[nodiscard]] virtual HRESULT GetInputType(LONG index, LONG* type);
    // The route's display name ("Video Composite 2"); E_FAIL past the end, text untouched.
    [[nodiscard]] virtual HRESULT GetInputName(LONG index, std::string& text);
    // Routes every crossbar of the route, upstream-most first; the last Route's result.
    [[nodiscard]] virtual HRESULT SetInputIndex(LONG index);
    [[nodiscard]] virtual HRESULT GetInputIndex(LONG* index);
    // The first route whose display name equals the text exactly, or -1.
    virtual LONG FindInputByName(const std::string& text);

    // The name of a physical connector type; "Unknown" for types without one.
    static const char* GetConnectorName(LONG type);

private:
    typedef std::vector<CrossbarHop> Route;  // first hop upstream-most

    HRESULT FindRoutes(IPin* pin, CrossbarHop& hop, int depth, bool pinIsOutput);
    HRESULT AddRoute(const CrossbarHop& lastHop);
    void ClearRoutes();
    bool IsRouteIndex(LONG index) const { return static_cast<ULONG>(index) < m_routes.size(); }

    bool m_bRouteAudio;
    CComRef<IPin> m_pStartPin;
    CrossbarHop m_root;
    std::vector<Route> m_routes;
    LONG m_nCurrentIndex = 0;
    std::vector<IUnknown*> m_searchPath;  // the crossbars on the way of the search (identity)
};
