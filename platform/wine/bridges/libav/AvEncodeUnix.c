/* The encoders of kvlibav.so: libavcodec's, fed BGR pictures through libswscale and 16-bit
 * sound cut into the codec's frames, and AMR-NB through libopencore-amrnb. Every packet goes
 * into the encoder's queue and is handed out one at a time. */
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
#include <opencore-amrnb/interf_enc.h>

#include "AvUnix.h"
#include "KvUnixSide.h"

/* Encodes pictures or sound into packets that wait in one queue until the caller fetches them. A
   picture is either converted and coded on the calling thread, or, when band converters are open,
   converted by them while a coder thread codes earlier pictures from a small ring. Sound is
   resampled if needed, cut into frames of fixed size and coded on the calling thread. coderLock
   guards both the ring and the packet queue, since the coder thread fills the queue while the
   caller empties it. The caller opens, sends, flushes and closes, and may receive packets in
   between; after a flush nothing more can be sent. */
enum { kAmrRate = 8000, kAmrFrame = 160 };
/* sizeof does not evaluate its operand, so the null pointer is never followed; the ring's length
   simply follows the array's declaration. */
#define CODER_DEPTH ((int)(sizeof ((KvUnixEncoder *)0)->coding / sizeof(AVFrame *)))

/* Appends a packet for KvAvEncoderReceiveUnix. On success the queue owns the packet; on failure it
   stays with the caller, who must free it. */
static int Queue(KvUnixEncoder *e, AVPacket *packet)
{
    int err = 0;
    pthread_mutex_lock(&e->coderLock);
    /* Once everything has been handed out, both indexes go back to zero so the slots are used
       again. Otherwise the array would grow with the length of the stream. */
    if (e->queueHead > 0 && e->queueHead == e->queued) {
        e->queueHead = e->queued = 0;
    }
    /* The capacity runs 16, 32, 64 and so on. A failed realloc leaves the old array and the
       packets in it as they were. */
    if (e->queued == e->queueCap) {
        int cap = e->queueCap ? e->queueCap * 2 : 16;
        AVPacket **grown = realloc(e->queue, sizeof(AVPacket *) * (size_t)cap);
        if (grown) {
            e->queue = grown;
            e->queueCap = cap;
        } else {
            err = AVERROR(ENOMEM);
        }
    }
    if (err == 0)
        e->queue[e->queued++] = packet;
    pthread_mutex_unlock(&e->coderLock);
    return err;
}

/* Moves every packet the codec has ready into the queue. */
static int Drain(KvUnixEncoder *e)
{
    for (;;) {
        AVPacket *packet = av_packet_alloc();
        int err;
        if (!packet)
            return AVERROR(ENOMEM);
        err = avcodec_receive_packet(e->ctx, packet);
        /* EAGAIN means the codec wants more input and EOF that it has been flushed dry. Both are
           the normal end of the loop and count as success. */
        if (err < 0) {
            av_packet_free(&packet);
            return err == AVERROR(EAGAIN) || err == AVERROR_EOF ? 0 : err;
        }
        err = Queue(e, packet);
        if (err < 0) {
            av_packet_free(&packet);
            return err;
        }
    }
}

/* Sets options written as name=value pairs parted by colons: "g=50:bf=2" becomes two av_opt_set
   calls. A value therefore cannot contain a colon. The first failure ends the loop, with the
   earlier options already set. */
static int ApplyOptions(void *target, const char *options)
{
    char *copy, *item, *save = NULL;
    int err = 0;
    if (!options || !*options)
        return 0;
    /* strtok_r and the cut at the equals sign write into the string, so they work on a copy. */
    copy = strdup(options);
    if (!copy)
        return AVERROR(ENOMEM);
    for (item = strtok_r(copy, ":", &save); item && err >= 0; item = strtok_r(NULL, ":", &save)) {
        /* The cut is at the first equals sign, so a value may contain others. */
        char *eq = strchr(item, '=');
        if (!eq) {
            err = AVERROR(EINVAL);
            break;
        }
        *eq = 0;
        err = av_opt_set(target, item, eq + 1, AV_OPT_SEARCH_CHILDREN);
    }
    free(copy);
    return err;
}

/* Prefers YUV 4:2:0 wherever it stands in the codec's list, then takes the list's first entry. A
   codec without a list gets YUV 4:2:0. */
static enum AVPixelFormat EncoderPixelFormat(const AVCodec *codec)
{
    const enum AVPixelFormat *f;
    if (!codec->pix_fmts)
        return AV_PIX_FMT_YUV420P;
    for (f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == AV_PIX_FMT_YUV420P)
            return *f;
    return codec->pix_fmts[0];
}

/* Chooses as EncoderPixelFormat does, with interleaved 16-bit as the favourite: that is the
   input's own layout, so FillFrame can copy it whole. */
