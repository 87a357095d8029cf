// The own statistics folder and the guarded opening of statistics files.
#include "codecs/vp6/Vp6StatisticsFolder.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codecs/vp6/Vp6Statistics.h"

#ifdef _WIN32
#include <io.h>
#include <shlobj.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char kOwnFolder[] = "Kinovar";
const char kStatisticsFolder[] = "VP6";

// A file the encoder wrote starts with the header line (its line end may be the system's);
// an empty file is a name reserved for it.
bool IsOwnContent(const char* start, size_t n)
{
  if (n == 0)
    return true;
  char header[512];
  Vp6StatisticsHeaderText(header, sizeof(header));
  // Leaving out the '\n' lets a first line ending in "\r\n" match too; a file shorter than the
  // line is refused before the compare.
  const size_t line = std::strlen(header) - 1;  // without its '\n'
  return n >= line && std::memcmp(start, header, line) == 0;
}

#ifdef _WIN32

bool IsPlainFolder(const std::string& path)
{
  // These are the attributes of the path itself, not of a link's target, so a junction or symbolic
  // link shows as a reparse point.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool MakeFolder(const std::string& path)
{
  // Default security: the folder inherits the user's own rights from local application data.
  if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return false;
  // "Already exists" is also reported for a file or a link of that name, so the result is checked
  // in both cases.
  return IsPlainFolder(path);
}

bool LocalDataFolder(std::string* base)
{
  char folder[MAX_PATH];
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder)))
    return false;
  *base = folder;
  return !base->empty();
}

const char kSeparator = '\\';

// A plain file with one name, not a link or device.
bool IsPlainFile(HANDLE h, bool singleName)
{
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info))
    return false;
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  return !singleName || info.nNumberOfLinks == 1;
}

// Takes ownership of h. Each step hands it on, first to the descriptor and then to the stream, so
// a failure closes just the current owner: once _open_osfhandle succeeds, _close also closes the
// handle.
FILE* StreamOf(HANDLE h, int flags, const char* mode)
{
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_TEXT);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  FILE* f = _fdopen(fd, mode);
  if (!f)
    _close(fd);
  return f;
}

#else

bool IsPlainFolder(const std::string& path)
{
  struct stat info;
  // lstat looks at a link itself, so a link to a folder fails here, as does a folder owned by
  // another user.
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid();
}

bool MakeFolder(const std::string& path)
{
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return false;
  return IsPlainFolder(path);
}

bool LocalDataFolder(std::string* base)
{
  // LOCALAPPDATA names the same folder as on Windows; otherwise the user's data folder.
  if (const char* local = std::getenv("LOCALAPPDATA"); local && *local) {
    *base = local;
    return true;
  }
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
    *base = data;
    return true;
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home)
    return false;
  *base = std::string(home) + "/.local/share";
  return true;
}

// As Windows makes local application data on request; a link there is the user's choice.
bool MakeBaseFolder(const std::string& base)
{
  struct stat info;
  // stat follows links, unlike the check in IsPlainFolder. When nothing is there, mkdir makes the
  // last level alone, so the parent must already exist.
  if (stat(base.c_str(), &info) == 0)
    return S_ISDIR(info.st_mode);
  return mkdir(base.c_str(), 0700) == 0;
}

const char kSeparator = '/';

#endif

}  // namespace

bool Vp6StatisticsFolder(char* folder, size_t capacity)
{
  // The path grows one level at a time, and each level is checked before the next is made inside
  // it. LocalDataFolder succeeds only with a non-empty base, which path.back() relies on.
  std::string path;
  if (capacity == 0 || !LocalDataFolder(&path))
    return false;
#ifndef _WIN32
  if (!MakeBaseFolder(path))
    return false;
#endif
  if (path.back() != '/' && path.back() != '\\')
    path += kSeparator;
  path += kOwnFolder;
  if (!MakeFolder(path))
    return false;
  path += kSeparator;
  path += kStatisticsFolder;
  if (!MakeFolder(path))
    return false;
  path += kSeparator;
  // The extra one is for the terminator: base "/d" gives "/d/Kinovar/VP6/", 15 characters, and
  // needs a capacity of 16. On failure the buffer is left untouched, but the folders stay.
  if (path.size() + 1 > capacity)
    return false;
  std::memcpy(folder, path.c_str(), path.size() + 1);
  return true;
}

bool Vp6StatisticsFolderPath(const char* name, char* path, size_t capacity)
{
  char folder[512];
  if (!Vp6StatisticsFolder(folder, sizeof(folder)))
    return false;
  // snprintf returns the length the whole text needs, so a result of capacity or more means the
  // path was cut off.
  const int n = std::snprintf(path, capacity, "%s%s", folder, name);
  return n > 0 && size_t(n) < capacity;
}

#ifdef _WIN32

FILE* Vp6CreateStatisticsFile(const char* path)
{
  const DWORD access = GENERIC_READ | GENERIC_WRITE;
  HANDLE h = CreateFileA(path, access, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
      return nullptr;
    // Opened without truncation, because the content must be examined first. The checks and the
    // emptying use this one handle, so they act on the same file even if the path is changed
    // meanwhile.
    h = CreateFileA(path, access, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      return nullptr;
    char start[512];
    DWORD n = 0;
    // The order matters: nothing is altered until the file has proved plain and its start is the
    // encoder's own. SetEndOfFile cuts at the current position, which the read has moved, hence
    // the rewind before it.
    if (!IsPlainFile(h, true) || !ReadFile(h, start, sizeof(start), &n, nullptr) || !IsOwnContent(start, n) ||
        SetFilePointer(h, 0, nullptr, FILE_BEGIN) != 0 || !SetEndOfFile(h)) {
      CloseHandle(h);
      return nullptr;
    }
  }
  return StreamOf(h, _O_WRONLY, "w");
}

FILE* Vp6ReadStatisticsFile(const char* path)
{
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return nullptr;
  if (!IsPlainFile(h, false)) {
    CloseHandle(h);
    return nullptr;
  }
  return StreamOf(h, _O_RDONLY, "r");
}

#else

FILE* Vp6CreateStatisticsFile(const char* path)
{
  int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno != EEXIST)
      return nullptr;
    fd = open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      return nullptr;
    struct stat info;
    char start[512];
    // With a second hard link, emptying the file would also empty it under its other name.
    const bool plain = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
    const ssize_t n = plain ? read(fd, start, sizeof(start)) : -1;
    // ftruncate leaves the offset where the read put it. After reading 300 bytes, a first write
    // without the lseek would land behind 300 zero bytes.
    if (n < 0 || !IsOwnContent(start, size_t(n)) || ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
      close(fd);
      return nullptr;
    }
  }
  // fdopen with "w" does not truncate, so the emptying had to be done above. On success the stream
  // owns the descriptor.
  FILE* f = fdopen(fd, "w");
  if (!f)
    close(fd);
  return f;
}

FILE* Vp6ReadStatisticsFile(const char* path)
{
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could refuse it.
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, "r");
  if (!f)
    close(fd);
  return f;
}

#endif
