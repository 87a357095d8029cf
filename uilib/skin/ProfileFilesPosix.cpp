// File access of the profile reader on POSIX systems (native builds and their tests).
#include "uilib/skin/ProfileFiles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace lqa {

CMappedFile::~CMappedFile()
{
    Close();
}

bool CMappedFile::Open(const char *path)
{
    // Reopening drops the previous mapping first, so after a failed Open the object is empty:
    // Data() is null and Size() is 0.
    Close();
    if (!path)
        return false;
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return false;
    struct stat st;
    // open() also accepts a directory for reading, and mmap rejects a length of 0, so both are
    // turned away here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return false;
    }
    void *view = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    // The mapping outlives its descriptor, which is why the file is already closed here and
    // Close() only has to unmap.
    if (view == MAP_FAILED)
        return false;
    m_data = static_cast<const char *>(view);
    m_size = size_t(st.st_size);
    return true;
}

void CMappedFile::Close()
{
    if (m_data)
        munmap(const_cast<char *>(m_data), m_size);
    m_data = nullptr;
    m_size = 0;
}

std::string ExecutableFolder()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    // readlink adds no terminating zero, so the length comes from n.
    std::string path(buf, size_t(n));
    return path.substr(0, path.find_last_of('/') + 1);
}

} // namespace lqa