static enum AVSampleFormat EncoderSampleFormat(const AVCodec *codec)
{
    const enum AVSampleFormat *f;
    if (!codec->sample_fmts)
        return AV_SAMPLE_FMT_S16;
    for (f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_S16)
            return *f;
    return codec->sample_fmts[0];
}

/* The coder thread: takes pictures from the head of the ring in the order they were queued, sends
   them to the codec and moves the finished packets to the queue. */
static void *CoderMain(void *arg)
{
    KvUnixEncoder *e = arg;
    pthread_mutex_lock(&e->coderLock);
    for (;;) {
        AVFrame *picture;
        int err;
        /* A condition wait can wake without cause, so both conditions are tested again each time. */
        while (!e->coderQuit && e->coderCount == 0)
            pthread_cond_wait(&e->coderWake, &e->coderLock);
        if (e->coderQuit)
            break;
        /* The slot stays counted, untouched by the delivering thread, until it is empty again. */
        picture = e->coding[e->coderHead];
        /* The lock is let go while the codec works, so the caller can queue pictures and fetch
           packets meanwhile. Drain also needs this: Queue takes the same lock, and holding it here
           would block the thread on itself. */
        pthread_mutex_unlock(&e->coderLock);
        /* After a failure the rest is only let go: the next call reports it. */
        err = e->coderError < 0 ? e->coderError : avcodec_send_frame(e->ctx, picture);
        av_frame_unref(picture);
        if (err >= 0)
            err = Drain(e);
        pthread_mutex_lock(&e->coderLock);
        /* The first failure is kept; later ones would only hide its cause. */
        if (err < 0 && e->coderError == 0)
            e->coderError = err;
        /* The slot is given up only now, after its frame was released and its packets were queued.
           SendHeldPicture relies on the first when it reuses the slot, WaitCoder on the second. */
        e->coderHead = (e->coderHead + 1) % CODER_DEPTH;
        --e->coderCount;
        /* coderIdle stands for two things, room in the ring and an empty ring, so each waiter is
           woken to test its own condition. */
        pthread_cond_broadcast(&e->coderIdle);
    }
    pthread_mutex_unlock(&e->coderLock);
    return NULL;
}

/* Waits until the coder has sent every picture queued for it; its failure, if it had one. */
static int WaitCoder(KvUnixEncoder *e)
{
    int err;
    pthread_mutex_lock(&e->coderLock);
    /* The count includes the picture being coded, so zero means its packets are in the queue too.
       The wait also ends after a failure, because the coder goes on emptying the ring. */
    while (e->coderCount > 0)
        pthread_cond_wait(&e->coderIdle, &e->coderLock);
    err = e->coderError;
    pthread_mutex_unlock(&e->coderLock);
    return err;
}

/* Ends the coder thread after the pictures already queued are done, and joins it. Does nothing
   when no thread was started. */
static void StopCoder(KvUnixEncoder *e)
{
    if (!e->haveCoder)
        return;
    WaitCoder(e);
    pthread_mutex_lock(&e->coderLock);
    /* Set under the lock, so the coder cannot miss it between testing the flag and going to sleep. */
    e->coderQuit = 1;
    pthread_cond_broadcast(&e->coderWake);
    pthread_mutex_unlock(&e->coderLock);
    pthread_join(e->coder, NULL);
    e->haveCoder = 0;
}

/* Frees an encoder in any state of opening: it was allocated zeroed, so members not reached yet
   are null or zero. The lock and conditions must have been initialised, as they are destroyed
   here. */
static void FreeEncoder(KvUnixEncoder *e)
{
    int i;
    if (!e)
        return;
    /* The bands' threads may still be converting into one of the pictures, the coder coding one. */
    KvPictureBandsClose(e->bands);
    StopCoder(e);
    for (i = 0; i < CODER_DEPTH; ++i)
        av_frame_free(&e->coding[i]);
    av_frame_free(&e->next);
    /* Packets before queueHead have left the queue. The last one handed out belongs to current,
       and starting at zero would free it twice. */
    for (i = e->queueHead; i < e->queued; ++i)
        av_packet_free(&e->queue[i]);
    free(e->queue);
    av_packet_free(&e->current);
    for (i = 0; i < e->pictureCount; ++i)
        av_frame_free(&e->pictures[i]);
    av_frame_free(&e->frame);
    /* The buffer came from av_malloc in CopyPicture and must go back through av_free, not free. */
    av_free(e->picture);
    sws_freeContext(e->sws);
    avcodec_free_context(&e->ctx);
    if (e->amr)
        Encoder_Interface_exit(e->amr);
    swr_free(&e->swr);
    free(e->converted);
    free(e->pending);
    pthread_cond_destroy(&e->coderWake);
    pthread_cond_destroy(&e->coderIdle);
    pthread_mutex_destroy(&e->coderLock);
    free(e);
}

