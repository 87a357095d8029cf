/* Pictures converted to the encoder's format in horizontal bands, one thread each, while the
 * encoder codes the picture before: a single libswscale context converts a 1280x720 picture
 * in about as long as the slice-threaded encoders take to code it, so done alone on the
 * delivering thread, before each picture's coding, it set the pace.
 * The scaler filters the chroma across rows, so each band converts its rows with a margin of
 * neighbours on either side and keeps only its own: the result is the whole picture's, byte for
 * byte, at the same size (which is the only case taken). */
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <libavutil/cpu.h>
#include <libswscale/swscale.h>

#include "AvUnix.h"

enum {
    kMaxBands = 8,
    kMinBandRows = 32,
    kMarginRows = 8,  /* of source rows either side; the scaler's chroma filter needs 4 */
};

typedef struct {
    struct SwsContext *sws;
    int first, count;  /* picture rows kept (even) */
    int from, rows;    /* picture rows converted: the kept ones with their margins */
    AVFrame *out;
} Band;

struct KvPictureBands {
    int width, height;
    int count;
    Band bands[kMaxBands];
    pthread_t threads[kMaxBands];
    int threadCount;
    pthread_mutex_t lock;
    pthread_cond_t start, done;
    unsigned generation;
    int pending, quit;
    /* the picture being converted */
    const unsigned char *source;
    int stride;
    AVFrame *dst;
};

typedef struct {
    KvPictureBands *owner;
    int index;
} Worker;

static void ConvertBand(KvPictureBands *b, Band *band)
{
    const uint8_t *src[4] = {b->source + (ptrdiff_t)band->from * b->stride, NULL, NULL, NULL};
    int strides[4] = {b->stride, 0, 0, 0};
    const int skip = band->first - band->from;
    int y, plane;
    sws_scale(band->sws, src, strides, 0, band->rows, band->out->data, band->out->linesize);
    for (y = 0; y < band->count; ++y)
        memcpy(b->dst->data[0] + (size_t)(band->first + y) * (size_t)b->dst->linesize[0],
               band->out->data[0] + (size_t)(skip + y) * (size_t)band->out->linesize[0], (size_t)b->width);
    for (plane = 1; plane < 3; ++plane)
        for (y = 0; y < band->count / 2; ++y)
            memcpy(b->dst->data[plane] + (size_t)(band->first / 2 + y) * (size_t)b->dst->linesize[plane],
                   band->out->data[plane] + (size_t)(skip / 2 + y) * (size_t)band->out->linesize[plane],
                   (size_t)(b->width + 1) / 2);
}

static void *WorkerMain(void *arg)
{
    Worker *w = arg;
    KvPictureBands *b = w->owner;
    const int index = w->index;
    unsigned seen = 0;
    free(w);
    for (;;) {
        pthread_mutex_lock(&b->lock);
        while (!b->quit && b->generation == seen)
            pthread_cond_wait(&b->start, &b->lock);
        if (b->quit) {
            pthread_mutex_unlock(&b->lock);
            return NULL;
        }
        seen = b->generation;
        pthread_mutex_unlock(&b->lock);
        ConvertBand(b, &b->bands[index]);
        pthread_mutex_lock(&b->lock);
        if (--b->pending == 0)
            pthread_cond_signal(&b->done);
        pthread_mutex_unlock(&b->lock);
    }
}

void KvPictureBandsClose(KvPictureBands *b)
{
    int i;
    if (!b)
        return;
    KvPictureBandsWait(b);
    pthread_mutex_lock(&b->lock);
    b->quit = 1;
    pthread_cond_broadcast(&b->start);
    pthread_mutex_unlock(&b->lock);
    for (i = 0; i < b->threadCount; ++i)
        pthread_join(b->threads[i], NULL);
    for (i = 0; i < b->count; ++i) {
        sws_freeContext(b->bands[i].sws);
        av_frame_free(&b->bands[i].out);
    }
    pthread_cond_destroy(&b->start);
    pthread_cond_destroy(&b->done);
    pthread_mutex_destroy(&b->lock);
    free(b);
}

KvPictureBands *KvPictureBandsOpen(int width, int height, enum AVPixelFormat in, enum AVPixelFormat out, int flags,
                                   int most)
{
    KvPictureBands *b;
    int count = av_cpu_count(), i;
    if (count > kMaxBands)
        count = kMaxBands;
    if (most > 0 && count > most)
        count = most;
    if (count > height / kMinBandRows)
        count = height / kMinBandRows;
    /* Only what was proven equal to the whole picture's conversion: BGR24 to 4:2:0 at even sides. */
    if (count < 2 || in != AV_PIX_FMT_BGR24 || out != AV_PIX_FMT_YUV420P || (width & 1) || (height & 1))
        return NULL;
    if (!(b = calloc(1, sizeof *b)))
        return NULL;
    b->width = width;
    b->height = height;
    pthread_mutex_init(&b->lock, NULL);
    pthread_cond_init(&b->start, NULL);
    pthread_cond_init(&b->done, NULL);
    for (i = 0; i < count; ++i) {
        Band *band = &b->bands[i];
        const int first = (int)(((long long)height * i / count) & ~1LL);
        const int end = i == count - 1 ? height : (int)(((long long)height * (i + 1) / count) & ~1LL);
        const int from = first - kMarginRows < 0 ? 0 : first - kMarginRows;
        const int to = end + kMarginRows > height ? height : end + kMarginRows;
        band->first = first;
        band->count = end - first;
        band->from = from;
        band->rows = to - from;
        band->sws = sws_getContext(width, band->rows, in, width, band->rows, out, flags, NULL, NULL, NULL);
        band->out = av_frame_alloc();
        b->count = i + 1;
        if (!band->sws || !band->out) {
            KvPictureBandsClose(b);
            return NULL;
        }
        band->out->format = out;
        band->out->width = width;
        band->out->height = band->rows;
        if (av_frame_get_buffer(band->out, 0) < 0) {
            KvPictureBandsClose(b);
            return NULL;
        }
    }
    for (i = 0; i < count; ++i) {
        Worker *w = malloc(sizeof *w);
        if (!w) {
            KvPictureBandsClose(b);
            return NULL;
        }
        w->owner = b;
        w->index = i;
        if (pthread_create(&b->threads[b->threadCount], NULL, WorkerMain, w) != 0) {
            free(w);
            KvPictureBandsClose(b);
            return NULL;
        }
        ++b->threadCount;
    }
    return b;
}

void KvPictureBandsStart(KvPictureBands *b, const unsigned char *source, int stride, AVFrame *dst)
{
    pthread_mutex_lock(&b->lock);
    b->source = source;
    b->stride = stride;
    b->dst = dst;
    b->pending = b->count;
    ++b->generation;
    pthread_cond_broadcast(&b->start);
    pthread_mutex_unlock(&b->lock);
}

void KvPictureBandsWait(KvPictureBands *b)
{
    pthread_mutex_lock(&b->lock);
    while (b->pending > 0)
        pthread_cond_wait(&b->done, &b->lock);
    pthread_mutex_unlock(&b->lock);
}
