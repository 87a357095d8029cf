/* Calls from kvlibav.dll (PE) to kvlibav.so (Unix). Both sides are x86_64 and the record holds
 * only int, long long and pointers, so its layout is the same for mingw and the host compiler.
 * Decoding calls, when they come, are appended after KV_AV_CALL_MUXER_CLOSE. */
#ifndef LIBAV_BRIDGE_CALLS_H
#define LIBAV_BRIDGE_CALLS_H

#include "KvLibav.h"

enum {
    KV_AV_CALL_ENCODER_OPEN,
    KV_AV_CALL_ENCODER_SEND_VIDEO,
    KV_AV_CALL_ENCODER_SEND_AUDIO,
    KV_AV_CALL_ENCODER_FLUSH,
    KV_AV_CALL_ENCODER_RECEIVE,
    KV_AV_CALL_ENCODER_CLOSE,
    KV_AV_CALL_MUXER_OPEN,
    KV_AV_CALL_MUXER_ADD_STREAM,
    KV_AV_CALL_MUXER_ADD_ENCODER_STREAM,
    KV_AV_CALL_MUXER_WRITE,
    KV_AV_CALL_MUXER_FINISH,
    KV_AV_CALL_MUXER_TAKE_OUTPUT,
    KV_AV_CALL_MUXER_CLOSE,
    KV_AV_CALL_COUNT
};

/* status values besides 0 and a negative AVERROR code */
#define KV_AV_STATUS_NONE 1 /* nothing to hand out now */

#define KV_AV_MESSAGE_SIZE 256

typedef struct {
    void *handle;            /* the encoder or muxer; out for the open calls */
    void *encoder;           /* MUXER_ADD_ENCODER_STREAM */
    const void *in;          /* the call's record, picture or samples */
    const char *name;        /* codec or format name */
    const char *options;
    int value;               /* stride, sample frames or stream index */
    long long pts;
    KvAvPacket packet;       /* ENCODER_RECEIVE out, MUXER_WRITE in */
    KvAvChunk chunk;         /* MUXER_TAKE_OUTPUT out */
    int index;               /* ADD_STREAM out */
    int status;              /* out: 0, KV_AV_STATUS_NONE or a negative AVERROR code */
    char message[KV_AV_MESSAGE_SIZE]; /* out: what failed, when status < 0 */
} KvAvCall;

#endif