/* AMR-NB has no codec context, so a null ctx tells it apart from libavcodec's encoders. */
static const char *EncoderName(const KvUnixEncoder *e)
{
    return e->ctx ? e->ctx->codec->name : "amr_nb";
}

/* Sets up the AMR-NB encoder. KvAvEncoderOpenUnix ignores the return value and reads the outcome
   from call->status, which it clears beforehand. */
static int OpenAmr(KvUnixEncoder *e, const KvAvEncoderParams *p, KvAvCall *call)
{
    /* The modes' bit rates; the highest not above the wanted one. */
    static const int rates[] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};
    int mode = 0, i;
    /* The input's own rate and channels are tested, because this path sets up no resampler. */
    if (p->sampleRate != kAmrRate || p->channels != 1)
        return KvAvFail(call, AVERROR(EINVAL), "AMR-NB takes 8000 Hz mono only", p->codec);
    /* The last rate that fits wins: 8000 gives 7950, mode 5. Below 4750 the mode stays 0, the
       lowest, and with no rate wanted (zero or less) each pass matches and the loop ends on 12200,
       mode 7. */
    for (i = 0; i < 8; ++i)
        if (p->bitRate <= 0 || rates[i] <= p->bitRate)
            mode = i;
    e->amr = Encoder_Interface_init(0);
    if (!e->amr)
        return KvAvFail(call, AVERROR(ENOMEM), "Encoder_Interface_init", p->codec);
    e->amrMode = mode;
    e->frameSize = kAmrFrame;
    return 0;
}

/* Opens an encoder for the parameters in call->in. The outcome goes into call->status, and the
   handle is set only on success; each failure after the allocation frees what was built so far. */
