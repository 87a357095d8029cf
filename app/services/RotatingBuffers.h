// A ring of fixed text buffers for helpers that hand out static results.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

template <size_t Count, size_t Size>
class CRotatingBuffers {
public:
    // Copies text (cut to Size - 1 characters) into the next buffer in the order 0, 1, ...
    const char* Store(const std::string& text) { return Fill(m_next++ % Count, text); }

    // Advances first and then fills, so the first call uses buffer 1.
    const char* StoreAfterAdvance(const std::string& text) { return Fill(++m_next % Count, text); }

private:
    const char* Fill(size_t slot, const std::string& text)
    {
        const size_t length = text.size() < Size - 1 ? text.size() : Size - 1;
        std::memcpy(m_buffers[slot], text.data(), length);
        m_buffers[slot][length] = '\0';
        return m_buffers[slot];
    }

    char m_buffers[Count][Size] = {};
    size_t m_next = 0;
};
