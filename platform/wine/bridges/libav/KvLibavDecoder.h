/* kvlibav.dll's decoders: libavcodec's, fed elementary stream bytes as they arrive (cut into
 * the codec's frames by its parser) and giving BGR pictures or interleaved 16-bit sound. Times
 * are in 100 ns units both ways. Like the rest of the bridge, every libav structure stays on
 * the Unix side and every call returns an HRESULT (text in KvAvErrorText()). */
#ifndef KV_LIBAV_DECODER_H
#define KV_LIBAV_DECODER_H

#include "KvLibav.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KvAvDecoder KvAvDecoder;

typedef struct {
    const char *codec;            /* libavcodec decoder name: "mpeg2video", "mpeg1video", "dvvideo", "ac3", "mp2", "mp3" */
    const unsigned char *extradata; /* stream header given by the type (sequence header), or NULL */
    int extradataSize;
    int pictureLayout;            /* video: KV_AV_PICTURE_BGR24 */
    /* audio: sound comes out at this rate and channel count (0: as decoded; more channels than
     * asked are folded down with the usual weights) */
    int sampleRate, channels;
} KvAvDecoderParams;

/* A decoded picture or block of sound; valid until the next call on the same decoder. */
typedef struct {
    int video;
    long long pts;        /* 100 ns; KV_AV_NO_TIME when the stream gave none */
    long long duration;   /* 100 ns; 0 when not known */
    /* video: top row first, BGR24 rows of stride bytes */
    const unsigned char *picture;
    int width, height, stride;
    int frameRateNum, frameRateDen; /* of the stream; 0 when not known */
    int keyFrame;
    /* audio: interleaved signed 16-bit */
    const short *samples;
    int frames, sampleRate, channels;
} KvAvFrame;

#ifdef _WIN32
HRESULT CDECL KvAvDecoderOpen(const KvAvDecoderParams *params, KvAvDecoder **decoder);
/* Bytes of the elementary stream; pts (100 ns, or KV_AV_NO_TIME) belongs to the first frame
 * that starts in them. DV has no parser: each send is one whole frame. */
HRESULT CDECL KvAvDecoderSend(KvAvDecoder *decoder, const BYTE *data, int size, INT64 pts);
/* End of input: what the codec holds back comes out through KvAvDecoderReceive. */
HRESULT CDECL KvAvDecoderDrain(KvAvDecoder *decoder);
/* The next picture or sound, or S_FALSE when none is ready. */
HRESULT CDECL KvAvDecoderReceive(KvAvDecoder *decoder, KvAvFrame *frame);
/* Forgets every byte and frame held (a flush or a new position). */
HRESULT CDECL KvAvDecoderReset(KvAvDecoder *decoder);
void CDECL KvAvDecoderClose(KvAvDecoder *decoder);
#endif

#ifdef __cplusplus
}
#endif

#endif
