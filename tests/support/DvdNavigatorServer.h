// Which module serves the DVD navigator's class id in the test prefix, for the lifetime of
// the object: the stand-in kvdvdnav.ax beside the test program, or Wine's own qdvd.dll. The
// class is shared prefix state: tests using this hold the CTest resource lock "dvd_navigator".
#pragma once

#include <windows.h>

#include <string>

namespace kvtest {

class CDvdNavigatorServer {
public:
    enum Server { StandIn, Wine };
    explicit CDvdNavigatorServer(Server server);
    ~CDvdNavigatorServer();
    CDvdNavigatorServer(const CDvdNavigatorServer&) = delete;
    CDvdNavigatorServer& operator=(const CDvdNavigatorServer&) = delete;

    bool Ok() const { return m_ok; }
    // The prefix's own server (scripts/wine-prefix registers the stand-in beside the programs).
    static bool SetPrefixDefault();

private:
    bool m_ok = false;
    bool m_hadPrevious = false;
    std::wstring m_previous;
};

}  // namespace kvtest