int KvAvEncoderOpenUnix(void *args)
{
    KvAvCall *call = args;
    const KvAvEncoderParams *p = call->in;
    KvUnixEncoder *e = calloc(1, sizeof *e);
    const AVCodec *codec;
    int err;
    KvAvQuietLog();
    if (!e)
        return KvAvFail(call, AVERROR(ENOMEM), "calloc", p->codec);
    /* These come before the first path that calls FreeEncoder, which destroys them. */
    pthread_mutex_init(&e->coderLock, NULL);
    pthread_cond_init(&e->coderWake, NULL);
    pthread_cond_init(&e->coderIdle, NULL);
    /* The codec may run at another rate or channel count than the input; zero or less means the
       same as the input. */
    e->sampleRate = p->codecSampleRate > 0 ? p->codecSampleRate : p->sampleRate;
    e->channels = p->codecChannels > 0 ? p->codecChannels : p->channels;
    if (strcmp(p->codec, "amr_nb") == 0) {
        call->status = 0;
        OpenAmr(e, p, call);
        if (call->status == 0 && !(e->pending = malloc(sizeof(short) * kAmrFrame)))
            KvAvFail(call, AVERROR(ENOMEM), "malloc", p->codec);
        if (call->status < 0) {
            FreeEncoder(e);
            return KV_STATUS_SUCCESS;
        }
        call->handle = e;
        call->status = 0;
        return KV_STATUS_SUCCESS;
    }
    codec = avcodec_find_encoder_by_name(p->codec);
    if (!codec) {
        FreeEncoder(e);
        return KvAvFail(call, AVERROR_ENCODER_NOT_FOUND, "avcodec_find_encoder_by_name", p->codec);
    }
    e->ctx = avcodec_alloc_context3(codec);
    e->frame = av_frame_alloc();
    if (!e->ctx || !e->frame) {
        FreeEncoder(e);
        return KvAvFail(call, AVERROR(ENOMEM), "avcodec_alloc_context3", p->codec);
    }
    e->video = codec->type == AVMEDIA_TYPE_VIDEO;
    if (p->bitRate > 0)
        e->ctx->bit_rate = p->bitRate;
    /* The codec then puts its headers into the context's extradata instead of repeating them in
       the stream. */
    if (p->flags & KV_AV_GLOBAL_HEADER)
        e->ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (e->video) {
        if (p->width <= 0 || p->height <= 0 || p->frameRateNum <= 0 || p->frameRateDen <= 0 ||
            (p->pictureLayout != KV_AV_PICTURE_BGR24 && p->pictureLayout != KV_AV_PICTURE_BGRA)) {
            FreeEncoder(e);
            return KvAvFail(call, AVERROR(EINVAL), "picture size, rate or layout", p->codec);
        }
        e->width = p->width;
        e->height = p->height;
        e->layout = p->pictureLayout;
        e->ctx->width = p->width;
        e->ctx->height = p->height;
        e->ctx->pix_fmt = EncoderPixelFormat(codec);
        e->ctx->framerate = (AVRational){p->frameRateNum, p->frameRateDen};
        /* One tick is one picture: at 30000/1001 pictures a second it lasts 1001/30000 s. Picture
           times are therefore given as picture numbers. */
        e->ctx->time_base = (AVRational){p->frameRateDen, p->frameRateNum};
        if (p->gopSize > 0)
            e->ctx->gop_size = p->gopSize;
        /* Zero is a real wish, no B-frames, so only a negative value leaves the codec's default. */
        if (p->maxBFrames >= 0)
            e->ctx->max_b_frames = p->maxBFrames;
        /* As many threads as the machine has, libavcodec's "auto": a context's own default is
         * one, which leaves the slice-threaded encoders (mpeg1video, mpeg2video, mpeg4, h263p)
         * on a single core. Options may still name a count. */
        e->ctx->thread_count = 0;
        /* libavcodec's one-pass rate control lets the spent bits run ahead of the wanted ones
         * by up to the tolerance (4 Mbit by default: seconds of a low rate) before it holds
         * them back, so files came out 6% (1.2 Mbit/s) to 50% (120 kbit/s) above the rate.
         * A quarter second of bits, and no less than five frames' (libavcodec takes no less
         * than one), keeps them within a few percent; an option may still set "bt". */
        if (p->bitRate > 0) {
            /* At 1200000 bit/s and 25 pictures a second a quarter second is 300000 bits and five
               frames are 240000, so 300000 is used. Below 20 pictures a second the five frames are
               more: at 10 they make 600000. */
            const int64_t quarter = p->bitRate / 4;
            const int64_t frames = (int64_t)p->bitRate * p->frameRateDen * 5 / p->frameRateNum;
            const int64_t tolerance = quarter > frames ? quarter : frames;
            /* The context's field is an int, so a larger tolerance is capped. */
            e->ctx->bit_rate_tolerance = tolerance < INT_MAX ? (int)tolerance : INT_MAX;
        }
    } else {
        if (p->sampleRate <= 0 || p->channels <= 0) {
            FreeEncoder(e);
            return KvAvFail(call, AVERROR(EINVAL), "sample rate or channels", p->codec);
        }
        e->ctx->sample_rate = e->sampleRate;
        e->ctx->sample_fmt = EncoderSampleFormat(codec);
        av_channel_layout_default(&e->ctx->ch_layout, e->channels);
        /* One tick is one sample frame, the unit in which nextPts advances. */
        e->ctx->time_base = (AVRational){1, e->sampleRate};
    }
    /* Options come after the fields above so that they can override them, and before
       avcodec_open2, which reads them. */
    err = ApplyOptions(e->ctx, p->options);
    if (err < 0) {
        FreeEncoder(e);
        return KvAvFail(call, err, "codec options", p->options);
    }
    err = avcodec_open2(e->ctx, codec, NULL);
    if (err < 0) {
        FreeEncoder(e);
        return KvAvFail(call, err, "avcodec_open2", p->codec);
    }
    if (e->video) {
        /* The pictures handed in may differ in size from the coded video; swscale then resizes
           them while converting. */
        e->pictureWidth = p->pictureWidth > 0 ? p->pictureWidth : p->width;
        e->pictureHeight = p->pictureHeight > 0 ? p->pictureHeight : p->height;
        e->sws = sws_getContext(e->pictureWidth, e->pictureHeight,
                                p->pictureLayout == KV_AV_PICTURE_BGRA ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24,
                                p->width, p->height, e->ctx->pix_fmt, SWS_BICUBIC, NULL, NULL, NULL);
        /* For video this frame mainly serves as the pattern from which FreePicture takes format
           and size. */
        e->frame->format = e->ctx->pix_fmt;
        e->frame->width = p->width;
        e->frame->height = p->height;
        /* Bands and the coder thread are used only for BGR24 that needs no resizing. Otherwise, or
           if the bands cannot be opened, each picture is converted and coded within the send call. */
        if (e->sws && e->pictureWidth == p->width && e->pictureHeight == p->height &&
            p->pictureLayout == KV_AV_PICTURE_BGR24) {
            /* A codec coding on one thread takes several times as long as two bands take to
             * convert: more bands would only take processor time from it. */
            const int threaded = (codec->capabilities & (AV_CODEC_CAP_SLICE_THREADS | AV_CODEC_CAP_FRAME_THREADS)) != 0;
            int framed, i;
            e->bands = KvPictureBandsOpen(p->width, p->height, AV_PIX_FMT_BGR24, e->ctx->pix_fmt, SWS_BICUBIC,
                                          threaded ? 0 : 2);
            e->next = e->bands ? av_frame_alloc() : NULL;
            framed = e->next != NULL;
            for (i = 0; e->bands && i < CODER_DEPTH; ++i)
                framed = (e->coding[i] = av_frame_alloc()) != NULL && framed;
            if (e->bands && !framed) {
                FreeEncoder(e);
                return KvAvFail(call, AVERROR(ENOMEM), "av_frame_alloc", p->codec);
            }
            /* Started last, when the codec is open and the ring's frames exist, since the thread
               uses both. */
            if (e->bands && pthread_create(&e->coder, NULL, CoderMain, e) != 0) {
                FreeEncoder(e);
                return KvAvFail(call, AVERROR(EAGAIN), "pthread_create", p->codec);
            }
            /* Set only once the thread runs, so that FreeEncoder on the failure paths above does
               not join a thread that was never created. */
            e->haveCoder = e->bands != NULL;
        }
        if (!e->sws) {
            FreeEncoder(e);
            return KvAvFail(call, AVERROR(EINVAL), "sws_getContext", p->codec);
        }
    } else {
        /* A codec that takes frames of any length reports zero here; 1024 is then used. */
        e->frameSize = e->ctx->frame_size > 0 ? e->ctx->frame_size : 1024;
        e->frame->format = e->ctx->sample_fmt;
        e->frame->nb_samples = e->frameSize;
        e->frame->sample_rate = e->sampleRate;
        av_channel_layout_copy(&e->frame->ch_layout, &e->ctx->ch_layout);
        /* The resampler changes only rate and channels and stays at 16 bits; FillFrame does the
           step to the codec's sample format. */
        if (e->sampleRate != p->sampleRate || e->channels != p->channels) {
            AVChannelLayout in, out;
            av_channel_layout_default(&in, p->channels);
            av_channel_layout_default(&out, e->channels);
            err = swr_alloc_set_opts2(&e->swr, &out, AV_SAMPLE_FMT_S16, e->sampleRate, &in, AV_SAMPLE_FMT_S16,
                                      p->sampleRate, 0, NULL);
            if (err >= 0)
                err = swr_init(e->swr);
            if (err < 0) {
                FreeEncoder(e);
                return KvAvFail(call, err, "swr_init", p->codec);
            }
        }
    }
    /* av_frame_get_buffer works out the size from the format and dimensions set above, so they
       must come first. */
    err = av_frame_get_buffer(e->frame, 0);
    if (err < 0) {
        FreeEncoder(e);
        return KvAvFail(call, err, "av_frame_get_buffer", p->codec);
    }
    if (!e->video) {
        /* Holds one frame's worth of samples: 1152 sample frames in stereo are 2304 shorts. */
        e->pending = malloc(sizeof(short) * (size_t)e->frameSize * (size_t)e->channels);
        if (!e->pending) {
            FreeEncoder(e);
            return KvAvFail(call, AVERROR(ENOMEM), "malloc", p->codec);
        }
    }
    call->handle = e;
    call->status = 0;
    return KV_STATUS_SUCCESS;
}

