/* The decoders of kvlibav.so: the codec's parser cuts the bytes sent into frames, which wait in
 * a queue until KvAvDecoderReceive asks the codec for its next output. A codec without a parser
 * (DV, whose frames a container stores one to a chunk) takes each send as one frame. Pictures come out as
 * BGR24 through libswscale, sound as interleaved 16-bit through libswresample. */
#include <stdlib.h>
#include <string.h>

#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>

#include "AvUnix.h"
#include "KvUnixSide.h"
#include "LibavDecodeCalls.h"

/* Times are counted in units of 100 ns, so one second is 10000000. */
static const AVRational kTimeBase = {1, 10000000};

/* State behind one decoder handle. The picture and sound buffers belong to it and are reused for
   each output, so the pointers handed out in a KvAvFrame hold only until the next receive or
   close. */
typedef struct {
    AVCodecContext *ctx;
    AVCodecParserContext *parser;
    AVFrame *frame;
    AVPacket **queue; /* parsed frames not sent to the codec yet */
    /* Packets from queueHead up to, but not including, queued are waiting; queued is an end index,
       not a count. */
    int queued, queueHead, queueCap;
    /* draining: no more input will come; drainSent: the codec has been told so. */
    int draining, drainSent;
    struct SwsContext *sws;
    unsigned char *picture;
    size_t pictureSize;
    SwrContext *swr;
    /* The input format the resampler was built for; ConvertSound rebuilds it when a frame differs. */
    int swrRate, swrFormat;
    AVChannelLayout swrLayout;
    short *sound;
    int soundCap;
    int outRate, outChannels; /* 0: as decoded */
    long long nextPts;        /* end of the last output, for outputs the stream did not time */
} KvUnixDecoder;

/* Takes over the packet on success; on failure it stays with the caller, who must free it. */
static int QueuePacket(KvUnixDecoder *d, AVPacket *packet)
{
    /* Once the waiting packets are used up the indices go back to 0, so the array is filled again
       instead of growing. */
    if (d->queueHead > 0 && d->queueHead == d->queued)
        d->queueHead = d->queued = 0;
    if (d->queued == d->queueCap) {
        int cap = d->queueCap ? d->queueCap * 2 : 16;
        AVPacket **grown = realloc(d->queue, sizeof(AVPacket *) * (size_t)cap);
        /* A failed realloc leaves the old array in place, and d->queue still points to it. */
        if (!grown)
            return AVERROR(ENOMEM);
        d->queue = grown;
        d->queueCap = cap;
    }
    d->queue[d->queued++] = packet;
    return 0;
}

/* Packets before queueHead were already freed by the receive loop, so only the waiting ones are
   freed here. */
static void ClearQueue(KvUnixDecoder *d)
{
    while (d->queueHead < d->queued)
        av_packet_free(&d->queue[d->queueHead++]);
    d->queueHead = d->queued = 0;
}

