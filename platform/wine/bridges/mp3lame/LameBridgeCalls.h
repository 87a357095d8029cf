/* Calls from libmp3lame.dll (PE) to libmp3lame.so (Unix). Both sides are x86_64 and the record
 * holds only ints and pointers, so its layout is the same for mingw and the host compiler. */
#ifndef LAME_BRIDGE_CALLS_H
#define LAME_BRIDGE_CALLS_H

enum {
    KV_LAME_CALL_INIT,
    KV_LAME_CALL_CLOSE,
    KV_LAME_CALL_SET_IN_SAMPLERATE,
    KV_LAME_CALL_SET_OUT_SAMPLERATE,
    KV_LAME_CALL_SET_NUM_CHANNELS,
    KV_LAME_CALL_SET_BRATE,
    KV_LAME_CALL_GET_BRATE,
    KV_LAME_CALL_SET_MODE,
    KV_LAME_CALL_SET_QUALITY,
    KV_LAME_CALL_SET_BWRITEVBRTAG,
    KV_LAME_CALL_INIT_PARAMS,
    KV_LAME_CALL_ENCODE_BUFFER,
    KV_LAME_CALL_ENCODE_BUFFER_INTERLEAVED,
    KV_LAME_CALL_ENCODE_FLUSH,
    KV_LAME_CALL_COUNT
};

typedef struct {
    void *gfp;            /* the encoder's flags record (out for INIT) */
    int value;            /* setters: the value */
    const short *left;    /* encode: left or interleaved samples */
    const short *right;   /* encode: right samples */
    int samples;          /* encode: samples per channel */
    unsigned char *out;   /* encode and flush: the MP3 buffer */
    int outSize;
    int result;           /* out: the function's return value */
} KvLameCall;

#endif
