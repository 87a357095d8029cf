// The encoder's own per-user folder for statistics files under fixed names, and the guarded
// opening of every statistics file.
//
// Fixed names let two encoder instances (a first pass and a later second pass) find each
// other's files. They live in a folder of the program's own under the user's local
// application data ("Kinovar/VP6"), created with the user's rights, never in the current
// folder, where another file of that name would be overwritten or followed.
//
// Writing never follows a link and never overwrites a file the encoder did not write: a new
// file is created exclusively; an existing one is reused only when it is a plain file with a
// single name that is empty (a reserved name) or begins with the statistics header line.
// Reading refuses links and anything but a plain file.
#pragma once
#include <cstddef>
#include <cstdio>

// The folder's path with a trailing separator, creating it when missing; false when there is
// no local application data folder, a part of the path is a link or not a folder, or the path
// does not fit.
bool Vp6StatisticsFolder(char* folder, size_t capacity);
// The folder + name; false as above.
bool Vp6StatisticsFolderPath(const char* name, char* path, size_t capacity);

// A statistics file opened for writing from its start ("w"), or null (see above).
FILE* Vp6CreateStatisticsFile(const char* path);
// A statistics file opened for reading ("r"), or null when it is missing or not a plain file.
FILE* Vp6ReadStatisticsFile(const char* path);