/* A frame to scale the next picture into. The encoders keep a reference to the pictures they
 * still need (B-frames, slice threads): writing into the one sent last would make libavcodec
 * copy it first, so a few frames take turns and a copy is made only when all are held. */
static AVFrame *FreePicture(KvUnixEncoder *e)
{
    const int most = (int)(sizeof e->pictures / sizeof e->pictures[0]);
    AVFrame *f;
    int i;
    /* A frame is writable when nobody else holds a reference. The held-back picture, the ring and
       the codec each keep one, so a picture still in use is passed over. */
    for (i = 0; i < e->pictureCount; ++i)
        if (av_frame_is_writable(e->pictures[i]))
            return e->pictures[i];
    /* The frame gets a new buffer, and the other holders keep the old one with its contents. */
    if (e->pictureCount == most)
        return av_frame_make_writable(e->pictures[0]) < 0 ? NULL : e->pictures[0];
    f = av_frame_alloc();
    if (!f)
        return NULL;
    f->format = e->frame->format;
    f->width = e->frame->width;
    f->height = e->frame->height;
    if (av_frame_get_buffer(f, 0) < 0) {
        av_frame_free(&f);
        return NULL;
    }
    e->pictures[e->pictureCount++] = f;
    return f;
}

/* libswscale's converters read a few bytes past a row's end: the picture is copied top-down
 * into a buffer with room behind it (the caller's may end at a page's end) and converted in one
 * call; converting the caller's rows in place in slices would change the rows where slices meet. */
static int CopyPicture(KvUnixEncoder *e, const unsigned char *top, int stride)
{
    const int bytesPerPixel = e->layout == KV_AV_PICTURE_BGRA ? 4 : 3;
    const size_t row = (size_t)e->pictureWidth * (size_t)bytesPerPixel;
    int y;
    if (!e->picture) {
        /* Rows are rounded up to a multiple of 64 bytes: 100 BGR24 pixels are 300 bytes and get a
           stride of 320. */
        e->pictureStride = (int)((row + 63) & ~(size_t)63);
        e->picture = av_malloc((size_t)e->pictureStride * (size_t)e->pictureHeight + 64);
        if (!e->picture)
            return AVERROR(ENOMEM);
    }
    /* With no picture given the buffer keeps the last one. The signed offset lets a negative
       stride walk upwards through a bottom-up picture. */
    for (y = 0; top && y < e->pictureHeight; ++y)
        memcpy(e->picture + (size_t)y * (size_t)e->pictureStride, top + (ptrdiff_t)y * stride, row);
    return 0;
}

