// Linked into every Windows test program: its output goes out as it is written, so a program
// that dies leaves everything it printed, and one that printed nothing never reached main.
#include <cstdio>

namespace {

const bool g_unbuffered = std::setvbuf(stdout, nullptr, _IONBF, 0) == 0 && std::setvbuf(stderr, nullptr, _IONBF, 0) == 0;

} // namespace
