/* The multiplexers of kvlibav.so: libavformat writing into memory through its own I/O
 * context. Each write lands in a chunk at its file offset (a seek back, as MP4 and Matroska
 * make to finish their headers, starts a new chunk); the caller takes the chunks in order. */
#include <stdlib.h>
#include <string.h>

#include <libavformat/avformat.h>
#include <libavutil/opt.h>

#include "AvUnix.h"
#include "KvUnixSide.h"

/* Keeps one container file in memory: streams are added, packets written, and the resulting bytes
   taken out between or after the writes. The first write, or the finish, writes the header, which
   closes the stream list. From there bytes pass from libavformat through WritePacket into
   AppendChunk, while Seek only moves the position the next bytes land at. The call functions
   report failure through the call's status and still return KV_STATUS_SUCCESS. */
enum { kIoBufferBytes = 1 << 16, kMaxStreams = 8 };

typedef struct {
    unsigned char *data;
    int size, cap;
    long long offset;
} Chunk;

/* Chunks from chunkHead up to chunkCount are waiting; slots below chunkHead have been handed out
   and no longer own their data. pos is where the next write lands, end the furthest byte written
   so far. */
typedef struct {
    AVFormatContext *fmt;
    AVIOContext *io;
    AVPacket *packet;
    AVRational timeBase[kMaxStreams];  /* of the times the caller gives */
    Chunk *chunks;
    int chunkCount, chunkCap, chunkHead;
    Chunk taken;                       /* handed out last; freed at the next take */
    long long pos, end;
    int headerWritten, finished;
    char *options;
} KvUnixMuxer;

/* Extends the newest waiting chunk when the write continues it, else starts another. With 100
   bytes at 0, then 4 bytes at 4, then more at 100, three chunks result, at offsets 0, 4 and 100.
   The second overlaps the first, so they must be applied in order. A chunk already taken is never
   extended, as its bytes are with the caller. */
static int AppendChunk(KvUnixMuxer *m, const unsigned char *buf, int size)
{
    Chunk *last = m->chunkCount > m->chunkHead ? &m->chunks[m->chunkCount - 1] : NULL;
    if (!last || last->offset + last->size != m->pos) {
        /* All chunks have been taken, so the array is used again from its start instead of growing
           for the whole length of the file. */
        if (m->chunkHead > 0 && m->chunkHead == m->chunkCount)
            m->chunkHead = m->chunkCount = 0;
        if (m->chunkCount == m->chunkCap) {
            int cap = m->chunkCap ? m->chunkCap * 2 : 16;
            Chunk *grown = realloc(m->chunks, sizeof(Chunk) * (size_t)cap);
            if (!grown)
                return AVERROR(ENOMEM);
            m->chunks = grown;
            m->chunkCap = cap;
        }
        last = &m->chunks[m->chunkCount++];
        memset(last, 0, sizeof *last);
        last->offset = m->pos;
    }
    /* Capacity starts at 65536 and doubles: a second full buffer following the first brings it to
       131072. */
    if (last->size + size > last->cap) {
        int cap = last->cap ? last->cap : kIoBufferBytes;
        unsigned char *grown;
        while (cap < last->size + size)
            cap *= 2;
        grown = realloc(last->data, (size_t)cap);
        if (!grown)
            return AVERROR(ENOMEM);
        last->data = grown;
        last->cap = cap;
    }
    memcpy(last->data + last->size, buf, (size_t)size);
    last->size += size;
    return 0;
}

static int WritePacket(void *opaque, uint8_t *buf, int size)
{
    KvUnixMuxer *m = opaque;
    int err = AppendChunk(m, buf, size);
    if (err < 0)
        return err;
    m->pos += size;
    if (m->pos > m->end)
        m->end = m->pos;
    return size;
}

/* Moves the position without touching any bytes. AVSEEK_SIZE asks for the file size and leaves the
   position alone; AVSEEK_FORCE is only a flag mixed into whence, so it is masked off first. */
