// A fresh folder per test under the test's working directory: testdata/<suite>/<test>.
// It is emptied when taken; the test programs' main removes it once its test has passed and
// leaves it behind after a failure, to be inspected (KV_KEEP_TESTDATA=1 keeps every one).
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

// Absolute path of the folder CScratchDir(suite, test) takes.
std::string ScratchPath(const std::string &suite, const std::string &test);

// Removes that folder, and the suite's folder once it is empty.
void RemoveScratch(const std::string &suite, const std::string &test);

}  // namespace kvtest
