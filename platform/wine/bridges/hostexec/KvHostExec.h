/* Test-only bridge that lets a program running under Wine run a Linux program and read its
 * output (Wine's CreateProcess on a Unix binary neither waits for it nor passes its stdout).
 * Link the CMake target kv_hostexec; the DLL kvhostexec.dll exists only in the wine64 build. */
#ifndef KV_HOST_EXEC_H
#define KV_HOST_EXEC_H

#ifdef __cplusplus
extern "C" {
#endif

/* Runs argv[0] (absolute Linux path) with argv (NULL-terminated, no shell), waits for it,
 * captures up to outCap-1 bytes of stdout into out (NUL-terminated). Returns 0 on success
 * (the program ran; its status in *exitCode) or -1 when it could not be started.
 * stdin and stderr are /dev/null; output past outCap-1 bytes is read and dropped. A program
 * killed by signal N reports 128+N. -1 also when out is NULL, outCap < 1 or argv is empty. */
int KvHostRun(const char *const *argv, char *out, int outCap, int *exitCode);

/* Converts a Windows path to the Linux path (wraps kernel32's wine_get_unix_file_name).
 * Returns 0 with the NUL-terminated path in out, or -1 when the path cannot be converted or
 * does not fit in outCap bytes (out is then ""). */
int KvHostUnixPath(const char *winPath, char *out, int outCap);

#ifdef __cplusplus
}
#endif

#endif
