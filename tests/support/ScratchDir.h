// A fresh folder per test under the test's working directory: testdata/<suite>/<test>.
// It is emptied when taken, and left behind afterwards so a failure can be inspected.
#pragma once

#include <string>

namespace kvtest {

class CScratchDir {
public:
    // Empties (or creates) testdata/<suite>/<test>; characters unfit for a file name become '_'.
    CScratchDir(const std::string &suite, const std::string &test);

    bool Ok() const { return m_error.empty(); }
    const std::string &Error() const { return m_error; }
    const std::string &Path() const { return m_path; }  // absolute
    std::string File(const std::string &name) const;    // Path() + separator + name

private:
    std::string m_path;
    std::string m_error;
};

}  // namespace kvtest
