// Private heap of one parsed description file: blocks that are only ever freed together.
#pragma once

#include <cstddef>

class CProfileArena {
public:
    CProfileArena() = default;
    ~CProfileArena();
    CProfileArena(const CProfileArena &) = delete;
    CProfileArena &operator=(const CProfileArena &) = delete;

    // Zeroed memory aligned for any node, or null when the system has none left.
    void *Allocate(size_t bytes);
    // A zero-terminated copy of `length` characters, or null.
    char *CopyText(const char *text, size_t length);
    // Frees every block; earlier results become invalid.
    void Release();

private:
    struct Block;
    Block *m_blocks = nullptr;
};
