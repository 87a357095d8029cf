/* Pictures converted to the encoder's format in horizontal bands, one thread each: a single
 * libswscale context converts a 1280x720 picture in about as long as the slice-threaded
 * encoders take to code it, so done alone on the delivering thread it set the pace.
 * The scaler filters the chroma across rows, so each band converts its rows with a margin of
 * neighbours on either side and keeps only its own: the result is the whole picture's, byte for
 * byte, at the same size (which is the only case taken). Each band copies its rows into a
 * buffer with room behind them first, as the scaler's readers run a few bytes past a row. */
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
    kRowSlack = 64,   /* bytes behind each copied row */
};

typedef struct {
    struct SwsContext *sws;
    int first, count;  /* picture rows kept (even) */
    int from, rows;    /* picture rows converted: the kept ones with their margins */
    unsigned char *source;
    int sourceStride;
    AVFrame *out;
} Band;

struct KvPictureBands {
    int width, height, bytesPerPixel;
    int count;
    Band bands[kMaxBands];
    pthread_t threads[kMaxBands];
    int threadCount;
    pthread_mutex_t lock;
    pthread_cond_t start, done;
    unsigned generation;
    int pending, quit;
    /* the picture being converted */
    const unsigned char *top;
    int stride;
    AVFrame *dst;
};

typedef struct {
    KvPictureBands *owner;
    int index;
} Worker;

static void ConvertBand(KvPictureBands *b, Band *band)
{
    const size_t row = (size_t)b->width * (size_t)b->bytesPerPixel;
    const uint8_t *src[4] = {band->source, NULL, NULL, NULL};
    int strides[4] = {band->sourceStride, 0, 0, 0};
    const int skip = band->first - band->from;
    int y, plane;
    for (y = 0; y < band->rows; ++y)
        memcpy(band->source + (size_t)y * (size_t)band->sourceStride,
               b->top + (ptrdiff_t)(band->from + y) * b->stride, row);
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
    pthread_mutex_lock(&b->lock);
    b->quit = 1;
    pthread_cond_broadcast(&b->start);
    pthread_mutex_unlock(&b->lock);
    for (i = 0; i < b->threadCount; ++i)
        pthread_join(b->threads[i], NULL);
    for (i = 0; i < b->count; ++i) {
        sws_freeContext(b->bands[i].sws);
        av_free(b->bands[i].source);
        av_frame_free(&b->bands[i].out);
    }
    pthread_cond_destroy(&b->start);
    pthread_cond_destroy(&b->done);
    pthread_mutex_destroy(&b->lock);
    free(b);
}

KvPictureBands *KvPictureBandsOpen(int width, int height, enum AVPixelFormat in, enum AVPixelFormat out, int flags)
{
    KvPictureBands *b;
    int count = av_cpu_count(), i;
    if (count > kMaxBands)
        count = kMaxBands;
    if (count > height / kMinBandRows)
        count = height / kMinBandRows;
    /* Only what was proven equal to the whole picture's conversion: BGR24 to 4:2:0 at even sides. */
    if (count < 2 || in != AV_PIX_FMT_BGR24 || out != AV_PIX_FMT_YUV420P || (width & 1) || (height & 1))
        return NULL;
    if (!(b = calloc(1, sizeof *b)))
        return NULL;
    b->width = width;
    b->height = height;
    b->bytesPerPixel = 3;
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
        band->sourceStride = (int)(((size_t)width * 3 + kRowSlack + 63) & ~(size_t)63);
        band->source = av_malloc((size_t)band->sourceStride * (size_t)band->rows);
        band->sws = sws_getContext(width, band->rows, in, width, band->rows, out, flags, NULL, NULL, NULL);
        band->out = av_frame_alloc();
        b->count = i + 1;
        if (!band->source || !band->sws || !band->out) {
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
    for (i = 1; i < count; ++i) {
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

void KvPictureBandsConvert(KvPictureBands *b, const unsigned char *top, int stride, AVFrame *dst)
{
    pthread_mutex_lock(&b->lock);
    b->top = top;
    b->stride = stride;
    b->dst = dst;
    b->pending = b->count - 1;
    ++b->generation;
    pthread_cond_broadcast(&b->start);
    pthread_mutex_unlock(&b->lock);
    ConvertBand(b, &b->bands[0]);
    pthread_mutex_lock(&b->lock);
    while (b->pending > 0)
        pthread_cond_wait(&b->done, &b->lock);
    pthread_mutex_unlock(&b->lock);
}
