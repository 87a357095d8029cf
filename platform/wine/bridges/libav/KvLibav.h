/* kvlibav.dll: Debian's libavcodec and libavformat (and libopencore-amrnb for AMR-NB) as a
 * handful of calls for the stand-in filters. Encoders take raw pictures and 16-bit sound and
 * give packets; multiplexers take packets and give the container's bytes back to the caller
 * as chunks at file offsets, so a filter delivers them downstream or writes its own file.
 * Every libav structure stays on the Unix side; the handles are opaque. Every call returns an
 * HRESULT; a failure's text is in KvAvErrorText() on the calling thread.
 *
 * Encoding and multiplexing are what the bridge does now; decoding calls belong beside them
 * as KvAvDecoder* with call codes appended after the multiplexer's. */
#ifndef KV_LIBAV_H
#define KV_LIBAV_H

/* The records hold only int, long long and pointers, so the Unix half reads them as they are. */
#ifdef _WIN32
#include <windows.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KvAvEncoder KvAvEncoder;
typedef struct KvAvMuxer KvAvMuxer;

/* Picture layouts KvAvEncoderSendVideo takes. */
#define KV_AV_PICTURE_BGR24 0
#define KV_AV_PICTURE_BGRA 1

/* Encoder flags. */
#define KV_AV_GLOBAL_HEADER 1 /* parameter sets in the stream's header (MP4, MKV), not in band */

typedef struct {
    const char *codec;  /* libavcodec encoder name ("mpeg1video", "mp2", "libx264", ...) or "amr_nb" */
    int flags;          /* KV_AV_* flags */
    int bitRate;        /* bit/s; 0 leaves the codec's default */
    /* video: pictures of pictureWidth x pictureHeight (0: the encoded size) scaled to width x height */
    int width, height;
    int pictureWidth, pictureHeight;
    int pictureLayout;  /* KV_AV_PICTURE_* of the pictures sent */
    int frameRateNum, frameRateDen;
    int gopSize;        /* 0: the codec's default */
    int maxBFrames;     /* -1: the codec's default */
    /* audio: interleaved signed 16-bit samples at this rate and channel count */
    int sampleRate, channels;
    /* codec options, "key=value" pairs separated by ':' (NULL for none) */
    const char *options;
    /* audio: the rate and channels the codec encodes at, the sound converted to them on the
     * way in (0: the sound's own) */
    int codecSampleRate, codecChannels;
} KvAvEncoderParams;

/* A time not known (libav's own value for it). */
#define KV_AV_NO_TIME ((long long)(-0x7fffffffffffffffLL - 1))

/* A packet: data stays valid until the next call on the same encoder or muxer. Times are in
 * the stream's time base (KvAvEncoderTimeBase, or the one given to KvAvMuxerAddStream). */
typedef struct {
    const unsigned char *data;
    int size;
    long long pts, dts, duration;
    int keyFrame;
} KvAvPacket;

/* A stream that arrives already encoded. */
typedef struct {
    const char *codec;  /* libavcodec codec name: "mpeg4", "mp3", ... */
    int width, height;
    int frameRateNum, frameRateDen; /* video; 0 when not known */
    int sampleRate, channels;
    int bitRate;
    int timeBaseNum, timeBaseDen; /* of the packets' times */
    const unsigned char *extradata;
    int extradataSize;
} KvAvStreamDesc;

/* Bytes of the container at an offset of its file. */
typedef struct {
    const unsigned char *data;
    int size;
    unsigned long long offset;
} KvAvChunk;

#ifdef _WIN32
HRESULT CDECL KvAvEncoderOpen(const KvAvEncoderParams *params, KvAvEncoder **encoder);
/* One picture of the sent size; stride is negative for a bottom-up picture (first points at
 * the top row's first byte either way). pts counts frames of the encoder's frame rate. A null
 * top sends the last picture again (a frame the source's slower rate left empty). */
HRESULT CDECL KvAvEncoderSendVideo(KvAvEncoder *encoder, const BYTE *top, int stride, INT64 pts);
/* Interleaved 16-bit samples; the encoder cuts them into its own frames. */
HRESULT CDECL KvAvEncoderSendAudio(KvAvEncoder *encoder, const short *samples, int frames);
/* End of input: the rest is encoded (audio padded with silence to a whole frame). */
HRESULT CDECL KvAvEncoderFlush(KvAvEncoder *encoder);
/* The next packet, or S_FALSE when the encoder has none now. */
HRESULT CDECL KvAvEncoderReceive(KvAvEncoder *encoder, KvAvPacket *packet);
void CDECL KvAvEncoderClose(KvAvEncoder *encoder);

/* format: libavformat muxer name ("mpeg", "vcd", "dvd", "vob", "mp4", "3gp", "3g2", "ipod",
 * "matroska"); options as for encoders. */
HRESULT CDECL KvAvMuxerOpen(const char *format, const char *options, KvAvMuxer **muxer);
HRESULT CDECL KvAvMuxerAddStream(KvAvMuxer *muxer, const KvAvStreamDesc *desc, int *index);
/* A stream carrying the packets of an open encoder, with the encoder's parameters. */
HRESULT CDECL KvAvMuxerAddEncoderStream(KvAvMuxer *muxer, KvAvEncoder *encoder, int *index);
/* The first write writes the header: every stream is added before it. */
HRESULT CDECL KvAvMuxerWrite(KvAvMuxer *muxer, int index, const KvAvPacket *packet);
/* Writes what is held back and the trailer. */
HRESULT CDECL KvAvMuxerFinish(KvAvMuxer *muxer);
/* The oldest chunk not taken yet, or S_FALSE when none is left. */
HRESULT CDECL KvAvMuxerTakeOutput(KvAvMuxer *muxer, KvAvChunk *chunk);
void CDECL KvAvMuxerClose(KvAvMuxer *muxer);

/* The text of this thread's last failure ("" when none). */
const char *CDECL KvAvErrorText(void);
#endif

#ifdef __cplusplus
}
#endif

#endif