/* Runs the parser over the bytes (NULL, 0 flushes it) and queues each frame it completes. */
static int Parse(KvUnixDecoder *d, const unsigned char *data, int size, long long pts)
{
    int flushing = size == 0;
    if (!d->parser) {
        AVPacket *packet;
        int err;
        /* Without a parser no partial bytes are held back, so there is nothing to flush. */
        if (flushing)
            return 0;
        packet = av_packet_alloc();
        if (!packet || av_new_packet(packet, size) < 0) {
            av_packet_free(&packet);
            return AVERROR(ENOMEM);
        }
        memcpy(packet->data, data, (size_t)size);
        packet->pts = pts;
        packet->time_base = kTimeBase;
        packet->flags |= AV_PKT_FLAG_KEY;
        err = QueuePacket(d, packet);
        if (err < 0)
            av_packet_free(&packet);
        return err;
    }
    do {
        uint8_t *out = NULL;
        int outSize = 0;
        /* The parser may use bytes without completing a frame and keep them for later. If it uses
           600 of 1000 bytes to finish one, the frame is queued and the loop goes on with the other
           400. */
        int used = av_parser_parse2(d->parser, d->ctx, &out, &outSize, data, size, pts, AV_NOPTS_VALUE, 0);
        if (used < 0)
            return used;
        data += used;
        size -= used;
        /* The time belongs to the start of the bytes sent, so it is given to the parser once and
           not repeated for later frames in the same send. */
        pts = AV_NOPTS_VALUE;
        if (outSize > 0) {
            AVPacket *packet = av_packet_alloc();
            int err;
            if (!packet || av_new_packet(packet, outSize) < 0) {
                av_packet_free(&packet);
                return AVERROR(ENOMEM);
            }
            /* The parser's output is valid only until its next call, while the packet may wait in
               the queue, so the bytes are copied. */
            memcpy(packet->data, out, (size_t)outSize);
            packet->pts = d->parser->pts;
            packet->dts = d->parser->dts;
            packet->time_base = kTimeBase;
            if (d->parser->key_frame == 1)
                packet->flags |= AV_PKT_FLAG_KEY;
            err = QueuePacket(d, packet);
            if (err < 0) {
                av_packet_free(&packet);
                return err;
            }
        } else if (flushing) {
            /* A flush has no input left to count down; it ends when the parser yields nothing
               more. */
            break;
        }
    } while (size > 0 || flushing);
    return 0;
}

int KvAvDecoderOpenUnix(void *args)
{
    KvAvCall *call = args;
    const KvAvDecoderParams *p = call->in;
    const AVCodec *codec = avcodec_find_decoder_by_name(p->codec);
    KvUnixDecoder *d;
    int err;
    KvAvQuietLog();
    if (!codec)
        return KvAvFail(call, AVERROR_DECODER_NOT_FOUND, "avcodec_find_decoder_by_name", p->codec);
    if (codec->type == AVMEDIA_TYPE_VIDEO && p->pictureLayout != KV_AV_PICTURE_BGR24)
        return KvAvFail(call, KV_AV_ERROR_UNSUPPORTED, "picture layout", p->codec);
    /* Zeroed memory lets the fail path release a decoder that is only partly set up. */
    d = calloc(1, sizeof *d);
    if (!d)
        return KvAvFail(call, AVERROR(ENOMEM), "calloc", p->codec);
    d->ctx = avcodec_alloc_context3(codec);
    d->parser = av_parser_init((int)codec->id);
    d->frame = av_frame_alloc();
    d->outRate = p->sampleRate;
    d->outChannels = p->channels;
    d->nextPts = AV_NOPTS_VALUE;
    if (!d->ctx || !d->frame) {
        err = AVERROR(ENOMEM);
        goto fail;
    }
    /* only a codec of whole frames goes without a parser */
    if (!d->parser && codec->id != AV_CODEC_ID_DVVIDEO) {
        err = KV_AV_ERROR_UNSUPPORTED;
        goto fail;
    }
    d->ctx->pkt_timebase = kTimeBase;
    if (p->extradata && p->extradataSize > 0) {
        /* libav may read past the end of the extradata, hence the zeroed padding. It must come
           from av_malloc's family because avcodec_free_context frees it. */
        d->ctx->extradata = av_mallocz((size_t)p->extradataSize + AV_INPUT_BUFFER_PADDING_SIZE);
        if (!d->ctx->extradata) {
            err = AVERROR(ENOMEM);
            goto fail;
        }
        memcpy(d->ctx->extradata, p->extradata, (size_t)p->extradataSize);
        d->ctx->extradata_size = p->extradataSize;
    }
    /* AC-3 folds its own channels down best: it knows the stream's mixing levels. */
    if (p->channels == 2 && (codec->id == AV_CODEC_ID_AC3 || codec->id == AV_CODEC_ID_EAC3))
        av_opt_set(d->ctx, "downmix", "stereo", AV_OPT_SEARCH_CHILDREN);
    /* The extradata and the downmix option have to be in place by now, as the codec reads them
       while opening. */
    err = avcodec_open2(d->ctx, codec, NULL);
    if (err < 0)
        goto fail;
    /* The handle is handed over only once the codec is open; until then the fail path owns d and
       frees it. */
    call->handle = d;
    call->status = 0;
    return KV_STATUS_SUCCESS;
fail:
    if (d->parser)
        av_parser_close(d->parser);
    avcodec_free_context(&d->ctx);
    av_frame_free(&d->frame);
    free(d);
    return KvAvFail(call, err, "avcodec_open2", p->codec);
}

