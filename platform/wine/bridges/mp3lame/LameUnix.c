/* libmp3lame.so: the Unix half of the libmp3lame.dll bridge, calling Debian's libmp3lame. */
#include <stddef.h>
#include <lame/lame.h>

#include "KvUnixSide.h"
#include "LameBridgeCalls.h"

/* Carries out the Windows half's calls on the real libmp3lame: each handler takes its arguments
   from the KvLameCall, calls one library function and leaves the outcome in result.
   KV_STATUS_SUCCESS is returned even when the library fails, because it only says that the call
   was carried out; Forward in LameBridge.c reads result after it. The table at the end picks the
   handler by call code. Init stores 0 or -1, as lame_init returns a pointer and no int. */
static KvNtStatus Init(void *args)
{
    KvLameCall *call = args;
    call->gfp = lame_init();
    call->result = call->gfp ? 0 : -1;
    return KV_STATUS_SUCCESS;
}

/* Frees the encoder, so the pointer the Windows caller still holds must not be used again. */
static KvNtStatus Close(void *args)
{
    KvLameCall *call = args;
    call->result = lame_close(call->gfp);
    return KV_STATUS_SUCCESS;
}

/* Writes a whole handler for a library function that takes the encoder and one int. Functions of
   another shape, such as lame_get_brate, have handlers written out below. */
#define KV_LAME_SETTER(fn, name)                         \
    static KvNtStatus fn(void *args)                     \
    {                                                    \
        KvLameCall *call = args;                         \
        call->result = name(call->gfp, call->value);     \
        return KV_STATUS_SUCCESS;                        \
    }

/* Becomes a static function SetInSamplerate that calls lame_set_in_samplerate(call->gfp,
   call->value). */
KV_LAME_SETTER(SetInSamplerate, lame_set_in_samplerate)
KV_LAME_SETTER(SetOutSamplerate, lame_set_out_samplerate)
KV_LAME_SETTER(SetNumChannels, lame_set_num_channels)
KV_LAME_SETTER(SetBrate, lame_set_brate)
KV_LAME_SETTER(SetQuality, lame_set_quality)
KV_LAME_SETTER(SetBWriteVbrTag, lame_set_bWriteVbrTag)

static KvNtStatus SetMode(void *args)
{
    KvLameCall *call = args;
    call->result = lame_set_mode(call->gfp, (MPEG_mode)call->value);
    return KV_STATUS_SUCCESS;
}

static KvNtStatus GetBrate(void *args)
{
    KvLameCall *call = args;
    call->result = lame_get_brate(call->gfp);
    return KV_STATUS_SUCCESS;
}

static KvNtStatus InitParams(void *args)
{
    KvLameCall *call = args;
    /* Applies what the setters stored, so it has to run after them and before the first encode
       call. */
    call->result = lame_init_params(call->gfp);
    return KV_STATUS_SUCCESS;
}

static KvNtStatus EncodeBuffer(void *args)
{
    KvLameCall *call = args;
    call->result = lame_encode_buffer(call->gfp, call->left, call->right, call->samples, call->out, call->outSize);
    return KV_STATUS_SUCCESS;
}

static KvNtStatus EncodeBufferInterleaved(void *args)
{
    KvLameCall *call = args;
    /* The library's parameter is not const, hence the cast. right is not used here. */
    call->result = lame_encode_buffer_interleaved(call->gfp, (short *)call->left, call->samples, call->out,
                                                  call->outSize);
    return KV_STATUS_SUCCESS;
}

static KvNtStatus EncodeFlush(void *args)
{
    KvLameCall *call = args;
    call->result = lame_encode_flush(call->gfp, call->out, call->outSize);
    return KV_STATUS_SUCCESS;
}

/* Placed by call code, so the order of the lines is free, but a new code needs its own entry or
   its slot stays empty. */
KV_UNIX_CALL_TABLE = {
    [KV_LAME_CALL_INIT] = Init,
    [KV_LAME_CALL_CLOSE] = Close,
    [KV_LAME_CALL_SET_IN_SAMPLERATE] = SetInSamplerate,
    [KV_LAME_CALL_SET_OUT_SAMPLERATE] = SetOutSamplerate,
    [KV_LAME_CALL_SET_NUM_CHANNELS] = SetNumChannels,
    [KV_LAME_CALL_SET_BRATE] = SetBrate,
    [KV_LAME_CALL_GET_BRATE] = GetBrate,
    [KV_LAME_CALL_SET_MODE] = SetMode,
    [KV_LAME_CALL_SET_QUALITY] = SetQuality,
    [KV_LAME_CALL_SET_BWRITEVBRTAG] = SetBWriteVbrTag,
    [KV_LAME_CALL_INIT_PARAMS] = InitParams,
    [KV_LAME_CALL_ENCODE_BUFFER] = EncodeBuffer,
    [KV_LAME_CALL_ENCODE_BUFFER_INTERLEAVED] = EncodeBufferInterleaved,
    [KV_LAME_CALL_ENCODE_FLUSH] = EncodeFlush,
};
