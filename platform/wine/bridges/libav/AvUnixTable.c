/* kvlibav.so: the Unix half of the kvlibav.dll bridge, its call table and failure reports. */
#include <stdio.h>

#include <libavutil/error.h>
#include <libavutil/log.h>

#include "AvUnix.h"
#include "KvUnixSide.h"
#include "LibavDecodeCalls.h"

/* Connects the bridge's call codes to the functions that serve them, and gives those functions one
   way to report a failure. The log level set here is libav's global one, so it holds for the whole
   process. */
void KvAvQuietLog(void)
{
    av_log_set_level(AV_LOG_ERROR);
}

int KvAvFail(KvAvCall *call, int error, const char *what, const char *name)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    if (error == KV_AV_ERROR_UNSUPPORTED)
        snprintf(text, sizeof text, "not supported");
    else
        av_strerror(error, text, sizeof text);
    /* A failure must not read as success, so an error of zero or above becomes -1. The message
       takes a form like "strdup(mp4): Cannot allocate memory", cut short if it exceeds the field. */
    call->status = error < 0 ? error : -1;
    snprintf(call->message, sizeof call->message, "%s(%s): %s", what, name ? name : "", text);
    return KV_STATUS_SUCCESS;
}

/* Entries are placed by call code, so their order here does not matter. */
KV_UNIX_CALL_TABLE = {
    [KV_AV_CALL_ENCODER_OPEN] = KvAvEncoderOpenUnix,
    [KV_AV_CALL_ENCODER_SEND_VIDEO] = KvAvEncoderSendVideoUnix,
    [KV_AV_CALL_ENCODER_SEND_AUDIO] = KvAvEncoderSendAudioUnix,
    [KV_AV_CALL_ENCODER_FLUSH] = KvAvEncoderFlushUnix,
    [KV_AV_CALL_ENCODER_RECEIVE] = KvAvEncoderReceiveUnix,
    [KV_AV_CALL_ENCODER_CLOSE] = KvAvEncoderCloseUnix,
    [KV_AV_CALL_MUXER_OPEN] = KvAvMuxerOpenUnix,
    [KV_AV_CALL_MUXER_ADD_STREAM] = KvAvMuxerAddStreamUnix,
    [KV_AV_CALL_MUXER_ADD_ENCODER_STREAM] = KvAvMuxerAddEncoderStreamUnix,
    [KV_AV_CALL_MUXER_WRITE] = KvAvMuxerWriteUnix,
    [KV_AV_CALL_MUXER_FINISH] = KvAvMuxerFinishUnix,
    [KV_AV_CALL_MUXER_TAKE_OUTPUT] = KvAvMuxerTakeOutputUnix,
    [KV_AV_CALL_MUXER_CLOSE] = KvAvMuxerCloseUnix,
    KV_AV_DECODER_CALLS
};
