/* Calls from kvhostexec.dll (PE) to kvhostexec.so (Unix); ints and pointers only, so the
 * layout is the same on both sides. */
#ifndef HOST_EXEC_CALLS_H
#define HOST_EXEC_CALLS_H

enum {
    KV_HOSTEXEC_CALL_RUN,
    KV_HOSTEXEC_CALL_COUNT
};

/* Bounds of what the Unix half copies out of the caller's argv. */
#define KV_HOSTEXEC_MAX_ARGS 256
#define KV_HOSTEXEC_MAX_ARG_LENGTH 32768

typedef struct {
    const char *const *argv;
    char *out;
    int out_cap;
    int exit_code; /* out */
    int result;    /* out: 0 ran, -1 not started */
} KvHostRunCall;

#endif
