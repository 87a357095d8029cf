/*
 * Keeps pointers in one contiguous block that grows by four slots when full and is cut to fit when
 * more than three stand empty. Inserting and removing shift the later entries, so their order is
 * kept. The pointers themselves are not followed or freed.
 */
#include "uilib/skin/VoidPtrArray.h"

#include <cstdlib>
#include <cstring>

namespace {
const int kGrowBy = 4;
const int kSpareBeforeShrink = 3;
}

CVoidPtrArray::~CVoidPtrArray()
{
    std::free(m_items);
}

int CVoidPtrArray::InsertAt(int index, void *item)
{
    // This is what lets CPtrArray::Add append by passing -1.
    if (index < 0 || index > m_count)
        index = m_count;
    if (m_count == m_capacity) {
        // The result goes into a local first, so the old block is not lost when realloc fails.
        void **grown = static_cast<void **>(std::realloc(m_items, sizeof(void *) * size_t(m_capacity + kGrowBy)));
        if (!grown)
            return -1;
        m_items = grown;
        m_capacity += kGrowBy;
    }
    std::memmove(m_items + index + 1, m_items + index, sizeof(void *) * size_t(m_count - index));
    m_items[index] = item;
    ++m_count;
    return index;
}

void *CVoidPtrArray::RemoveAt(int index)
{
    if (index < 0 || index >= m_count)
        return nullptr;
    void *item = m_items[index];
    std::memmove(m_items + index, m_items + index + 1, sizeof(void *) * size_t(m_count - index - 1));
    --m_count;
    // With a capacity of 8, dropping to 5 entries keeps the block; dropping to 4 cuts it to 4.
    if (m_capacity - m_count > kSpareBeforeShrink) {
        // Freed explicitly, because realloc with size 0 is not portable. If cutting fails, the
        // larger block simply stays in use.
        if (m_count == 0) {
            std::free(m_items);
            m_items = nullptr;
            m_capacity = 0;
        } else if (void **shrunk = static_cast<void **>(std::realloc(m_items, sizeof(void *) * size_t(m_count)))) {
            m_items = shrunk;
            m_capacity = m_count;
        }
    }
    return item;
}

void CVoidPtrArray::RemoveAll()
{
    std::free(m_items);
    m_items = nullptr;
    m_count = m_capacity = 0;
}