static int ScalePicture(KvUnixEncoder *e, const unsigned char *top, int stride, AVFrame *f)
{
    const uint8_t *src[4] = {NULL, NULL, NULL, NULL};
    int strides[4] = {0, 0, 0, 0};
    /* No picture: the one copied last is converted again (a repeat). */
    int err = CopyPicture(e, top, stride);
    if (err < 0)
        return err;
    src[0] = e->picture;
    strides[0] = e->pictureStride;
    sws_scale(e->sws, src, strides, 0, e->pictureHeight, f->data, f->linesize);
    return 0;
}

/* The picture held back (converted by now) is queued for the coder, once it has room. */
static int SendHeldPicture(KvUnixEncoder *e)
{
    int err;
    /* Nothing is held before the first picture. */
    if (!e->haveNext)
        return 0;
    /* Cleared before the attempt, so a picture that fails to be queued is not sent a second time. */
    e->haveNext = 0;
    pthread_mutex_lock(&e->coderLock);
    /* This holds the caller back when the codec is slower than the pictures arrive, and so bounds
       how many wait. */
    while (e->coderCount == CODER_DEPTH)
        pthread_cond_wait(&e->coderIdle, &e->coderLock);
    /* A failure of the coder thread surfaces here, one or more calls after the picture that caused
       it. */
    err = e->coderError;
    /* Only a reference is taken, the pixels are not copied. The slot is the one after the last
       counted: in a ring of three with head 2 and one picture waiting, (2 + 1) % 3 gives slot 0. */
    if (err >= 0)
        err = av_frame_ref(e->coding[(e->coderHead + e->coderCount) % CODER_DEPTH], e->next);
    if (err >= 0) {
        ++e->coderCount;
        pthread_cond_signal(&e->coderWake);
    }
    pthread_mutex_unlock(&e->coderLock);
    return err;
}

int KvAvEncoderSendVideoUnix(void *args)
{
    KvAvCall *call = args;
    KvUnixEncoder *e = call->handle;
    AVFrame *f = NULL;
    int err;
    if (!e->video || e->flushed)
        return KvAvFail(call, AVERROR(EINVAL), "not a video encoder taking pictures", EncoderName(e));
    /* No input means a repeat of the last picture, which needs one to have been copied before. */
    if (!call->in && !e->picture)
        return KvAvFail(call, AVERROR(EINVAL), "no picture to repeat", EncoderName(e));
    if (e->bands) {
        /* The picture is converted while the codec codes the one before it, which waited for
         * it. A repeat holds the picture back again with the new time. */
        KvPictureBandsWait(e->bands);
        /* The wait above has to come first: the bands read from the buffer that CopyPicture is
           about to overwrite. */
        if (call->in) {
            err = CopyPicture(e, call->in, call->value);
            f = err < 0 ? NULL : FreePicture(e);
            if (!f)
                return KvAvFail(call, AVERROR(ENOMEM), "av_frame_get_buffer", EncoderName(e));
            /* Returns to this thread while the bands convert, so f must not be read before the
               next KvPictureBandsWait. */
            KvPictureBandsStart(e->bands, e->picture, e->pictureStride, f);
        }
        /* Sends the picture from the call before: the first call queues nothing, the second queues
           the first picture, and the flush queues the last. On a repeat, next keeps its pixels and
           only its time changes below. */
        err = SendHeldPicture(e);
        if (err < 0)
            return KvAvFail(call, err, "avcodec_send_frame", e->ctx->codec->name);
        if (call->in) {
            /* av_frame_ref needs an empty target, or the old reference would leak. */
            av_frame_unref(e->next);
            err = av_frame_ref(e->next, f);
            if (err < 0)
                return KvAvFail(call, err, "av_frame_ref", EncoderName(e));
        }
        /* The queued copy of the frame carries its own time, so changing this one leaves it alone. */
        e->next->pts = call->pts;
        e->haveNext = 1;
        call->status = 0;
        return KV_STATUS_SUCCESS;
    }
    /* Without bands the picture is converted, sent and drained before the call returns, so a
       failure belongs to this very picture. */
    f = FreePicture(e);
    if (!f)
        return KvAvFail(call, AVERROR(ENOMEM), "av_frame_get_buffer", EncoderName(e));
    err = ScalePicture(e, call->in, call->value, f);
    if (err < 0)
        return KvAvFail(call, err, "av_malloc", EncoderName(e));
    f->pts = call->pts;
    err = avcodec_send_frame(e->ctx, f);
    if (err >= 0)
        err = Drain(e);
    if (err < 0)
        return KvAvFail(call, err, "avcodec_send_frame", e->ctx->codec->name);
    call->status = 0;
    return KV_STATUS_SUCCESS;
}

