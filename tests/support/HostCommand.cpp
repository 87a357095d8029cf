/*
 * Runs a host program and collects its output and exit code, in one of two ways chosen at compile
 * time. On Windows, commands and paths go through the bridge, or fail with an error or an empty
 * path when it is not built in. Elsewhere the program is spawned directly, both its output pipes
 * are read until they close, and the child is then reaped. Either way, `started` separates a
 * program that could not be launched from one that ran and failed.
 */
#include "tests/support/HostCommand.h"

#include <filesystem>

#ifdef _WIN32
#ifdef KV_HAVE_HOSTEXEC
#include "platform/wine/bridges/hostexec/KvHostExec.h"
#endif
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace kvtest {

#ifdef _WIN32

bool HostCommandAvailable()
{
#ifdef KV_HAVE_HOSTEXEC
    return true;
#else
    return false;
#endif
}

HostCommandResult RunHostCommand(const std::vector<std::string> &argv)
{
    HostCommandResult r;
#ifdef KV_HAVE_HOSTEXEC
    std::vector<const char *> args;
    for (const std::string &a : argv)
        args.push_back(a.c_str());
    // No count is passed along, so the null marks the end. The pointers borrow argv's strings.
    args.push_back(nullptr);
    // Grow the buffer until the whole output fits: the bridge fills at most outCap - 1 bytes.
    for (int cap = 1 << 20; cap <= (1 << 26); cap *= 4) {
        std::vector<char> out(static_cast<size_t>(cap), 0);
        int exitCode = -1;
        if (KvHostRun(args.data(), out.data(), cap, &exitCode) != 0) {
            r.error = "could not start " + (argv.empty() ? std::string("(nothing)") : argv[0]);
            return r;
        }
        r.started = true;
        r.exitCode = exitCode;
        r.output.assign(out.data());
        // A completely filled buffer may mean cut output, so the command runs again with four
        // times the room: 1, 4, 16, then 64 MiB. Output of 3.4 MB fills the first and fits the
        // second.
        if (r.output.size() + 1 < static_cast<size_t>(cap))
            break;
    }
#else
    (void)argv;
    r.error = "host programs cannot be run: the kvhostexec bridge is not part of this build";
#endif
    return r;
}

std::string HostPathOf(const std::string &path)
{
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(std::filesystem::u8path(path), ec).u8string();
    if (ec)
        return std::string();
#ifdef KV_HAVE_HOSTEXEC
    char out[4096];
    if (KvHostUnixPath(absolute.c_str(), out, sizeof(out)) != 0)
        return std::string();
    return out;
#else
    return std::string();
#endif
}

#else

bool HostCommandAvailable()
{
    return true;
}

HostCommandResult RunHostCommand(const std::vector<std::string> &argv)
{
    HostCommandResult r;
    if (argv.empty()) {
        r.error = "empty command";
        return r;
    }
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the original pipe ends out of the child; the dup2 copies on 1 and 2 do
    // not carry the flag and stay open.
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        r.error = std::string("pipe: ") + strerror(errno);
        return r;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        r.error = std::string("pipe: ") + strerror(errno);
        close(outPipe[0]);
        close(outPipe[1]);
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // A program that reads its input gets end of file instead of waiting on the test's own stdin.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends, or the reads below would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    // posix_spawnp returns the error number itself, so errno is not used here.
    if (rc != 0) {
        r.error = "could not start " + argv[0] + ": " + strerror(rc);
        close(outPipe[0]);
        close(errPipe[0]);
        return r;
    }
    r.started = true;
    // Drain both pipes together so a chatty stderr cannot block the child.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&r.output, &r.error};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hangup must lead to a read as well: that is how remaining data and then end of
            // file are noticed.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[65536];
            ssize_t n = read(fds[i].fd, buf, sizeof(buf));
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other pipe can go on alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd &f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int status = 0;
    // Without the retry, a signal would leave status at 0, which reads as a successful exit.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal is reported the way shells do it: signal 9 gives 137.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string HostPathOf(const std::string &path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? std::string() : p.string();
}

#endif

}  // namespace kvtest