/* Only parses and queues; the codec sees the data when KvAvDecoderReceiveUnix runs out of output
   and feeds it. Errors reported here therefore come from the parser or from memory. */
int KvAvDecoderSendUnix(void *args)
{
    KvAvCall *call = args;
    KvUnixDecoder *d = call->handle;
    int err;
    /* An empty send must not reach Parse, where size 0 means flush. */
    if (call->value <= 0) {
        call->status = 0;
        return KV_STATUS_SUCCESS;
    }
    err = Parse(d, call->in, call->value, call->pts == KV_AV_NO_TIME ? AV_NOPTS_VALUE : call->pts);
    if (err < 0)
        return KvAvFail(call, err, "av_parser_parse2", d->ctx->codec->name);
    call->status = 0;
    return KV_STATUS_SUCCESS;
}

int KvAvDecoderDrainUnix(void *args)
{
    KvAvCall *call = args;
    KvUnixDecoder *d = call->handle;
    int err = 0;
    /* The parser is flushed once; a repeated drain changes nothing. The codec itself is drained
       later, by the receive loop, after the queued packets. */
    if (!d->draining)
        err = Parse(d, NULL, 0, AV_NOPTS_VALUE);
    d->draining = 1;
    if (err < 0)
        return KvAvFail(call, err, "av_parser_parse2", d->ctx->codec->name);
    call->status = 0;
    return KV_STATUS_SUCCESS;
}

static long long Rescale(long long t, AVRational from)
{
    return t == AV_NOPTS_VALUE ? KV_AV_NO_TIME : av_rescale_q(t, from, kTimeBase);
}

static int ConvertPicture(KvUnixDecoder *d, KvAvFrame *out)
{
    AVFrame *f = d->frame;
    /* Rows are rounded up to a multiple of 4 bytes: a width of 101 needs 303 bytes and gets a
       stride of 304. */
    int stride = (f->width * 3 + 3) & ~3;
    size_t need = (size_t)stride * (size_t)f->height + 64;
    uint8_t *dst[4];
    int dstStride[4] = {stride, 0, 0, 0};
    AVRational rate = d->ctx->framerate;
    if (need > d->pictureSize) {
        unsigned char *grown = realloc(d->picture, need);
        if (!grown)
            return AVERROR(ENOMEM);
        d->picture = grown;
        d->pictureSize = need;
    }
    /* Keeps the scaler while size and pixel format stay the same and replaces it when they change
       in mid-stream. */
    d->sws = sws_getCachedContext(d->sws, f->width, f->height, f->format, f->width, f->height, AV_PIX_FMT_BGR24,
                                  SWS_BICUBIC, NULL, NULL, NULL);
    if (!d->sws)
        return KV_AV_ERROR_UNSUPPORTED;
    dst[0] = d->picture;
    dst[1] = dst[2] = dst[3] = NULL;
    sws_scale(d->sws, (const uint8_t *const *)f->data, f->linesize, 0, f->height, dst, dstStride);
    out->video = 1;
    out->picture = d->picture;
    out->width = f->width;
    out->height = f->height;
    out->stride = stride;
    out->keyFrame = f->key_frame;
    /* Without a known rate the duration stays 0. At 30000/1001 a plain picture lasts 333667 units,
       and one with repeat_pict 1 lasts 500500. */
    if (rate.num > 0 && rate.den > 0) {
        out->frameRateNum = rate.num;
        out->frameRateDen = rate.den;
        /* a repeated field (soft telecine) shows the picture for half a period longer */
        out->duration = av_rescale(10000000LL * (2 + f->repeat_pict), rate.den, 2LL * rate.num);
    }
    return 0;
}

