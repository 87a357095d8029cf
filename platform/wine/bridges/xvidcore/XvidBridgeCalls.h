/* Calls from xvidcore.dll (PE) to xvidcore.so (Unix). Both sides are x86_64 and the record holds
 * only ints and pointers, so its layout is the same for mingw and the host compiler. */
#ifndef XVID_BRIDGE_CALLS_H
#define XVID_BRIDGE_CALLS_H

enum {
    KV_XVID_CALL_GLOBAL,
    KV_XVID_CALL_ENCORE,
    KV_XVID_CALL_DECORE,
    KV_XVID_CALL_PLUGIN_SINGLE,
    KV_XVID_CALL_COUNT
};

/* Plug-ins the bridge knows. A Windows caller's function pointer is never called on the Unix
 * side: the PE half names each plug-in of an XVID_ENC_CREATE by one of these ids and the Unix
 * half puts the matching Linux function in its place. */
enum {
    KV_XVID_PLUGIN_UNKNOWN,
    KV_XVID_PLUGIN_SINGLE,
    KV_XVID_PLUGIN_COUNT
};

typedef struct {
    void *handle;
    int opt;
    void *param1;
    void *param2;
    /* XVID_ENC_CREATE only: one id per entry of ((xvid_enc_create_t *)param1)->plugins. */
    const int *plugin_ids;
    int result; /* out: the xvidcore function's return value */
} KvXvidCall;

#endif
