/*
 * Joins relative names to one of two roots, the folder of the running executable or the user's
 * application data folder. The Make functions return owned strings, and the Get functions park the
 * same strings in per-thread buffers. CreateFolderTree stands apart and works on any path it is
 * given.
 */
#include "app/services/AppPaths.h"

#include "app/services/RotatingBuffers.h"

#include <windows.h>
#include <shlobj.h>

namespace {

const char kDataFolderPart[] = "\\Corvantis\\Kinovar";

// The last backslash is cut off too: "C:\App\k.exe" gives "C:\App", which is why relative has to
// bring its own.
std::string ProgramFolder()
{
    char module[MAX_PATH * 4] = {};
    const DWORD n = GetModuleFileNameA(nullptr, module, sizeof module - 1);
    std::string path(module, n < sizeof module ? n : 0);
    const size_t slash = path.find_last_of("\\/");
    if (slash != std::string::npos)
        path.erase(slash);
    return path;
}

std::string DataFolder()
{
    char folder[MAX_PATH] = {};
    std::string path;
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        path = folder;
    return path + kDataFolderPart;
}

// The two sets are separate, so fetching data paths never uses up the buffers of program paths.
thread_local CRotatingBuffers<5, kPathBufferMax + 1> t_programPaths;
thread_local CRotatingBuffers<5, kPathBufferMax + 1> t_dataPaths;

} // namespace

std::string MakeProgramPath(const char* relative)
{
    return ProgramFolder() + (relative ? relative : "");
}

std::string MakeDataPath(const char* relative)
{
    return DataFolder() + (relative ? relative : "");
}

const char* GetProgramPath(const char* relative)
{
    return t_programPaths.Store(MakeProgramPath(relative));
}

const char* GetDataPath(const char* relative)
{
    return t_dataPaths.Store(MakeDataPath(relative));
}

bool CreateFolderTree(const std::string& path)
{
    std::string folder = path;
    // Stopping at 3 characters keeps the backslash of a root such as "C:\".
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    if (folder.empty())
        return false;
    DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const size_t slash = folder.find_last_of("\\/");
    if (slash != std::string::npos && slash > 0) {
        // For "C:\A\B" this recurses into "C:\A", whose parent "C:" ends the recursion. The
        // parent's result is ignored, because creating the folder itself fails if the parent is
        // missing.
        const std::string parent = folder.substr(0, slash);
        // A drive root ("C:") or a share name needs no creation.
        if (!(parent.size() == 2 && parent[1] == ':'))
            CreateFolderTree(parent);
    }
    if (CreateDirectoryA(folder.c_str(), nullptr))
        return true;
    // Creation also fails when someone else made the folder after the first check, and that counts
    // as success.
    attributes = GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
