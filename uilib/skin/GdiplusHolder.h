// Reference-counted holder of the library's GDI+ session.
#pragma once

namespace lqa {

// Returns true when a holder exists after the call; with addRef the caller owns one reference.
bool GetGdiplus(bool addRef);
// Drops one reference; at zero GDI+ is shut down and the holder deleted.
void ReleaseGdiplus();
// True while GDI+ is started by the library (for tests).
bool IsGdiplusStarted();

// Holds GDI+ for one image load.
class CGdiplusScope {
public:
    CGdiplusScope() { GetGdiplus(true); }
    ~CGdiplusScope() { ReleaseGdiplus(); }
    CGdiplusScope(const CGdiplusScope &) = delete;
    CGdiplusScope &operator=(const CGdiplusScope &) = delete;
};

}
