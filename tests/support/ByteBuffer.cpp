/*
 * Builds little-endian RIFF-style data in memory, damages it on request and writes it to disk.
 * Opening a chunk appends a zero size and hands back its position; closing it fills the size in
 * from how far the buffer has grown. Nested chunks therefore have to be closed innermost first, so
 * that an outer size also counts the inner padding.
 */
#include "tests/support/ByteBuffer.h"

#include <cstring>
#include <fstream>

namespace kvtest {

void CByteBuffer::PutU16(uint16_t v)
{
    m_bytes.push_back(static_cast<uint8_t>(v));
    m_bytes.push_back(static_cast<uint8_t>(v >> 8));
}

void CByteBuffer::PutU32(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void CByteBuffer::PutFourCC(const char *fcc)
{
    PutBytes(fcc, 4);
}

void CByteBuffer::PutBytes(const void *data, size_t size)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
}

size_t CByteBuffer::BeginChunk(const char *fcc)
{
    PutFourCC(fcc);
    size_t pos = m_bytes.size();
    PutU32(0);
    return pos;
}

size_t CByteBuffer::BeginList(const char *listFcc, const char *formType)
{
    size_t pos = BeginChunk(listFcc);
    PutFourCC(formType);
    return pos;
}

void CByteBuffer::EndChunk(size_t sizePos)
{
    // Opened in an empty buffer, a chunk has its size field at 4. After three payload bytes the
    // buffer holds 11, so 11 - (4 + 4) = 3 is stored, and the uncounted pad byte brings the total
    // to 12.
    size_t payload = m_bytes.size() - (sizePos + 4);
    PatchU32(sizePos, static_cast<uint32_t>(payload));
    if (payload & 1)
        m_bytes.push_back(0);
}

void CByteBuffer::PatchU32(size_t pos, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        m_bytes[pos + i] = static_cast<uint8_t>(v >> (8 * i));
}

void ApplyDamage(std::vector<uint8_t> &bytes, const FileDamage &damage)
{
    // A cut can only shorten: a position at or past the end changes nothing.
    if (damage.truncateAt != 0 && damage.truncateAt < bytes.size())
        bytes.resize(static_cast<size_t>(damage.truncateAt));
    if (damage.garbageBytes == 0)
        return;
    size_t at = damage.garbageAt < 0 ? bytes.size() : static_cast<size_t>(damage.garbageAt);
    // Garbage that starts past the end leaves a gap, which is filled with zeros.
    if (bytes.size() < at + damage.garbageBytes)
        bytes.resize(at + damage.garbageBytes, 0);
    // xorshift32: the same garbage for the same seed on every platform.
    uint32_t x = damage.garbageSeed ? damage.garbageSeed : 1;
    // A zero state would stay zero under these shifts, hence seed 0 running as 1.
    for (uint32_t i = 0; i < damage.garbageBytes; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[at + i] = static_cast<uint8_t>(x);
    }
}

bool WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        if (error)
            *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace kvtest
