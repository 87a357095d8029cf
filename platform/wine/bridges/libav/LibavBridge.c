/* kvlibav.dll for Wine: each export forwards to libavcodec/libavformat through kvlibav.so. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "KvUnixCall.h"
#include "LibavBridgeCalls.h"

/* Packs the arguments of each export into a zeroed KvAvCall, sends it to the Unix half under a
   call code and turns the status that comes back into an HRESULT. The exports check their pointers
   first and then go through Forward, which also keeps the text of the thread's latest failure for
   KvAvErrorText. They share g_unix, which DllMain attaches, so nothing can be forwarded before
   that. S_FALSE means that a call worked but had nothing to hand out, so handles and records are
   copied out on S_OK alone. */
static KvUnixLib g_unix;
/* One buffer per thread, so a failure on one thread does not overwrite the text another is about
   to read. */
static __thread char g_errorText[KV_AV_MESSAGE_SIZE];

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    /* The outcome is not looked at: the DLL loads even without its Unix half, and each call then
       fails in Forward instead. */
    KvUnixLibAttach(&g_unix, instance, reason, "kvlibav");
    return TRUE;
}

/* libav's error numbers are negated errno values or tags; the common ones get their own code. */
static HRESULT StatusToHresult(int status)
{
    if (status == -12) /* ENOMEM */
        return E_OUTOFMEMORY;
    if (status == -22) /* EINVAL */
        return E_INVALIDARG;
    if (status == -38 || status == -40) /* ENOSYS, and the bridge's own "not supported" */
        return E_NOTIMPL;
    /* Other codes keep just their low byte: -5 gives 0x7A05 and so 0x80047A05. Codes that differ
       only in higher bits share one HRESULT, so the error text carries the detail. */
    return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x7A00 | ((unsigned)-status & 0xFF));
}

static HRESULT Forward(unsigned int code, KvAvCall *call, const char *what)
{
    /* Preset to a failure, so a call that comes back without a status written is not taken for
       success. */
    call->status = -1;
    call->message[0] = 0;
    if (!KvUnixLibReady(&g_unix)) {
        snprintf(g_errorText, sizeof g_errorText, "%s: kvlibav.so is not loaded", what);
        OutputDebugStringA(g_errorText);
        return E_UNEXPECTED;
    }
    LONG status = KvUnixLibCall(&g_unix, code, call);
    /* status tells whether the call got across to the Unix half; call->status, read further down,
       tells what libav made of it. */
    if (status != 0) {
        snprintf(g_errorText, sizeof g_errorText, "%s: the unix call failed with 0x%08lX", what, (unsigned long)status);
        OutputDebugStringA(g_errorText);
        return E_UNEXPECTED;
    }
    if (call->status >= 0) {
        /* Clears the text so that an old failure is not read as the latest one. */
        g_errorText[0] = 0;
        return call->status == KV_AV_STATUS_NONE ? S_FALSE : S_OK;
    }
    /* Forces an end in case all 256 bytes were filled, as "%s" would otherwise read past the
       array. If the prefix and the message together do not fit in g_errorText, snprintf cuts the
       end off. */
    call->message[KV_AV_MESSAGE_SIZE - 1] = 0;
    snprintf(g_errorText, sizeof g_errorText, "%s: %s", what, call->message);
    OutputDebugStringA(g_errorText);
    OutputDebugStringA("\n");
    return StatusToHresult(call->status);
}

/* Empty when the thread's last forwarded call succeeded or none was made. A call refused with
   E_POINTER leaves the text as it was. */
const char *CDECL KvAvErrorText(void)
{
    return g_errorText;
}

/* Once the pointers are accepted, *encoder is NULL unless the result is S_OK. The handle means
   nothing on this side and is only passed back, until KvAvEncoderClose. */
HRESULT CDECL KvAvEncoderOpen(const KvAvEncoderParams *params, KvAvEncoder **encoder)
{
    KvAvCall call = {0};
    HRESULT hr;
    if (!params || !encoder)
        return E_POINTER;
    *encoder = NULL;
    call.in = params;
    hr = Forward(KV_AV_CALL_ENCODER_OPEN, &call, "KvAvEncoderOpen");
    if (hr == S_OK)
        *encoder = (KvAvEncoder *)call.handle;
    return hr;
}

HRESULT CDECL KvAvEncoderSendVideo(KvAvEncoder *encoder, const BYTE *top, int stride, INT64 pts)
{
    KvAvCall call = {0};
    if (!encoder)
        return E_POINTER;
    call.handle = encoder;
    call.in = top;
    /* Crosses as a signed int, so a negative stride keeps its sign. */
    call.value = stride;
    call.pts = pts;
    return Forward(KV_AV_CALL_ENCODER_SEND_VIDEO, &call, "KvAvEncoderSendVideo");
}

HRESULT CDECL KvAvEncoderSendAudio(KvAvEncoder *encoder, const short *samples, int frames)
{
    KvAvCall call = {0};
    /* Null samples pass with a count of zero, when there is nothing to read. */
    if (!encoder || (!samples && frames > 0))
        return E_POINTER;
    call.handle = encoder;
    call.in = samples;
    call.value = frames;
    return Forward(KV_AV_CALL_ENCODER_SEND_AUDIO, &call, "KvAvEncoderSendAudio");
}