/* Interleaved 16-bit samples into the frame's layout. */
static void FillFrame(AVFrame *f, const short *in, int frames, int channels)
{
    int i, c;
    switch (f->format) {
    case AV_SAMPLE_FMT_S16:
        memcpy(f->data[0], in, sizeof(short) * (size_t)frames * (size_t)channels);
        break;
    case AV_SAMPLE_FMT_S16P:
        /* Interleaved samples are spread over one plane per channel: in stereo, sample 3 of
           channel 1 comes from index 3 * 2 + 1 = 7. */
        for (c = 0; c < channels; ++c)
            for (i = 0; i < frames; ++i)
                ((short *)f->data[c])[i] = in[i * channels + c];
        break;
    case AV_SAMPLE_FMT_S32:
        /* Moves the 16 bits to the top of the 32: -32768 becomes -2147483648, which still fits. A
           multiplication is defined for negative values, where a left shift is not. */
        for (i = 0; i < frames * channels; ++i)
            ((int32_t *)f->data[0])[i] = (int32_t)in[i] * 65536;
        break;
    case AV_SAMPLE_FMT_S32P:
        for (c = 0; c < channels; ++c)
            for (i = 0; i < frames; ++i)
                ((int32_t *)f->data[c])[i] = (int32_t)in[i * channels + c] * 65536;
        break;
    case AV_SAMPLE_FMT_FLT:
        /* Scales to the range from -1 up to just under 1: -32768 gives -1.0 and 16384 gives 0.5. */
        for (i = 0; i < frames * channels; ++i)
            ((float *)f->data[0])[i] = in[i] / 32768.0f;
        break;
    case AV_SAMPLE_FMT_FLTP:
        for (c = 0; c < channels; ++c)
            for (i = 0; i < frames; ++i)
                ((float *)f->data[c])[i] = in[i * channels + c] / 32768.0f;
        break;
    default:
        break;
    }
}

/* Encodes one whole frame of frameSize sample frames. */
static int EncodeAudioFrame(KvUnixEncoder *e, const short *in)
{
    int err;
    if (e->amr) {
        /* An AMR-NB frame takes at most 32 bytes including its header byte, so it fits. */
        unsigned char out[64];
        int bytes = Encoder_Interface_Encode(e->amr, (enum Mode)e->amrMode, in, out, 0);
        AVPacket *packet;
        if (bytes <= 0)
            return AVERROR_EXTERNAL;
        packet = av_packet_alloc();
        if (!packet || av_new_packet(packet, bytes) < 0) {
            av_packet_free(&packet);
            return AVERROR(ENOMEM);
        }
        memcpy(packet->data, out, (size_t)bytes);
        /* Times count samples at 8000 Hz, so each packet lasts 160, or 20 ms. */
        packet->pts = packet->dts = e->nextPts;
        packet->duration = kAmrFrame;
        packet->flags |= AV_PKT_FLAG_KEY;
        e->nextPts += kAmrFrame;
        err = Queue(e, packet);
        if (err < 0)
            av_packet_free(&packet);
        return err;
    }
    /* The codec may still hold the frame sent last; writing into it without this would change
       sound not coded yet. */
    err = av_frame_make_writable(e->frame);
    if (err < 0)
        return err;
    FillFrame(e->frame, in, e->frameSize, e->channels);
    e->frame->pts = e->nextPts;
    e->nextPts += e->frameSize;
    err = avcodec_send_frame(e->ctx, e->frame);
    return err < 0 ? err : Drain(e);
}

/* Cuts the codec's sound into whole frames. */
static int FeedAudio(KvUnixEncoder *e, const short *in, int frames)
{
    int err = 0;
    while (frames > 0 && err >= 0) {
        int take = e->frameSize - e->pendingFrames;
        /* With nothing pending, whole frames are coded straight from the input. For a frame size
           of 1024, 2500 sample frames give two coded frames and leave 452 pending; the next call
           first takes 572 to complete that frame. */
        if (e->pendingFrames == 0 && frames >= e->frameSize) {
            err = EncodeAudioFrame(e, in);
            take = e->frameSize;
        } else {
            if (take > frames)
                take = frames;
            memcpy(e->pending + (size_t)e->pendingFrames * (size_t)e->channels, in,
                   sizeof(short) * (size_t)take * (size_t)e->channels);
            e->pendingFrames += take;
            if (e->pendingFrames == e->frameSize) {
                err = EncodeAudioFrame(e, e->pending);
                e->pendingFrames = 0;
            }
        }
        in += (size_t)take * (size_t)e->channels;
        frames -= take;
    }
    return err;
}

/* Converts sound to the codec's rate and channels (in NULL: what the converter still holds)
 * and feeds it on. */
