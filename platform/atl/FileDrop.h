// The files of one WM_DROPFILES: where they were dropped and their paths, in drop order.
// The drop handle is released with the object.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

class CDropFiles {
public:
    explicit CDropFiles(HDROP hDrop) : m_hDrop(hDrop) {}
    CDropFiles(const CDropFiles&) = delete;
    CDropFiles& operator=(const CDropFiles&) = delete;
    ~CDropFiles();

    // The drop point in the client coordinates of the window it was dropped on.
    POINT GetPoint() const;
    // Whether the drop point lies within a window's client rectangle; the point is
    // taken relative to dropTarget and mapped to hWnd.
    bool IsInClientOf(HWND hWnd, HWND dropTarget) const;
    UINT GetCount() const;
    // A path of at most MAX_PATH characters, or empty when the index has none.
    std::string GetPath(UINT index) const;
    std::vector<std::string> GetPaths() const;

private:
    HDROP m_hDrop;
};

// Lets a window take files dropped from the shell.
inline void AcceptDroppedFiles(HWND hWnd, bool accept = true) { DragAcceptFiles(hWnd, accept ? TRUE : FALSE); }