HRESULT CDECL KvAvEncoderFlush(KvAvEncoder *encoder)
{
    KvAvCall call = {0};
    if (!encoder)
        return E_POINTER;
    call.handle = encoder;
    return Forward(KV_AV_CALL_ENCODER_FLUSH, &call, "KvAvEncoderFlush");
}

HRESULT CDECL KvAvEncoderReceive(KvAvEncoder *encoder, KvAvPacket *packet)
{
    KvAvCall call = {0};
    HRESULT hr;
    if (!encoder || !packet)
        return E_POINTER;
    call.handle = encoder;
    hr = Forward(KV_AV_CALL_ENCODER_RECEIVE, &call, "KvAvEncoderReceive");
    /* On S_FALSE or a failure the caller's packet keeps its old content. */
    if (hr == S_OK)
        *packet = call.packet;
    return hr;
}

void CDECL KvAvEncoderClose(KvAvEncoder *encoder)
{
    KvAvCall call = {0};
    if (!encoder)
        return;
    call.handle = encoder;
    /* The result is dropped, but a failure is still logged and left for KvAvErrorText. */
    Forward(KV_AV_CALL_ENCODER_CLOSE, &call, "KvAvEncoderClose");
}

HRESULT CDECL KvAvMuxerOpen(const char *format, const char *options, KvAvMuxer **muxer)
{
    KvAvCall call = {0};
    HRESULT hr;
    if (!format || !muxer)
        return E_POINTER;
    *muxer = NULL;
    call.name = format;
    /* May be null, unlike format, and is passed on as it is. */
    call.options = options;
    hr = Forward(KV_AV_CALL_MUXER_OPEN, &call, "KvAvMuxerOpen");
    if (hr == S_OK)
        *muxer = (KvAvMuxer *)call.handle;
    return hr;
}

HRESULT CDECL KvAvMuxerAddStream(KvAvMuxer *muxer, const KvAvStreamDesc *desc, int *index)
{
    KvAvCall call = {0};
    HRESULT hr;
    if (!muxer || !desc || !index)
        return E_POINTER;
    call.handle = muxer;
    call.in = desc;
    /* The index is written on failure too: -1, so that a failed add cannot pass for stream 0. */
    hr = Forward(KV_AV_CALL_MUXER_ADD_STREAM, &call, "KvAvMuxerAddStream");
    *index = hr == S_OK ? call.index : -1;
    return hr;
}

HRESULT CDECL KvAvMuxerAddEncoderStream(KvAvMuxer *muxer, KvAvEncoder *encoder, int *index)
{
    KvAvCall call = {0};
    HRESULT hr;
    if (!muxer || !encoder || !index)
        return E_POINTER;
    call.handle = muxer;
    /* The one call here that names two objects, so the encoder has a field of its own beside the
       handle. */
    call.encoder = encoder;
    hr = Forward(KV_AV_CALL_MUXER_ADD_ENCODER_STREAM, &call, "KvAvMuxerAddEncoderStream");
    *index = hr == S_OK ? call.index : -1;
    return hr;
}

HRESULT CDECL KvAvMuxerWrite(KvAvMuxer *muxer, int index, const KvAvPacket *packet)
{
    KvAvCall call = {0};
    if (!muxer || !packet)
        return E_POINTER;
    call.handle = muxer;
    call.value = index;
    /* Copied into the call, so the Unix half works on this record and not on the caller's. */
    call.packet = *packet;
    return Forward(KV_AV_CALL_MUXER_WRITE, &call, "KvAvMuxerWrite");
}

HRESULT CDECL KvAvMuxerFinish(KvAvMuxer *muxer)
{
    KvAvCall call = {0};
    if (!muxer)
        return E_POINTER;
    call.handle = muxer;
    return Forward(KV_AV_CALL_MUXER_FINISH, &call, "KvAvMuxerFinish");
}

HRESULT CDECL KvAvMuxerTakeOutput(KvAvMuxer *muxer, KvAvChunk *chunk)
{
    KvAvCall call = {0};
    HRESULT hr;
    if (!muxer || !chunk)
        return E_POINTER;
    call.handle = muxer;
    hr = Forward(KV_AV_CALL_MUXER_TAKE_OUTPUT, &call, "KvAvMuxerTakeOutput");
    if (hr == S_OK)
        *chunk = call.chunk;
    return hr;
}

void CDECL KvAvMuxerClose(KvAvMuxer *muxer)
{
    KvAvCall call = {0};
    if (!muxer)
        return;
    call.handle = muxer;
    Forward(KV_AV_CALL_MUXER_CLOSE, &call, "KvAvMuxerClose");
}

/* For the decoders' exports, which live in a file of their own. */
HRESULT KvAvForward(unsigned int code, KvAvCall *call, const char *what)
{
    /* Forward, g_unix and the error buffer are static here; through this function the decoders
       share them, and KvAvErrorText covers their failures too. */
    return Forward(code, call, what);
}
