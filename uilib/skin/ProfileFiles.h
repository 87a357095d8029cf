// What the profile reader needs of the file system; one implementation per platform.
#pragma once

#include <cstddef>
#include <string>

namespace lqa {

// A whole file's bytes, read-only, for as long as the object lives.
class CMappedFile {
public:
    CMappedFile() = default;
    ~CMappedFile();
    CMappedFile(const CMappedFile &) = delete;
    CMappedFile &operator=(const CMappedFile &) = delete;

    // False when the file cannot be opened or mapped; an empty file cannot be mapped.
    bool Open(const char *path);
#ifdef _WIN32
    bool Open(const wchar_t *path);
#endif
    const char *Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    void Close();
    const char *m_data = nullptr;
    size_t m_size = 0;
    void *m_file = nullptr;     // platform handle of the open file
    void *m_mapping = nullptr;  // platform handle of the mapping
};

// Folder of the process's executable with a trailing separator ("" when unknown).
std::string ExecutableFolder();
#ifdef _WIN32
std::wstring ExecutableFolderW();
#endif

} // namespace lqa