static int ConvertSound(KvUnixDecoder *d, KvAvFrame *out)
{
    AVFrame *f = d->frame;
    int rate = d->outRate > 0 ? d->outRate : f->sample_rate;
    int channels = d->outChannels > 0 ? d->outChannels : f->ch_layout.nb_channels;
    AVChannelLayout outLayout;
    int cap, done;
    if (!d->swr || d->swrRate != f->sample_rate || d->swrFormat != f->format ||
        av_channel_layout_compare(&d->swrLayout, &f->ch_layout) != 0) {
        int err;
        /* swr_free also clears the pointer, so if the rebuild fails the next frame tries again.
           Samples still held in the old resampler are dropped. */
        swr_free(&d->swr);
        av_channel_layout_uninit(&d->swrLayout);
        av_channel_layout_default(&outLayout, channels);
        err = swr_alloc_set_opts2(&d->swr, &outLayout, AV_SAMPLE_FMT_S16, rate, &f->ch_layout, f->format,
                                  f->sample_rate, 0, NULL);
        av_channel_layout_uninit(&outLayout);
        if (err >= 0)
            err = swr_init(d->swr);
        if (err < 0) {
            swr_free(&d->swr);
            return err;
        }
        d->swrRate = f->sample_rate;
        d->swrFormat = f->format;
        av_channel_layout_copy(&d->swrLayout, &f->ch_layout);
    }
    /* An upper bound that includes samples the resampler still holds from earlier frames; the
       count really written is done. */
    cap = swr_get_out_samples(d->swr, f->nb_samples);
    if (cap < 0)
        return cap;
    if (cap > d->soundCap) {
        short *grown = realloc(d->sound, sizeof(short) * (size_t)cap * (size_t)channels);
        if (!grown)
            return AVERROR(ENOMEM);
        d->sound = grown;
        d->soundCap = cap;
    }
    {
        uint8_t *dst[1] = {(uint8_t *)d->sound};
        done = swr_convert(d->swr, dst, cap, (const uint8_t **)f->extended_data, f->nb_samples);
    }
    if (done < 0)
        return done;
    out->video = 0;
    out->samples = d->sound;
    out->frames = done;
    out->sampleRate = rate;
    out->channels = channels;
    /* Computed from the samples delivered, not from those decoded: 1024 at 48000 Hz last 213333
       units. */
    out->duration = av_rescale(done, 10000000, rate);
    return 0;
}

/* Asks the codec for output first and feeds it one queued packet each time it wants input, so it
   gives at most one picture or block of sound per call. When the queue is empty it either starts
   the codec's drain or reports KV_AV_STATUS_NONE. */
