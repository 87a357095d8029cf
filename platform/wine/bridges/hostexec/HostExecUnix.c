/* kvhostexec.so: the Unix half of kvhostexec.dll; spawns a program and collects its stdout. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "KvUnixSide.h"
#include "HostExecCalls.h"

extern char **environ;

/* Stops at the first NULL, so it also frees an array that CopyArgs filled only in part. */
static void FreeArgs(char **args)
{
    char **arg;
    if (!args)
        return;
    for (arg = args; *arg; ++arg)
        free(*arg);
    free(args);
}

/* Copies the caller's argv into bounded, owned strings; NULL when it exceeds the bounds. */
static char **CopyArgs(const char *const *argv)
{
    char **args;
    int count = 0, i;

    while (argv[count]) {
        /* 256 arguments pass; finding a 257th ends the count and refuses the list. */
        if (++count > KV_HOSTEXEC_MAX_ARGS)
            return NULL;
    }
    /* The extra zeroed slot is the NULL that ends the list for posix_spawn and for FreeArgs. */
    args = calloc((size_t)count + 1, sizeof(*args));
    if (!args)
        return NULL;
    for (i = 0; i < count; ++i) {
        /* A result equal to the bound means no terminator was found within it, so the longest
           argument accepted has 32767 bytes. */
        size_t length = strnlen(argv[i], KV_HOSTEXEC_MAX_ARG_LENGTH);
        if (length == KV_HOSTEXEC_MAX_ARG_LENGTH || !(args[i] = strndup(argv[i], length))) {
            FreeArgs(args);
            return NULL;
        }
    }
    return args;
}

/* Reads the pipe to its end, keeping the first cap-1 bytes; the rest is drained so the
 * child never blocks on a full pipe. */
static void ReadAll(int fd, char *out, int cap)
{
    size_t kept = 0, room = (size_t)cap - 1;
    char scratch[4096];

    for (;;) {
        /* With cap 10 the room is 9: reads go into out until 9 bytes are kept, then into scratch,
           where they are overwritten. */
        char *into = kept < room ? out + kept : scratch;
        size_t want = kept < room ? room - kept : sizeof(scratch);
        ssize_t got = read(fd, into, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (into != scratch)
            kept += (size_t)got;
    }
    out[kept] = '\0';
}

static int Spawn(char **args, int stdoutFd, pid_t *pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    sigset_t none, all;
    int error;

    /* Both objects are initialised before the chain of steps below. The first error skips the
       remaining steps, and a single exit destroys both. */
    if (posix_spawnattr_init(&attributes) != 0)
        return -1;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attributes);
        return -1;
    }
    /* Wine's own signal mask and handlers are no business of the child. */
    sigemptyset(&none);
    sigfillset(&all);
    error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (!error)
        error = posix_spawnattr_setsigmask(&attributes, &none);
    if (!error)
        error = posix_spawnattr_setsigdefault(&attributes, &all);
    if (!error)
        error = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    /* The duplicate on descriptor 1 does not inherit close-on-exec, so the child keeps it although
       the pipe was opened with O_CLOEXEC. */
    if (!error)
        error = posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    if (!error)
        error = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    /* The Wine process holds descriptors (server socket, ...) the child must not inherit. */
    if (!error)
        error = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    /* posix_spawn does not search PATH, so args[0] must be a path; it returns an error number
       instead of setting errno. */
    if (!error)
        error = posix_spawn(pid, args[0], &actions, &attributes, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error ? -1 : 0;
}

static int WaitFor(pid_t pid, int *exitCode)
{
    int status;

    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    /* A program killed by SIGKILL (9) reports 137, the convention shells use. */
    if (WIFEXITED(status))
        *exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        *exitCode = 128 + WTERMSIG(status);
    else
        *exitCode = -1;
    return 0;
}

static KvNtStatus Run(void *params)
{
    KvHostRunCall *call = params;
    char **args;
    int pipeFds[2];
    pid_t pid;

    /* Stays -1 through each early return; the status returned to the PE half is success even then. */
    call->result = -1;
    if (!call->argv || !call->argv[0] || call->argv[0][0] != '/' || !call->out || call->out_cap < 1)
        return KV_STATUS_SUCCESS;
    call->out[0] = '\0';
    args = CopyArgs(call->argv);
    if (!args)
        return KV_STATUS_SUCCESS;
    /* Close-on-exec keeps the write end out of programs started elsewhere in the process, which
       would otherwise hold off the end of the output. */
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        FreeArgs(args);
        return KV_STATUS_SUCCESS;
    }
    if (Spawn(args, pipeFds[1], &pid) != 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        FreeArgs(args);
        return KV_STATUS_SUCCESS;
    }
    /* The parent's copy of the write end must go before reading, or the pipe would never report
       its end. */
    close(pipeFds[1]);
    /* Read first, wait afterwards: a child with more output than the pipe holds would block, and
       waiting for its exit would never end. */
    ReadAll(pipeFds[0], call->out, call->out_cap);
    close(pipeFds[0]);
    FreeArgs(args);
    if (WaitFor(pid, &call->exit_code) == 0)
        call->result = 0;
    return KV_STATUS_SUCCESS;
}

KV_UNIX_CALL_TABLE = {
    [KV_HOSTEXEC_CALL_RUN] = Run,
};