static int64_t Seek(void *opaque, int64_t offset, int whence)
{
    KvUnixMuxer *m = opaque;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return m->end;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += m->pos;
        break;
    case SEEK_END:
        offset += m->end;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    m->pos = offset;
    return offset;
}

/* Also serves a muxer that was only partly opened, since calloc left the unset members null.
   libavformat leaves a caller's own I/O context alone, so that is freed here, its buffer first,
   through the context's pointer because libavformat may have replaced the buffer. */
static void FreeMuxer(KvUnixMuxer *m)
{
    int i;
    if (!m)
        return;
    if (m->io) {
        av_freep(&m->io->buffer);
        avio_context_free(&m->io);
    }
    avformat_free_context(m->fmt);
    av_packet_free(&m->packet);
    /* Starts at chunkHead: the slots before it still hold copies of pointers that were freed
       through taken, or are about to be. */
    for (i = m->chunkHead; i < m->chunkCount; ++i)
        free(m->chunks[i].data);
    free(m->chunks);
    free(m->taken.data);
    free(m->options);
    free(m);
}

int KvAvMuxerOpenUnix(void *args)
{
    KvAvCall *call = args;
    KvUnixMuxer *m = calloc(1, sizeof *m);
    unsigned char *buffer;
    int err;
    KvAvQuietLog();
    if (!m)
        return KvAvFail(call, AVERROR(ENOMEM), "calloc", call->name);
    err = avformat_alloc_output_context2(&m->fmt, NULL, call->name, NULL);
    if (err < 0 || !m->fmt) {
        FreeMuxer(m);
        return KvAvFail(call, err < 0 ? err : AVERROR_MUXER_NOT_FOUND, "avformat_alloc_output_context2", call->name);
    }
    buffer = av_malloc(kIoBufferBytes);
    m->io = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 1, m, NULL, WritePacket, Seek) : NULL;
    m->packet = av_packet_alloc();
    if (!m->io || !m->packet) {
        /* Without a context nothing else refers to the buffer, so FreeMuxer could not reach it. */
        if (!m->io)
            av_free(buffer);
        FreeMuxer(m);
        return KvAvFail(call, AVERROR(ENOMEM), "avio_alloc_context", call->name);
    }
    m->fmt->pb = m->io;
    /* Copied because the options are parsed only when the header is written, in a later call. */
    if (call->options && !(m->options = strdup(call->options))) {
        FreeMuxer(m);
        return KvAvFail(call, AVERROR(ENOMEM), "strdup", call->name);
    }
    call->handle = m;
    call->status = 0;
    return KV_STATUS_SUCCESS;
}

/* Returns NULL with the failure already in the call, so callers just return. Stream indexes follow
   the count of streams, so the limit of 8 keeps them at 0 to 7, inside timeBase. */
static AVStream *NewStream(KvUnixMuxer *m, KvAvCall *call)
{
    AVStream *st;
    if (m->headerWritten || (int)m->fmt->nb_streams >= kMaxStreams) {
        KvAvFail(call, AVERROR(EINVAL), "a stream added after the first write", m->fmt->oformat->name);
        return NULL;
    }
    st = avformat_new_stream(m->fmt, NULL);
    if (!st)
        KvAvFail(call, AVERROR(ENOMEM), "avformat_new_stream", m->fmt->oformat->name);
    return st;
}

