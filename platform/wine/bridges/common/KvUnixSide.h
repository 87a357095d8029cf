/* Unix half of a Wine bridge: the entry table the Wine loader looks up by name. */
#ifndef KV_UNIX_SIDE_H
#define KV_UNIX_SIDE_H

#include <stdint.h>

typedef int32_t KvNtStatus;
#define KV_STATUS_SUCCESS 0

/* Each entry is KvNtStatus fn(void *args), indexed by the call code the PE half passes. */
#define KV_UNIX_CALL_TABLE __attribute__((visibility("default"))) const void *__wine_unix_call_funcs[]

#endif
