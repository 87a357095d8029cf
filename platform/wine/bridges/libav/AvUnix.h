/* What the Unix halves of kvlibav share: the encoder record the multiplexer reads, and the
 * failure report of a call. */
#ifndef AV_UNIX_H
#define AV_UNIX_H

#include <pthread.h>

#include <libavcodec/avcodec.h>

#include "LibavBridgeCalls.h"

/* The bridge's own "not supported" (an AVERROR-like negative value). */
#define KV_AV_ERROR_UNSUPPORTED (-40)

/* A picture converter splitting each picture into bands converted side by side on threads of
 * its own (see AvPictureBands.c), one per processor or at most `most` (0: no limit); Open gives
 * NULL where it does not apply (another size or format). Start begins converting the picture whose top row is at `source` (rows `stride`
 * bytes apart, the last with a few bytes of room behind it) into dst and returns; both stay
 * untouched until Wait has returned. Start is called only after Wait. */
typedef struct KvPictureBands KvPictureBands;
KvPictureBands *KvPictureBandsOpen(int width, int height, enum AVPixelFormat in, enum AVPixelFormat out, int flags,
                                   int most);
void KvPictureBandsStart(KvPictureBands *bands, const unsigned char *source, int stride, AVFrame *dst);
void KvPictureBandsWait(KvPictureBands *bands);
void KvPictureBandsClose(KvPictureBands *bands);

typedef struct KvUnixEncoder {
    AVCodecContext *ctx;      /* NULL for AMR-NB, which opencore encodes */
    struct SwsContext *sws;
    KvPictureBands *bands;    /* the conversion in bands, where it applies (instead of sws) */
    AVFrame *next;            /* with bands: the picture converted (or being converted) and
                               * not sent yet; it goes to the codec with the next one */
    int haveNext;
    /* With bands, the codec codes on a thread of its own from a few pictures queued for it, so
     * the delivering thread brings the next ones while it codes; packets reach the queue from
     * that thread. */
    pthread_t coder;
    int haveCoder;
    pthread_mutex_t coderLock; /* the coder's state and the packet queue */
    pthread_cond_t coderWake, coderIdle;
    AVFrame *coding[3];       /* pictures for the coder, from coderHead on; empty once sent */
    int coderHead, coderCount, coderQuit;
    int coderError;           /* the coder's first failure, reported by the next call */
    AVFrame *frame;
    AVPacket **queue;         /* packets encoded and not handed out yet */
    int queued, queueHead, queueCap;
    AVPacket *current;        /* the packet handed out last */
    int video;
    int width, height, layout;
    int pictureWidth, pictureHeight;  /* of the pictures sent */
    unsigned char *picture;           /* the picture copied, with room behind it */
    int pictureStride;
    AVFrame *pictures[8];             /* video frames to fill; the encoder may still hold some */
    int pictureCount;
    int sampleRate, channels, frameSize;  /* audio: what the codec encodes */
    struct SwrContext *swr;   /* audio: sound of another rate or channel count converted */
    short *converted;         /* what the converter gave for one call */
    int convertedCap;         /* its room in sample frames */
    short *pending;           /* audio short of a whole frame */
    int pendingFrames;
    long long nextPts;        /* audio: of the next frame, in samples */
    void *amr;
    int amrMode;
    int flushed;
} KvUnixEncoder;

/* libav's own messages stay quiet below errors: a failure reaches the caller as its HRESULT
 * with the text. */
void KvAvQuietLog(void);

/* Fills call->status and call->message; returns KV_STATUS_SUCCESS for the call table. */
int KvAvFail(KvAvCall *call, int error, const char *what, const char *name);

int KvAvEncoderOpenUnix(void *args);
int KvAvEncoderSendVideoUnix(void *args);
int KvAvEncoderSendAudioUnix(void *args);
int KvAvEncoderFlushUnix(void *args);
int KvAvEncoderReceiveUnix(void *args);
int KvAvEncoderCloseUnix(void *args);
int KvAvMuxerOpenUnix(void *args);
int KvAvMuxerAddStreamUnix(void *args);
int KvAvMuxerAddEncoderStreamUnix(void *args);
int KvAvMuxerWriteUnix(void *args);
int KvAvMuxerFinishUnix(void *args);
int KvAvMuxerTakeOutputUnix(void *args);
int KvAvMuxerCloseUnix(void *args);

#endif
