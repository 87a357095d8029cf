/*
 * Turns a suite and a test name into a folder under the current directory and prepares or removes
 * it. The constructor and ScratchPath build the path by the same rule and must change together, or
 * RemoveScratch would miss the folder that was taken.
 */
#include "tests/support/ScratchDir.h"

#include <filesystem>

namespace kvtest {

namespace fs = std::filesystem;

namespace {

// Different names can end up the same: "a.b" and "a/b" both become "a_b".
std::string SafeName(const std::string &name)
{
    std::string out = name.empty() ? std::string("unnamed") : name;
    for (char &c : out) {
        // No dots: Windows drops them at the end of a name, and "." and ".." are taken.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            c = '_';
    }
    return out;
}

}  // namespace

std::string ScratchPath(const std::string &suite, const std::string &test)
{
    std::error_code ec;
    fs::path dir = fs::absolute(fs::path("testdata") / SafeName(suite) / SafeName(test), ec);
    return ec ? std::string() : dir.u8string();
}

void RemoveScratch(const std::string &suite, const std::string &test)
{
    const std::string path = ScratchPath(suite, test);
    if (path.empty())
        return;
    std::error_code ec;
    const fs::path dir = fs::u8path(path);
    fs::remove_all(dir, ec);
    if (fs::is_empty(dir.parent_path(), ec) && !ec)
        fs::remove(dir.parent_path(), ec);
}

CScratchDir::CScratchDir(const std::string &suite, const std::string &test)
{
    std::error_code ec;
    fs::path dir = fs::absolute(fs::path("testdata") / SafeName(suite) / SafeName(test), ec);
    // Each step runs only if the one before succeeded, so ec keeps the first failure for the
    // message.
    if (!ec)
        fs::remove_all(dir, ec);
    if (!ec)
        fs::create_directories(dir, ec);
    if (ec)
        m_error = "cannot prepare " + dir.u8string() + ": " + ec.message();
    m_path = dir.u8string();
}

std::string CScratchDir::File(const std::string &name) const
{
    // An absolute name would replace the folder instead of extending it.
    return (fs::u8path(m_path) / fs::u8path(name)).u8string();
}

}  // namespace kvtest