int KvAvMuxerAddStreamUnix(void *args)
{
    KvAvCall *call = args;
    KvUnixMuxer *m = call->handle;
    const KvAvStreamDesc *d = call->in;
    const AVCodecDescriptor *codec = avcodec_descriptor_get_by_name(d->codec);
    AVStream *st;
    /* Checked before the stream is created, so a refused description leaves no stream behind in
       the file. */
    if (!codec || d->timeBaseNum <= 0 || d->timeBaseDen <= 0)
        return KvAvFail(call, AVERROR(EINVAL), "codec name or time base", d->codec);
    if (!(st = NewStream(m, call)))
        return KV_STATUS_SUCCESS;
    st->codecpar->codec_type = codec->type;
    st->codecpar->codec_id = codec->id;
    st->codecpar->bit_rate = d->bitRate;
    if (codec->type == AVMEDIA_TYPE_VIDEO) {
        st->codecpar->width = d->width;
        st->codecpar->height = d->height;
        if (d->frameRateNum > 0 && d->frameRateDen > 0)
            st->avg_frame_rate = (AVRational){d->frameRateNum, d->frameRateDen};
    } else {
        st->codecpar->sample_rate = d->sampleRate;
        av_channel_layout_default(&st->codecpar->ch_layout, d->channels);
    }
    if (d->extradata && d->extradataSize > 0) {
        /* libavcodec requires zeroed padding after extradata, as its readers may run past the end.
           The block belongs to codecpar, which frees it with libav's allocator. */
        st->codecpar->extradata = av_mallocz((size_t)d->extradataSize + AV_INPUT_BUFFER_PADDING_SIZE);
        if (!st->codecpar->extradata)
            return KvAvFail(call, AVERROR(ENOMEM), "extradata", d->codec);
        memcpy(st->codecpar->extradata, d->extradata, (size_t)d->extradataSize);
        st->codecpar->extradata_size = d->extradataSize;
    }
    st->time_base = (AVRational){d->timeBaseNum, d->timeBaseDen};
    m->timeBase[st->index] = st->time_base;
    call->index = st->index;
    call->status = 0;
    return KV_STATUS_SUCCESS;
}

/* Copies what it needs from the encoder and keeps no pointer to it. */
int KvAvMuxerAddEncoderStreamUnix(void *args)
{
    KvAvCall *call = args;
    KvUnixMuxer *m = call->handle;
    KvUnixEncoder *e = call->encoder;
    AVStream *st = NewStream(m, call);
    int err;
    if (!st)
        return KV_STATUS_SUCCESS;
    if (e->ctx) {
        err = avcodec_parameters_from_context(st->codecpar, e->ctx);
        if (err < 0)
            return KvAvFail(call, err, "avcodec_parameters_from_context", e->ctx->codec->name);
        st->time_base = e->ctx->time_base;
        if (e->video)
            st->avg_frame_rate = e->ctx->framerate;
    } else {
        /* No codec context exists here, so the parameters are filled by hand: mono, with a time
           base that counts samples. */
        st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        st->codecpar->codec_id = AV_CODEC_ID_AMR_NB;
        st->codecpar->sample_rate = e->sampleRate;
        st->codecpar->frame_size = e->frameSize;
        av_channel_layout_default(&st->codecpar->ch_layout, 1);
        st->time_base = (AVRational){1, e->sampleRate};
    }
    m->timeBase[st->index] = st->time_base;
    call->index = st->index;
    call->status = 0;
    return KV_STATUS_SUCCESS;
}

/* Does its work once and returns 0 at once afterwards. On -1 the call already carries the failure. */
static int WriteHeader(KvUnixMuxer *m, KvAvCall *call)
{
    AVDictionary *opts = NULL;
    int err;
    if (m->headerWritten)
        return 0;
    if (m->fmt->nb_streams == 0) {
        KvAvFail(call, AVERROR(EINVAL), "a file without streams", m->fmt->oformat->name);
        return -1;
    }
    if (m->options && (err = av_dict_parse_string(&opts, m->options, "=", ":", 0)) < 0) {
        KvAvFail(call, err, "muxer options", m->options);
        return -1;
    }
    err = avformat_write_header(m->fmt, &opts);
    av_dict_free(&opts);
    if (err < 0) {
        KvAvFail(call, err, "avformat_write_header", m->fmt->oformat->name);
        return -1;
    }
    m->headerWritten = 1;
    return 0;
}

