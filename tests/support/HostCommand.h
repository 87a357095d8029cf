// Runs a program of the Linux host with an argument vector (no shell). Natively that is a
// child process; in a Windows test under Wine it goes through the kvhostexec bridge.
#pragma once

#include <string>
#include <vector>

namespace kvtest {

struct HostCommandResult {
    bool started = false;   // false: the program could not be started (see `error`)
    int exitCode = -1;
    std::string output;     // standard output
    std::string error;      // standard error (under Wine: whatever the bridge does not merge into output)
};

// True where host programs can be run: always natively, under Wine when the bridge was built.
bool HostCommandAvailable();

// argv[0] is an absolute Linux path. Under Wine the output is text up to its first NUL byte,
// and a command whose output fills the bridge's buffer is run again with a larger one (so
// commands run this way should not change anything).
HostCommandResult RunHostCommand(const std::vector<std::string> &argv);

// The host (Linux) path of a file name of this process; natively the name made absolute.
// Empty when it cannot be mapped.
std::string HostPathOf(const std::string &path);

}  // namespace kvtest
