/*
 * Splits a program stream into its items and picks out elementary stream payloads. ReadMpegItem
 * measures and classifies one item in memory, and everything else is a loop around it:
 * UnwrapMpegSample runs it over one sample, CMpegPsWalker over a buffer that slides along the file
 * through a read callback. ReadMpegPsLayout uses two walkers, one at the start of the file and one
 * near its end, to list the streams and their time range. After damage, both loops resume at the
 * next start code of the pack layer.
 */
#include "platform/wine/filters/MpegPes.h"

#include <algorithm>

namespace kv {

namespace {

// The 33-bit time is spread over five bytes as 3, 15 and 15 bits, each group followed by a marker
// bit that is dropped here. 21 00 05 BF 21 gives 65536 + 24448 + 16 = 90000, one second.
int64_t ReadPts(const uint8_t *p)
{
    return int64_t(p[0] & 0x0e) << 29 | int64_t(p[1]) << 22 | int64_t(p[2] & 0xfe) << 14 | int64_t(p[3]) << 7 |
           int64_t(p[4] >> 1);
}

bool IsStreamWithHeader(uint8_t id)
{
    return id == 0xbd || (id >= 0xc0 && id <= 0xef);
}

// PES header of a stream packet: where its payload starts within the packet, and its time.
bool ReadPesHeader(const uint8_t *p, size_t end, MpegItem *item)
{
    // The start code and the two length bytes come first. The top two bits of the next byte tell
    // the versions apart: 10 is MPEG-2, while MPEG-1 stuffing (FF) and its other fields don't
    // match.
    size_t pos = 6;
    if (pos < end && (p[pos] & 0xc0) == 0x80) {  // MPEG-2
        if (pos + 3 > end)
            return false;
        const uint8_t flags = p[pos + 1];
        const size_t headerEnd = pos + 3 + p[pos + 2];
        if (headerEnd > end)
            return false;
        // The time takes five bytes after the three fixed ones and must lie within the declared
        // header length. If it doesn't, the packet is still accepted, just without a time. The
        // payload starts at headerEnd either way, which also steps over fields not read here.
        if ((flags & 0x80) && pos + 8 <= headerEnd) {
            item->hasPts = true;
            item->pts = ReadPts(p + pos + 3);
        }
        item->payloadOffset = headerEnd;
        return true;
    }
    // MPEG-1: stuffing, buffer size, then the time stamps
    while (pos < end && p[pos] == 0xff && pos < 6 + 16)
        ++pos;
    if (pos < end && (p[pos] & 0xc0) == 0x40)
        pos += 2;
    if (pos >= end)
        return false;
    // High nibble 2 is a presentation time alone (5 bytes), 3 adds a decoding time (10 bytes), of
    // which only the first is used. A 0F byte says there is no time; anything else is rejected.
    if ((p[pos] & 0xf0) == 0x20 || (p[pos] & 0xf0) == 0x30) {
        const size_t len = (p[pos] & 0xf0) == 0x20 ? 5 : 10;
        if (pos + len > end)
            return false;
        item->hasPts = true;
        item->pts = ReadPts(p + pos);
        pos += len;
    } else if (p[pos] == 0x0f) {
        ++pos;
    } else {
        return false;
    }
    item->payloadOffset = pos;
    return true;
}

}  // namespace

bool IsMpegPackLayerCode(const uint8_t *data, size_t size)
{
    if (size < 4 || data[0] != 0 || data[1] != 0 || data[2] != 1)
        return false;
    // Lower codes, such as the B3 of a sequence header, belong to the video stream itself.
    // Refusing them keeps a search for the next item from stopping at start codes inside a video
    // payload.
    return data[3] >= 0xb9;
}

size_t FindMpegStartCode(const uint8_t *data, size_t size, size_t pos)
{
    for (; pos + 3 <= size; ++pos)
        if (data[pos] == 0 && data[pos + 1] == 0 && data[pos + 2] == 1)
            return pos;
    return size;
}

bool ReadMpegItem(const uint8_t *data, size_t size, MpegItem *item)
{
    *item = MpegItem();
    if (!IsMpegPackLayerCode(data, size))
        return false;
    const uint8_t id = data[3];
    item->streamId = id;
    if (id == 0xb9) {
        item->kind = MpegItemKind::End;
        item->size = 4;
        return true;
    }
    if (id == 0xba) {
        item->kind = MpegItemKind::Pack;
        if (size < 5)
            return false;
        if ((data[4] & 0xc0) == 0x40) {
            if (size < 14)
                return false;
            // The low three bits count stuffing bytes, so an MPEG-2 pack header takes 14 to 21
            // bytes.
            item->size = 14 + (data[13] & 7);
        } else if ((data[4] & 0xf0) == 0x20) {
            item->size = 12;
        } else {
            return false;
        }
        return item->size <= size;
    }
    if (size < 6)
        return false;
    // The length counts what follows these six bytes. A PES packet of length 0 is rejected further
    // down, as ReadPesHeader then finds nothing to read.
    const size_t length = size_t(data[4]) << 8 | data[5];
    item->size = 6 + length;
    if (item->size > size)
        return false;
    if (id == 0xbb) {
        item->kind = MpegItemKind::SystemHeader;
        return true;
    }
    if (!IsStreamWithHeader(id)) {
        item->kind = MpegItemKind::Other;  // padding, private stream 2, stream map, ...
        return true;
    }
    item->kind = MpegItemKind::Pes;
    if (!ReadPesHeader(data, item->size, item))
        return false;
    // Private stream 1 carries several sub-streams under one id, told apart by the first payload
    // byte. That byte and the fixed header behind it are skipped: with sub-stream 0x80 and a
    // payload at 17, the stream bytes start at 21.
    if (id == 0xbd) {
        if (item->payloadOffset >= item->size)
            return false;
        const uint8_t sub = data[item->payloadOffset];
        item->subStreamId = sub;
        size_t skip = 1;
        if (sub >= 0x80 && sub <= 0x8f)
            skip = 4;  // AC-3, DTS: frame count and first access unit
        else if (sub >= 0xa0 && sub <= 0xaf)
            skip = 7;  // LPCM
        if (item->payloadOffset + skip > item->size)
            return false;
        item->payloadOffset += skip;
    }
    item->payloadSize = item->size - item->payloadOffset;
    return true;
}

MpegStreamKind MpegKindOf(uint8_t streamId, int subStreamId)
{
    if (streamId >= 0xe0 && streamId <= 0xef)
        return MpegStreamKind::Video;
    if (streamId >= 0xc0 && streamId <= 0xdf)
        return MpegStreamKind::Audio;
    // Narrower than the range ReadMpegItem skips four bytes for: 0x88 to 0x8F are parsed there but
    // count as None here.
    if (streamId == 0xbd && subStreamId >= 0x80 && subStreamId <= 0x87)
        return MpegStreamKind::Ac3;
    return MpegStreamKind::None;
}

bool UnwrapMpegSample(const uint8_t *data, size_t size, bool video, std::vector<uint8_t> *out, bool *hasPts,
                      int64_t *pts)
{
    *hasPts = false;
    *pts = 0;
    // Plain elementary stream bytes carry no time of their own, so hasPts stays false and the
    // caller has to take the time from elsewhere.
    if (!IsMpegPackLayerCode(data, size)) {
        if (size == 0)
            return false;
        out->insert(out->end(), data, data + size);
        return true;
    }
    bool found = false;
    uint8_t streamId = 0;
    int subStreamId = -1;
    size_t pos = 0;
    while (pos < size) {
        MpegItem item;
        if (!ReadMpegItem(data + pos, size - pos, &item)) {
            // not an item here: look for the next start code that begins one
            size_t next = FindMpegStartCode(data, size, pos + 1);
            while (next < size && !IsMpegPackLayerCode(data + next, size - next))
                next = FindMpegStartCode(data, size, next + 1);
            pos = next;
            continue;
        }
        if (item.kind == MpegItemKind::End)
            break;
        const MpegStreamKind kind = MpegKindOf(item.streamId, item.subStreamId);
        if (item.kind == MpegItemKind::Pes && kind != MpegStreamKind::None && (kind == MpegStreamKind::Video) == video) {
            // The first matching stream is locked in by both ids. Packets of another track of the
            // same kind are passed over, since mixing two tracks in out would break both.
            if (!found) {
                found = true;
                streamId = item.streamId;
                subStreamId = item.subStreamId;
            }
            if (item.streamId == streamId && item.subStreamId == subStreamId) {
                // Only the first time stamp met is kept, even if payload without one was appended
                // before it.
                if (item.hasPts && !*hasPts) {
                    *hasPts = true;
                    *pts = item.pts;
                }
                out->insert(out->end(), data + pos + item.payloadOffset, data + pos + item.payloadOffset + item.payloadSize);
            }
        }
        pos += item.size;
    }
    return found;
}

CMpegPsWalker::CMpegPsWalker(MpegReadFn read, uint64_t fileSize, uint64_t from)
    : m_read(std::move(read)), m_size(fileSize), m_offset(std::min(from, fileSize))
{
}

// Unread bytes move to the front of m_buf before more is read, so pointers into the buffer don't
// survive a call. m_offset moves along with them, which keeps m_offset + m_pos the file position
// of the next unread byte.
bool CMpegPsWalker::Have(size_t need)
{
    if (m_buf.size() - m_pos >= need)
        return true;
    // keep what is unread, then read a block or what is needed beyond it
    m_buf.erase(m_buf.begin(), m_buf.begin() + std::ptrdiff_t(m_pos));
    m_offset += m_pos;
    m_pos = 0;
    const uint64_t at = m_offset + m_buf.size();
    if (at >= m_size)
        return false;
    // Reads at least 256 KiB at a time unless the file ends sooner, so small requests don't each
    // cost a read.
    const size_t want = size_t(std::min<uint64_t>(m_size - at, std::max<size_t>(need, 256u << 10)));
    const size_t had = m_buf.size();
    m_buf.resize(had + want);
    const size_t got = m_read(at, want, m_buf.data() + had);
    m_buf.resize(had + std::min(got, want));
    if (got < want)
        m_size = at + got;  // the file ends early: what it holds is all there is
    return m_buf.size() - m_pos >= need;
}

bool CMpegPsWalker::NextPes(MpegItem *item, const uint8_t **packet)
{
    for (;;) {
        if (!Have(4))
            return false;
        const uint8_t *p = m_buf.data() + m_pos;
        if (!IsMpegPackLayerCode(p, 4)) {
            size_t next = FindMpegStartCode(m_buf.data(), m_buf.size(), m_pos + 1);
            // A prefix in the last three bytes has no code byte yet and counts as not found. It is
            // kept and looked at again once more bytes are there.
            while (next + 4 <= m_buf.size() && !IsMpegPackLayerCode(m_buf.data() + next, 4))
                next = FindMpegStartCode(m_buf.data(), m_buf.size(), next + 1);
            if (next + 4 <= m_buf.size()) {
                m_pos = next;
            } else {
                // none in what is read: keep the last bytes, which may begin one, and read on
                m_pos = std::max(m_pos + 1, m_buf.size() > 3 ? m_buf.size() - 3 : m_buf.size());
                if (!Have(4))
                    return false;
            }
            continue;
        }
        // an item is at most 6 + 65535 bytes
        size_t need = 6;
        if (!Have(need))
            return false;
        p = m_buf.data() + m_pos;
        if (p[3] == 0xba)
            need = 14 + 7;
        else if (p[3] != 0xb9)
            need = 6 + (size_t(p[4]) << 8 | p[5]);
        // The result is ignored on purpose of the check below: 21 bytes is the largest pack
        // header, and a shorter one at the end of the file is still whole. ReadMpegItem decides
        // with what there is.
        Have(need);
        p = m_buf.data() + m_pos;
        if (!ReadMpegItem(p, m_buf.size() - m_pos, item)) {
            ++m_pos;  // damaged: look for the next item
            continue;
        }
        m_last = m_pos;
        m_pos += item->size;
        // Everything else, an end code included, is stepped over, so the walk goes on into packs
        // that follow an end code.
        if (item->kind == MpegItemKind::Pes) {
            *packet = p;
            return true;
        }
    }
}

bool ReadMpegPsLayout(const MpegReadFn &read, uint64_t fileSize, MpegPsLayout *layout, uint64_t headBytes,
                      uint64_t tailBytes)
{
    layout->streams.clear();
    uint8_t first[5] = {};
    if (read(0, 5, first) < 5 || !IsMpegPackLayerCode(first, 5) || first[3] != 0xba)
        return false;
    auto streamOf = [layout](const MpegItem &item) -> MpegPsStream * {
        for (MpegPsStream &s : layout->streams)
            if (s.streamId == item.streamId && s.subStreamId == item.subStreamId)
                return &s;
        return nullptr;
    };
    MpegItem item;
    const uint8_t *packet = nullptr;
    // This walker takes headBytes for the end of the file, so a packet that crosses that limit is
    // left out.
    CMpegPsWalker head(read, std::min(fileSize, headBytes));
    while (head.NextPes(&item, &packet)) {
        const MpegStreamKind kind = MpegKindOf(item.streamId, item.subStreamId);
        if (kind == MpegStreamKind::None)
            continue;
        // Looked up again for each packet, because adding a stream can move the others in the
        // vector.
        MpegPsStream *s = streamOf(item);
        if (!s) {
            layout->streams.push_back(MpegPsStream());
            s = &layout->streams.back();
            s->streamId = item.streamId;
            s->subStreamId = item.subStreamId;
            s->kind = kind;
        }
        // Up to 4096 bytes are gathered over several packets: payloads of 2000 bytes add 2000,
        // 2000 and then 96.
        if (s->head.size() < 4096)
            s->head.insert(s->head.end(), packet + item.payloadOffset,
                           packet + item.payloadOffset + std::min<size_t>(item.payloadSize, 4096 - s->head.size()));
        // Pictures are sent in decoding order, so time stamps can go back. The smallest and
        // largest are tracked rather than the first and last.
        if (item.hasPts && (!s->hasPts || item.pts < s->firstPts)) {
            s->firstPts = item.pts;
            if (!s->hasPts)
                s->lastPts = item.pts;
            s->hasPts = true;
        }
        if (item.hasPts && item.pts >= s->lastPts) {
            s->lastPts = item.pts;
            s->lastPayload = item.payloadSize;
        }
    }
    if (layout->streams.empty())
        return false;
    // The tail may overlap the head: a 4.5 MiB file with the default sizes is read again from 3.5
    // MiB. That changes nothing, as only a maximum is updated. Streams first seen here are not
    // added.
    if (fileSize > headBytes) {
        CMpegPsWalker tail(read, fileSize, fileSize > tailBytes ? fileSize - tailBytes : 0);
        while (tail.NextPes(&item, &packet)) {
            MpegPsStream *s = streamOf(item);
            if (s && s->hasPts && item.hasPts && item.pts >= s->lastPts) {
                s->lastPts = item.pts;
                s->lastPayload = item.payloadSize;
            }
        }
    }
    return true;
}

}  // namespace kv
