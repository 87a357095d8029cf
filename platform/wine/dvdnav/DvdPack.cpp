/*
 * Turns one DVD pack into a list of typed packets and reads the times of a navigation packet.
 * SplitDvdPack walks the packets behind the pack header, using ReadPts for times and PrivateStream
 * for the DVD's own sub-streams; ReadVobuTimes then works on a Navigation packet from that list.
 * No payload is copied: packets point into the caller's block, which must outlive them.
 */
#include "platform/wine/dvdnav/DvdPack.h"

namespace kv {

namespace {

constexpr uint8_t kPrivateStream1 = 0xBD;
constexpr uint8_t kPaddingStream = 0xBE;
constexpr uint8_t kPrivateStream2 = 0xBF;
constexpr uint8_t kSystemHeader = 0xBB;

uint32_t Big32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Joins the 33 time bits around the marker bits in five bytes: 21 00 05 BF 21 gives 2<<15 + 191<<7
// + 16 = 90000, one second.
int64_t ReadPts(const uint8_t *p)
{
    return int64_t((p[0] >> 1) & 7) << 30 | int64_t(p[1]) << 22 | int64_t(p[2] >> 1) << 15 | int64_t(p[3]) << 7 |
           (p[4] >> 1);
}

// The DVD's private stream 1 begins with a sub-stream number and a header of its own.
bool PrivateStream(DvdPacket &packet)
{
    // The first payload byte picks kind and number: 0x81 is AC-3 stream 1, and its data starts
    // four bytes on. Payload and size change only after the length check, so the subtraction
    // cannot wrap.
    if (packet.size < 1)
        return false;
    const uint8_t sub = packet.payload[0];
    size_t header = 0;
    if (sub >= 0x20 && sub <= 0x3F) {
        packet.kind = DvdStreamKind::SubPicture;
        packet.number = sub - 0x20u;
        header = 1;
    } else if (sub >= 0x80 && sub <= 0x87) {
        packet.kind = DvdStreamKind::Ac3;
        packet.number = sub - 0x80u;
        header = 4;  // sub-stream, frame count, first access unit
    } else if (sub >= 0x88 && sub <= 0x8F) {
        packet.kind = DvdStreamKind::Dts;
        packet.number = sub - 0x88u;
        header = 4;
    } else if (sub >= 0xA0 && sub <= 0xA7) {
        packet.kind = DvdStreamKind::Lpcm;
        packet.number = sub - 0xA0u;
        header = 7;  // and the sample format
    } else {
        return false;
    }
    if (packet.size < header)
        return false;
    packet.payload += header;
    packet.size -= header;
    return true;
}

}  // namespace

bool SplitDvdPack(const uint8_t *block, size_t size, std::vector<DvdPacket> &packets)
{
    packets.clear();
    if (size < 14 || block[0] != 0 || block[1] != 0 || block[2] != 1 || block[3] != 0xBA || (block[4] & 0xC0) != 0x40)
        return false;
    // The low three bits of byte 13 count the stuffing bytes after the 14-byte header, so the
    // first packet starts at 14 to 21.
    size_t pos = 14 + (block[13] & 7u);
    while (pos + 6 <= size) {
        const uint8_t *p = block + pos;
        if (p[0] != 0 || p[1] != 0 || p[2] != 1)
            return false;
        const uint8_t id = p[3];
        const size_t length = size_t(p[4]) << 8 | p[5];
        // A false return here keeps the packets already found in the list, so callers must heed
        // the result.
        if (pos + 6 + length > size)
            return false;
        const uint8_t *body = p + 6;
        pos += 6 + length;
        if (id == kPaddingStream || id == kSystemHeader)
            continue;
        DvdPacket packet;
        if (id == kPrivateStream2) {
            if (length < 1)
                continue;
            packet.kind = DvdStreamKind::Navigation;
            packet.number = body[0];
            packet.payload = body + 1;
            packet.size = length - 1;
            packets.push_back(packet);
            continue;
        }
        // MPEG-2 packet header: flags, header length, then the times.
        if (length < 3 || (body[0] & 0xC0) != 0x80)
            return false;
        const size_t headerBytes = 3u + body[2];
        // This check keeps both the time bytes and the size subtraction below inside the packet.
        if (headerBytes > length)
            return false;
        if ((body[1] & 0x80) && body[2] >= 5) {
            packet.hasPts = true;
            packet.pts = ReadPts(body + 3);
        }
        packet.payload = body + headerBytes;
        packet.size = length - headerBytes;
        if (id >= 0xE0 && id <= 0xEF) {
            packet.kind = DvdStreamKind::Video;
            packet.number = id - 0xE0u;
        } else if (id >= 0xC0 && id <= 0xDF) {
            packet.kind = DvdStreamKind::Mpeg;
            packet.number = id - 0xC0u;
        } else if (id != kPrivateStream1 || !PrivateStream(packet)) {
            // Unknown streams are dropped without failing the pack.
            continue;
        }
        packets.push_back(packet);
    }
    return true;
}

// Offsets count from behind the sub-stream number SplitDvdPack removed: 4 + 2 + 2 + 4 bytes
// precede the start time. On false the outputs stay untouched.
bool ReadVobuTimes(const DvdPacket &packet, uint32_t *start, uint32_t *end)
{
    // PCI general information: pack number, category, reserved, user operations, then times.
    if (packet.kind != DvdStreamKind::Navigation || packet.number != 0 || packet.size < 20)
        return false;
    *start = Big32(packet.payload + 12);
    *end = Big32(packet.payload + 16);
    return true;
}

}  // namespace kv
