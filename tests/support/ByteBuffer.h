// Little-endian byte buffer with RIFF chunk nesting, and the damage a fixture may ask for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

class CByteBuffer {
public:
    void PutU8(uint8_t v) { m_bytes.push_back(v); }
    void PutU16(uint16_t v);
    void PutU32(uint32_t v);
    void PutI32(int32_t v) { PutU32(static_cast<uint32_t>(v)); }
    void PutFourCC(const char *fcc);  // exactly four characters
    void PutBytes(const void *data, size_t size);
    void PutZeros(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }

    // Writes "<fcc><size placeholder>" and returns the position of the size field.
    size_t BeginChunk(const char *fcc);
    // "RIFF"/"LIST" chunk with its form type; returns the position of the size field.
    size_t BeginList(const char *listFcc, const char *formType);
    // Patches the size field and pads the chunk to an even length.
    void EndChunk(size_t sizePos);
    void PatchU32(size_t pos, uint32_t v);

    size_t Size() const { return m_bytes.size(); }
    std::vector<uint8_t> &Bytes() { return m_bytes; }
    const std::vector<uint8_t> &Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Damage applied after a fixture is built: first the cut, then the garbage.
struct FileDamage {
    uint64_t truncateAt = 0;    // 0 keeps the whole file; otherwise the file ends after this many bytes
    int64_t garbageAt = -1;     // -1 appends the garbage at the end; otherwise overwrites from here
    uint32_t garbageBytes = 0;  // deterministic pseudo-random bytes
    uint32_t garbageSeed = 1;
};

void ApplyDamage(std::vector<uint8_t> &bytes, const FileDamage &damage);

// Writes the bytes to a file; returns false (with a message in *error) when that fails.
bool WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error = nullptr);

}  // namespace kvtest
