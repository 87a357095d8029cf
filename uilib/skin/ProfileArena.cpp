/*
 * Hands out zeroed, aligned pieces of malloc blocks and frees them all together in Release. Blocks
 * form a list with the newest first, and only that one is filled further.
 */
#include "uilib/skin/ProfileArena.h"

#include <cstdlib>
#include <cstring>

struct CProfileArena::Block {
    Block *next;
    size_t used;
    size_t size;
    alignas(std::max_align_t) unsigned char data[1];
};

namespace {
const size_t kBlockBytes = 16 * 1024;
const size_t kAlign = alignof(std::max_align_t);
}

CProfileArena::~CProfileArena()
{
    Release();
}

void *CProfileArena::Allocate(size_t bytes)
{
    // Rounds up to the alignment: with 16, a request for 20 bytes takes 32, so the next piece
    // starts aligned.
    bytes = (bytes + kAlign - 1) / kAlign * kAlign;
    if (!m_blocks || m_blocks->size - m_blocks->used < bytes) {
        // Lines are at most 4095 characters, so a node never needs more than one block.
        const size_t size = bytes > kBlockBytes ? bytes : kBlockBytes;
        Block *block = static_cast<Block *>(std::malloc(offsetof(Block, data) + size));
        if (!block)
            return nullptr;
        block->next = m_blocks;
        block->used = 0;
        block->size = size;
        m_blocks = block;
    }
    void *p = m_blocks->data + m_blocks->used;
    m_blocks->used += bytes;
    // Callers rely on the zeros: new list nodes start with null links.
    std::memset(p, 0, bytes);
    return p;
}

char *CProfileArena::CopyText(const char *text, size_t length)
{
    char *copy = static_cast<char *>(Allocate(length + 1));
    if (copy) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

void CProfileArena::Release()
{
    while (m_blocks) {
        // The link is read before the block holding it is freed.
        Block *next = m_blocks->next;
        std::free(m_blocks);
        m_blocks = next;
    }
}
