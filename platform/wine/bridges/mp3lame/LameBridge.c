/* libmp3lame.dll for Wine: each export forwards to Debian's libmp3lame through libmp3lame.so. */
#include <windows.h>
#include <lame/lame.h>

#include "KvUnixCall.h"
#include "LameBridgeCalls.h"

/* Offers libmp3lame's functions to Windows callers by packing the arguments into a KvLameCall and
   returning the int that the Unix half leaves in its result field. Calls with at most one int
   besides the encoder go through Setter, those with buffers through Encode, and both end in
   Forward. Nothing about an encoder is stored here: lame_init gives out the Unix library's own
   pointer and the other functions pass it back. Only g_unix is shared, and DllMain has to attach
   it first. */
static KvUnixLib g_unix;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    KvUnixLibAttach(&g_unix, instance, reason, "libmp3lame");
    return TRUE;
}

/* -1 is what libmp3lame itself returns for a failed call. */
static int Forward(unsigned int code, KvLameCall *call)
{
    if (!KvUnixLibReady(&g_unix))
        return -1;
    /* Preset in case the call returns without writing a result. Callers see the same -1 whether
       the bridge or the library failed. */
    call->result = -1;
    if (KvUnixLibCall(&g_unix, code, call) != 0)
        return -1;
    return call->result;
}

/* Calls that take no value use it too, with 0 in its place; their handlers on the Unix side do not
   read the field. */
static int Setter(unsigned int code, lame_global_flags *gfp, int value)
{
    KvLameCall call = {0};
    call.gfp = gfp;
    call.value = value;
    return Forward(code, &call);
}

lame_global_flags *CDECL lame_init(void)
{
    KvLameCall call = {0};
    /* The pointer comes back in gfp and result only tells whether there is one, so a bridge that
       is not loaded also ends in NULL. */
    if (Forward(KV_LAME_CALL_INIT, &call) != 0)
        return NULL;
    return (lame_global_flags *)call.gfp;
}

int CDECL lame_close(lame_global_flags *gfp)
{
    return Setter(KV_LAME_CALL_CLOSE, gfp, 0);
}

int CDECL lame_set_in_samplerate(lame_global_flags *gfp, int value)
{
    return Setter(KV_LAME_CALL_SET_IN_SAMPLERATE, gfp, value);
}

int CDECL lame_set_out_samplerate(lame_global_flags *gfp, int value)
{
    return Setter(KV_LAME_CALL_SET_OUT_SAMPLERATE, gfp, value);
}

int CDECL lame_set_num_channels(lame_global_flags *gfp, int value)
{
    return Setter(KV_LAME_CALL_SET_NUM_CHANNELS, gfp, value);
}

int CDECL lame_set_brate(lame_global_flags *gfp, int value)
{
    return Setter(KV_LAME_CALL_SET_BRATE, gfp, value);
}

int CDECL lame_get_brate(const lame_global_flags *gfp)
{
    /* The cast only satisfies Setter's parameter type. The result is the bit rate itself, not a
       success code. */
    return Setter(KV_LAME_CALL_GET_BRATE, (lame_global_flags *)gfp, 0);
}

int CDECL lame_set_mode(lame_global_flags *gfp, MPEG_mode value)
{
    return Setter(KV_LAME_CALL_SET_MODE, gfp, (int)value);
}

int CDECL lame_set_quality(lame_global_flags *gfp, int value)
{
    return Setter(KV_LAME_CALL_SET_QUALITY, gfp, value);
}

int CDECL lame_set_bWriteVbrTag(lame_global_flags *gfp, int value)
{
    return Setter(KV_LAME_CALL_SET_BWRITEVBRTAG, gfp, value);
}

int CDECL lame_init_params(lame_global_flags *gfp)
{
    return Setter(KV_LAME_CALL_INIT_PARAMS, gfp, 0);
}

/* The buffers cross as plain pointers and the library writes straight into out, so they must stay
   valid until the call returns. A result of zero or more is the number of bytes written there. */
static int Encode(unsigned int code, lame_global_flags *gfp, const short *left, const short *right, int samples,
                  unsigned char *out, int outSize)
{
    KvLameCall call = {0};
    call.gfp = gfp;
    call.left = left;
    call.right = right;
    call.samples = samples;
    call.out = out;
    call.outSize = outSize;
    return Forward(code, &call);
}

int CDECL lame_encode_buffer(lame_global_flags *gfp, const short int buffer_l[], const short int buffer_r[],
                             const int nsamples, unsigned char *mp3buf, const int mp3buf_size)
{
    return Encode(KV_LAME_CALL_ENCODE_BUFFER, gfp, buffer_l, buffer_r, nsamples, mp3buf, mp3buf_size);
}

int CDECL lame_encode_buffer_interleaved(lame_global_flags *gfp, short int pcm[], int num_samples,
                                         unsigned char *mp3buf, int mp3buf_size)
{
    /* The mixed samples travel in left and right stays null. num_samples counts per channel, so
       1152 stereo samples mean 2304 shorts in pcm. */
    return Encode(KV_LAME_CALL_ENCODE_BUFFER_INTERLEAVED, gfp, pcm, NULL, num_samples, mp3buf, mp3buf_size);
}

int CDECL lame_encode_flush(lame_global_flags *gfp, unsigned char *mp3buf, int size)
{
    return Encode(KV_LAME_CALL_ENCODE_FLUSH, gfp, NULL, NULL, 0, mp3buf, size);
}
