/* The decoders' call codes, kept apart from the encoders' and multiplexers' so either list can
 * grow without moving the other. */
#ifndef LIBAV_DECODE_CALLS_H
#define LIBAV_DECODE_CALLS_H

#include "KvLibavDecoder.h"
#include "LibavBridgeCalls.h"

enum {
    KV_AV_CALL_DECODER_OPEN = 32,
    KV_AV_CALL_DECODER_SEND,
    KV_AV_CALL_DECODER_DRAIN,
    KV_AV_CALL_DECODER_RECEIVE,
    KV_AV_CALL_DECODER_RESET,
    KV_AV_CALL_DECODER_CLOSE
};

/* KvAvCall use: handle is the decoder; in the params (OPEN), the bytes (SEND, value their
 * size, pts their time) or the KvAvFrame to fill (RECEIVE). */

#ifdef _WIN32
/* LibavBridge.c: one call to the Unix half, its failure logged and kept for KvAvErrorText. */
HRESULT KvAvForward(unsigned int code, KvAvCall *call, const char *what);
#else
int KvAvDecoderOpenUnix(void *args);
int KvAvDecoderSendUnix(void *args);
int KvAvDecoderDrainUnix(void *args);
int KvAvDecoderReceiveUnix(void *args);
int KvAvDecoderResetUnix(void *args);
int KvAvDecoderCloseUnix(void *args);

#define KV_AV_DECODER_CALLS                                  \
    [KV_AV_CALL_DECODER_OPEN] = KvAvDecoderOpenUnix,         \
    [KV_AV_CALL_DECODER_SEND] = KvAvDecoderSendUnix,         \
    [KV_AV_CALL_DECODER_DRAIN] = KvAvDecoderDrainUnix,       \
    [KV_AV_CALL_DECODER_RECEIVE] = KvAvDecoderReceiveUnix,   \
    [KV_AV_CALL_DECODER_RESET] = KvAvDecoderResetUnix,       \
    [KV_AV_CALL_DECODER_CLOSE] = KvAvDecoderCloseUnix,
#endif

#endif
