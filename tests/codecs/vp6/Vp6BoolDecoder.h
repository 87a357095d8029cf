// A boolean decoder written for the tests from the format's arithmetic (a two-byte value
// window and the encoder's split formula), to read back what the bool coder wrote.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvtest {

class CVp6BoolDecoder {
public:
    CVp6BoolDecoder(const uint8_t *data, size_t size) : m_data(data), m_size(size) { m_value = (Byte() << 8) | Byte(); }

    int Decode(int probability)
    {
        const uint32_t split = 1 + (((m_range - 1) * uint32_t(probability)) >> 8);
        int bit = 0;
        if (m_value >= split << 8) {
            bit = 1;
            m_range -= split;
            m_value -= split << 8;
        } else {
            m_range = split;
        }
        while (m_range < 128) {
            m_value <<= 1;
            m_range <<= 1;
            if (++m_bits == 8) {
                m_bits = 0;
                m_value |= Byte();
            }
        }
        return bit;
    }

private:
    uint32_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
    uint32_t m_value = 0;
    uint32_t m_range = 255;
    int m_bits = 0;
};

}  // namespace kvtest
