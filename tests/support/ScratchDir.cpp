#include "tests/support/ScratchDir.h"

#include <filesystem>

namespace kvtest {

namespace fs = std::filesystem;

namespace {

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

CScratchDir::CScratchDir(const std::string &suite, const std::string &test)
{
    std::error_code ec;
    fs::path dir = fs::absolute(fs::path("testdata") / SafeName(suite) / SafeName(test), ec);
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
    return (fs::u8path(m_path) / fs::u8path(name)).u8string();
}

}  // namespace kvtest
