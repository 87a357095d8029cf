/*
 * Wraps one drop handle from the shell and reads it on demand through DragQueryPoint and
 * DragQueryFileW; the destructor then gives it back with DragFinish. GetPaths builds on GetCount
 * and GetPath.
 */
#include "platform/atl/FileDrop.h"

#include "platform/atl/PathText.h"

CDropFiles::~CDropFiles()
{
    if (m_hDrop)
        DragFinish(m_hDrop);
}

POINT CDropFiles::GetPoint() const
{
    POINT pt = {};
    DragQueryPoint(m_hDrop, &pt);
    return pt;
}

bool CDropFiles::IsInClientOf(HWND hWnd, HWND dropTarget) const
{
    POINT pt = GetPoint();
    // With no dropTarget, or the same window, the point is already taken as hWnd's client
    // coordinates.
    if (dropTarget && dropTarget != hWnd)
        MapWindowPoints(dropTarget, hWnd, &pt, 1);
    RECT rc;
    GetClientRect(hWnd, &rc);
    return PtInRect(&rc, pt) != FALSE;
}

UINT CDropFiles::GetCount() const
{
    // Index 0xFFFFFFFF asks for the number of files instead of a name.
    return DragQueryFileW(m_hDrop, 0xFFFFFFFF, nullptr, 0);
}

std::string CDropFiles::GetPath(UINT index) const
{
    // Wide, so a name outside the code page arrives whole (as UTF-8).
    wchar_t path[MAX_PATH + 1] = {};
    if (!DragQueryFileW(m_hDrop, index, path, MAX_PATH))
        return std::string();
    return PathFromWide(path);
}

std::vector<std::string> CDropFiles::GetPaths() const
{
    std::vector<std::string> paths;
    const UINT count = GetCount();
    for (UINT i = 0; i < count; ++i) {
        std::string path = GetPath(i);
        if (!path.empty())
            paths.push_back(path);
    }
    return paths;
}
