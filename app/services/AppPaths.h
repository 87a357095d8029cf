// Program and data folder paths, and folder creation.
#pragma once

#include <string>

// Each path buffer holds at most this many characters and a terminating zero.
constexpr size_t kPathBufferMax = 1023;

// The program's folder followed by relative (which begins with a backslash), in one of
// 5 rotating buffers. The rotation is per thread: a result stays valid until the same
// thread has called the function 5 more times; other threads never overwrite it.
const char* GetProgramPath(const char* relative);

// The user's application-data folder + "\\Corvantis\\Kinovar" + relative, in one of
// 5 rotating per-thread buffers. The folder is not created.
const char* GetDataPath(const char* relative);

// Owned forms for callers that keep a path.
std::string MakeProgramPath(const char* relative);
std::string MakeDataPath(const char* relative);

// Creates the folder and every missing parent. True when the folder exists afterwards.
bool CreateFolderTree(const std::string& path);
