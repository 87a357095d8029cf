// A growable array of pointers the array does not own.
#pragma once

class CVoidPtrArray {
public:
    CVoidPtrArray() = default;
    virtual ~CVoidPtrArray();
    CVoidPtrArray(const CVoidPtrArray &) = delete;
    CVoidPtrArray &operator=(const CVoidPtrArray &) = delete;

    // An index below 0 or above the count appends. The index used, or -1 when the block
    // cannot grow (nothing changes then).
    int InsertAt(int index, void *item);
    // The removed pointer, or null for an index outside 0 .. count - 1.
    void *RemoveAt(int index);
    void RemoveAll();

    int m_count = 0;
    void **m_items = nullptr;
    int m_capacity = 0;
};

// Typed view of the same array.
template <class T>
class CPtrArray : public CVoidPtrArray {
public:
    T *operator[](int i) const { return static_cast<T *>(m_items[i]); }
    int Add(T *item) { return InsertAt(-1, item); }
};