static int ConvertAudio(KvUnixEncoder *e, const short *in, int frames)
{
    const uint8_t *src[1] = {(const uint8_t *)in};
    uint8_t *dst[1];
    /* This is an upper bound that includes what the resampler still holds; the true number comes
       from swr_convert. */
    int room = swr_get_out_samples(e->swr, in ? frames : 0), made;
    if (room < 0)
        return room;
    /* The buffer only grows, and is kept for later calls. */
    if (room > e->convertedCap) {
        short *grown = realloc(e->converted, sizeof(short) * (size_t)room * (size_t)e->channels);
        if (!grown)
            return AVERROR(ENOMEM);
        e->converted = grown;
        e->convertedCap = room;
    }
    if (room == 0)
        return 0;
    dst[0] = (uint8_t *)e->converted;
    made = swr_convert(e->swr, dst, room, in ? src : NULL, in ? frames : 0);
    return made < 0 ? made : FeedAudio(e, e->converted, made);
}

int KvAvEncoderSendAudioUnix(void *args)
{
    KvAvCall *call = args;
    KvUnixEncoder *e = call->handle;
    int err;
    if (e->video || e->flushed)
        return KvAvFail(call, AVERROR(EINVAL), "not an audio encoder taking sound", EncoderName(e));
    /* call->value counts sample frames, one sample for each channel, not single samples. */
    err = e->swr ? ConvertAudio(e, call->in, call->value) : FeedAudio(e, call->in, call->value);
    if (err < 0)
        return KvAvFail(call, err, "encoding sound", EncoderName(e));
    call->status = 0;
    return KV_STATUS_SUCCESS;
}

/* Pushes out all that is still held, in the order it arrived: the resampler's rest, the unfinished
   sound frame, the held picture, then what the codec keeps back. Packets it yields are fetched as
   usual afterwards. */
int KvAvEncoderFlushUnix(void *args)
{
    KvAvCall *call = args;
    KvUnixEncoder *e = call->handle;
    int err = 0;
    if (e->flushed) {
        call->status = 0;
        return KV_STATUS_SUCCESS;
    }
    if (!e->video && e->swr)
        err = ConvertAudio(e, NULL, 0);
    if (err >= 0 && !e->video && e->pendingFrames > 0) {
        /* The last frame is filled up with silence, since the encoder is fed whole frames: with
           452 of 1024 pending, 572 are zeroed. */
        memset(e->pending + (size_t)e->pendingFrames * (size_t)e->channels, 0,
               sizeof(short) * (size_t)(e->frameSize - e->pendingFrames) * (size_t)e->channels);
        err = EncodeAudioFrame(e, e->pending);
        e->pendingFrames = 0;
    }
    if (err >= 0 && e->bands) {
        KvPictureBandsWait(e->bands);
        err = SendHeldPicture(e);
        /* The coder thread must be idle before this thread uses the codec context itself below. */
        if (err >= 0)
            err = WaitCoder(e);
    }
    /* Set even after a failure: sending is refused from now on, and another flush returns at once
       with success. */
    e->flushed = 1;
    if (err >= 0 && e->ctx) {
        /* A null frame tells libavcodec that the input has ended; Drain then runs until EOF.
           AMR-NB has no context and keeps nothing back. */
        err = avcodec_send_frame(e->ctx, NULL);
        if (err >= 0)
            err = Drain(e);
    }
    if (err < 0)
        return KvAvFail(call, err, "flushing", EncoderName(e));
    call->status = 0;
    return KV_STATUS_SUCCESS;
}

int KvAvEncoderReceiveUnix(void *args)
{
    KvAvCall *call = args;
    KvUnixEncoder *e = call->handle;
    AVPacket *p;
    /* The packet handed out before is freed here, so its data pointer is valid only until the next
       receive or the close. */
    av_packet_free(&e->current);
    pthread_mutex_lock(&e->coderLock);
    p = e->queueHead == e->queued ? NULL : e->queue[e->queueHead++];
    pthread_mutex_unlock(&e->coderLock);
    /* An empty queue is not the end of the stream: before the flush, the coder thread or the next
       input may still add packets. */
    if (!p) {
        call->status = KV_AV_STATUS_NONE;
        return KV_STATUS_SUCCESS;
    }
    e->current = p;
    call->packet.data = p->data;
    call->packet.size = p->size;
    call->packet.pts = p->pts;
    call->packet.dts = p->dts;
    call->packet.duration = p->duration;
    call->packet.keyFrame = (p->flags & AV_PKT_FLAG_KEY) != 0;
    call->status = 0;
    return KV_STATUS_SUCCESS;
}

/* Packets not fetched by now are dropped along with the encoder, and the last packet's data goes
   too. A null handle is accepted. */
int KvAvEncoderCloseUnix(void *args)
{
    KvAvCall *call = args;
    FreeEncoder(call->handle);
    call->status = 0;
    return KV_STATUS_SUCCESS;
}