int KvAvMuxerWriteUnix(void *args)
{
    KvAvCall *call = args;
    KvUnixMuxer *m = call->handle;
    const KvAvPacket *p = &call->packet;
    int index = call->value, err;
    if (m->finished || index < 0 || index >= (int)m->fmt->nb_streams || p->size < 0)
        return KvAvFail(call, AVERROR(EINVAL), "stream index or state", m->fmt->oformat->name);
    if (WriteHeader(m, call) < 0)
        return KV_STATUS_SUCCESS;
    /* Gives the packet its own buffer, so the caller's data need not outlive this call even when
       libavformat holds the packet back to interleave the streams. */
    err = av_new_packet(m->packet, p->size);
    if (err < 0)
        return KvAvFail(call, err, "av_new_packet", m->fmt->oformat->name);
    if (p->size > 0)
        memcpy(m->packet->data, p->data, (size_t)p->size);
    m->packet->stream_index = index;
    m->packet->pts = p->pts;
    m->packet->dts = p->dts;
    m->packet->duration = p->duration;
    if (p->keyFrame)
        m->packet->flags |= AV_PKT_FLAG_KEY;
    /* Writing the header may change a stream's time base, hence the caller's own is kept in
       timeBase. If 1/30 became 1/15360, a pts of 3 turns into 1536. */
    av_packet_rescale_ts(m->packet, m->timeBase[index], m->fmt->streams[index]->time_base);
    err = av_interleaved_write_frame(m->fmt, m->packet);
    av_packet_unref(m->packet);
    if (err < 0)
        return KvAvFail(call, err, "av_interleaved_write_frame", m->fmt->oformat->name);
    call->status = 0;
    return KV_STATUS_SUCCESS;
}

int KvAvMuxerFinishUnix(void *args)
{
    KvAvCall *call = args;
    KvUnixMuxer *m = call->handle;
    int err;
    if (m->finished) {
        call->status = 0;
        return KV_STATUS_SUCCESS;
    }
    /* With no packet written before, the header goes out now, so the file still has both header
       and trailer; without any stream this fails. */
    if (WriteHeader(m, call) < 0)
        return KV_STATUS_SUCCESS;
    /* Set before the trailer is written, so the trailer is attempted only once and later writes
       are refused. */
    m->finished = 1;
    err = av_write_trailer(m->fmt);
    if (err < 0)
        return KvAvFail(call, err, "av_write_trailer", m->fmt->oformat->name);
    /* Pushes bytes still in the I/O buffer through WritePacket, so they can be taken as chunks. */
    avio_flush(m->io);
    call->status = 0;
    return KV_STATUS_SUCCESS;
}

/* The bytes handed out stay valid until the next take or the close; writes in between do not touch
   them. KV_AV_STATUS_NONE means nothing is waiting now, and later writes may bring more. */
int KvAvMuxerTakeOutputUnix(void *args)
{
    KvAvCall *call = args;
    KvUnixMuxer *m = call->handle;
    free(m->taken.data);
    memset(&m->taken, 0, sizeof m->taken);
    if (m->chunkHead == m->chunkCount) {
        call->status = KV_AV_STATUS_NONE;
        return KV_STATUS_SUCCESS;
    }
    /* Ownership moves to taken as chunkHead steps past the slot, so the data is freed once. */
    m->taken = m->chunks[m->chunkHead++];
    call->chunk.data = m->taken.data;
    call->chunk.size = m->taken.size;
    call->chunk.offset = (unsigned long long)m->taken.offset;
    call->status = 0;
    return KV_STATUS_SUCCESS;
}

/* Writes no trailer: chunks not taken yet are dropped, and the last one handed out becomes
   invalid. */
int KvAvMuxerCloseUnix(void *args)
{
    KvAvCall *call = args;
    FreeMuxer(call->handle);
    call->status = 0;
    return KV_STATUS_SUCCESS;
}
