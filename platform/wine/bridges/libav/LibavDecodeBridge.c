/* kvlibav.dll for Wine: the decoders' exports, forwarded to kvlibav.so. */
#include <windows.h>

#include "LibavDecodeCalls.h"

/* Forwards the decoders' calls by checking the pointers, filling a zeroed KvAvCall and handing it
   to KvAvForward, which owns the library handle and the error text; no state is kept here.
   KvAvDecoderOpen gives out the handle the other functions need, until KvAvDecoderClose ends its
   use. Data goes in through KvAvDecoderSend and frames come out through KvAvDecoderReceive. */
HRESULT CDECL KvAvDecoderOpen(const KvAvDecoderParams *params, KvAvDecoder **decoder)
{
    KvAvCall call = {0};
    HRESULT hr;
    if (!params || !params->codec || !decoder)
        return E_POINTER;
    *decoder = NULL;
    call.in = params;
    hr = KvAvForward(KV_AV_CALL_DECODER_OPEN, &call, "KvAvDecoderOpen");
    if (hr == S_OK)
        *decoder = (KvAvDecoder *)call.handle;
    return hr;
}

HRESULT CDECL KvAvDecoderSend(KvAvDecoder *decoder, const BYTE *data, int size, INT64 pts)
{
    KvAvCall call = {0};
    /* Null data is accepted with a size of zero and is then passed on. */
    if (!decoder || (!data && size > 0))
        return E_POINTER;
    call.handle = decoder;
    call.in = data;
    call.value = size;
    call.pts = pts;
    return KvAvForward(KV_AV_CALL_DECODER_SEND, &call, "KvAvDecoderSend");
}

HRESULT CDECL KvAvDecoderDrain(KvAvDecoder *decoder)
{
    KvAvCall call = {0};
    if (!decoder)
        return E_POINTER;
    call.handle = decoder;
    return KvAvForward(KV_AV_CALL_DECODER_DRAIN, &call, "KvAvDecoderDrain");
}

HRESULT CDECL KvAvDecoderReceive(KvAvDecoder *decoder, KvAvFrame *frame)
{
    KvAvCall call = {0};
    if (!decoder || !frame)
        return E_POINTER;
    call.handle = decoder;
    /* Unlike the encoder's packet, which is copied out of the call record, the frame is filled in
       place through this pointer, although the field is declared const. */
    call.in = frame;
    return KvAvForward(KV_AV_CALL_DECODER_RECEIVE, &call, "KvAvDecoderReceive");
}

HRESULT CDECL KvAvDecoderReset(KvAvDecoder *decoder)
{
    KvAvCall call = {0};
    if (!decoder)
        return E_POINTER;
    call.handle = decoder;
    return KvAvForward(KV_AV_CALL_DECODER_RESET, &call, "KvAvDecoderReset");
}

void CDECL KvAvDecoderClose(KvAvDecoder *decoder)
{
    KvAvCall call = {0};
    if (!decoder)
        return;
    call.handle = decoder;
    KvAvForward(KV_AV_CALL_DECODER_CLOSE, &call, "KvAvDecoderClose");
}