int KvAvDecoderReceiveUnix(void *args)
{
    KvAvCall *call = args;
    KvUnixDecoder *d = call->handle;
    /* The in pointer serves as the output here: the caller passes the KvAvFrame to be filled. */
    KvAvFrame *out = (KvAvFrame *)call->in;
    for (;;) {
        int err = avcodec_receive_frame(d->ctx, d->frame);
        if (err == 0) {
            long long pts;
            memset(out, 0, sizeof *out);
            err = d->ctx->codec_type == AVMEDIA_TYPE_VIDEO ? ConvertPicture(d, out) : ConvertSound(d, out);
            /* Read before the unref, which resets the frame's fields; the unref comes before the
               error test so both outcomes release the frame. */
            pts = d->frame->best_effort_timestamp;
            av_frame_unref(d->frame);
            if (err < 0)
                return KvAvFail(call, err, "convert", d->ctx->codec->name);
            out->pts = pts == AV_NOPTS_VALUE ? KV_AV_NO_TIME : Rescale(pts, kTimeBase);
            /* An output without a time starts where the last one ended: after a picture at 0
               lasting 333667, the next gets 333667. */
            if (out->pts == KV_AV_NO_TIME && d->nextPts != AV_NOPTS_VALUE)
                out->pts = d->nextPts;
            if (out->pts != KV_AV_NO_TIME)
                d->nextPts = out->pts + out->duration;
            call->status = 0;
            return KV_STATUS_SUCCESS;
        }
        if (err == AVERROR_EOF) {
            /* The same status as for an empty queue further down, so the caller is not told
               whether the stream has ended or more input is needed. */
            call->status = KV_AV_STATUS_NONE;
            return KV_STATUS_SUCCESS;
        }
        if (err != AVERROR(EAGAIN))
            return KvAvFail(call, err, "avcodec_receive_frame", d->ctx->codec->name);
        if (d->queueHead < d->queued) {
            AVPacket *packet = d->queue[d->queueHead++];
            err = avcodec_send_packet(d->ctx, packet);
            /* The codec keeps its own reference to what it needs, so the packet can go whether or
               not the send succeeded. */
            av_packet_free(&packet);
            /* a damaged frame is skipped, as a player does */
            if (err < 0 && err != AVERROR_INVALIDDATA && err != AVERROR(EAGAIN))
                return KvAvFail(call, err, "avcodec_send_packet", d->ctx->codec->name);
            continue;
        }
        if (d->draining && !d->drainSent) {
            /* The NULL packet makes the codec give out the frames it holds back, then AVERROR_EOF.
               The flag keeps it from being sent twice. */
            d->drainSent = 1;
            avcodec_send_packet(d->ctx, NULL);
            continue;
        }
        call->status = KV_AV_STATUS_NONE;
        return KV_STATUS_SUCCESS;
    }
}

int KvAvDecoderResetUnix(void *args)
{
    KvAvCall *call = args;
    KvUnixDecoder *d = call->handle;
    if (d->parser) {
        /* The new parser is made before the old one is closed, so a failure leaves the decoder as
           it was. */
        AVCodecParserContext *parser = av_parser_init((int)d->ctx->codec_id);
        if (!parser)
            return KvAvFail(call, AVERROR(ENOMEM), "av_parser_init", d->ctx->codec->name);
        av_parser_close(d->parser);
        d->parser = parser;
    }
    ClearQueue(d);
    /* Besides dropping buffered frames this ends the codec's drained state, so it takes packets
       again after a drain. */
    avcodec_flush_buffers(d->ctx);
    d->draining = d->drainSent = 0;
    /* Otherwise an untimed output after the reset would continue from the old position. */
    d->nextPts = AV_NOPTS_VALUE;
    /* Discards sound held from before the reset; ConvertSound builds a new resampler when it finds
       none. */
    if (d->swr)
        swr_free(&d->swr);
    call->status = 0;
    return KV_STATUS_SUCCESS;
}

int KvAvDecoderCloseUnix(void *args)
{
    KvAvCall *call = args;
    KvUnixDecoder *d = call->handle;
    /* A NULL handle is accepted and still reports success. */
    if (d) {
        ClearQueue(d);
        free(d->queue);
        if (d->parser)
            av_parser_close(d->parser);
        avcodec_free_context(&d->ctx);
        av_frame_free(&d->frame);
        sws_freeContext(d->sws);
        swr_free(&d->swr);
        av_channel_layout_uninit(&d->swrLayout);
        free(d->picture);
        free(d->sound);
        free(d);
    }
    call->status = 0;
    return KV_STATUS_SUCCESS;
}
