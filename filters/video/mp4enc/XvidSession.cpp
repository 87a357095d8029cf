/*
 * Opens, feeds and closes one single-pass MPEG-4 encoder on top of xvidcore, and works out the
 * sizes and rates a caller needs for it. Create stores the handle with the picture size, Encode
 * checks the caller's buffer against that stored size, and Destroy clears all three, so Encode
 * works only between a successful Create and the next Destroy. The free functions hold no state
 * and can be called before an encoder exists.
 */
#include "filters/video/mp4enc/XvidSession.h"

#include <xvid.h>

#include <cstring>

namespace kv {

namespace {

// Structures of API version 1.0.0, which the library of every release since accepts.
const int kApiVersion = 0x10000;
const int kProfileAdvancedSimpleL4 = 0xF4;
// The flip flag makes xvidcore take the first row in memory as the bottom of the picture; without
// it the video would come out upside down.
const int kCspBgrBottomUp = XVID_CSP_BGR | XVID_CSP_VFLIP;
const int kVopFlags = XVID_VOP_HALFPEL | XVID_VOP_INTER4V;
// The flags ending in 8 refine the 8x8 blocks that XVID_VOP_INTER4V permits, so they belong
// together with kVopFlags.
const int kMotionFlags =
    XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_ADVANCEDDIAMOND8 | XVID_ME_HALFPELREFINE16 | XVID_ME_HALFPELREFINE8;

const uint64_t kMacroblockBytes = 1536;  // 1440 bytes of escape-coded coefficients plus header room
const uint64_t kStreamHeaderBytes = 4096;  // VOS, VO, VOL, user data and VOP headers, stuffing
const uint64_t kMaxFrameLimit = uint64_t(1) << 30;

}  // namespace

int Mp4FrameRateFromAvgTime(int64_t avgTimePerFrame)
{
    if (avgTimePerFrame <= 0)
        return kMp4DefaultFrameRate;
    // Dividing twice the ticks per second keeps the half needed for rounding: 333667 gives 59,
    // then 60 / 2 = 30. Durations above 20000000 give 0 here, which the next line lifts to 1.
    const int64_t rate = (20000000 / avgTimePerFrame + 1) / 2;  // floor(10^7 / avg + 0.5)
    return rate < 1 ? 1 : int(rate);
}

uint32_t Mp4Bgr24Stride(int width)
{
    if (width <= 0)
        return 0;
    // The product is taken in 64 bits because width * 24 can leave 32 bits. A width of 5 gives 151
    // / 32 = 4 words, so 16 bytes: 15 of pixels and 1 of padding.
    const uint64_t stride = ((uint64_t(width) * 24 + 31) / 32) * 4;
    return stride > 0x7fffffffu ? 0 : uint32_t(stride);
}

uint32_t Mp4MaxFrameBytes(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // A partly covered 16x16 block counts as a whole one: 1920x1080 gives 120 x 68 = 8160 blocks
    // and a limit of 12537856 bytes.
    const uint64_t macroblocks = ((uint64_t(width) + 15) / 16) * ((uint64_t(height) + 15) / 16);
    const uint64_t bytes = macroblocks * kMacroblockBytes + kStreamHeaderBytes;
    return bytes > kMaxFrameLimit ? 0 : uint32_t(bytes);
}

int CXvidSession::Create(int width, int height, int bitrate, int frameRate)
{
    // Runs before the rate is checked, so a failed Create leaves the session closed instead of
    // still holding the earlier encoder.
    Destroy();
    if (frameRate < 1)
        return XVID_ERR_FAIL;

    // xvidcore has to be initialised globally before the first encoder is created, since this
    // selects the routines for the processor.
    xvid_gbl_init_t init;
    memset(&init, 0, sizeof(init));
    init.version = kApiVersion;
    init.cpu_flags = 0;  // the library detects the processor
    init.debug = 0;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);

    xvid_plugin_single_t single;
    memset(&single, 0, sizeof(single));
    single.version = kApiVersion;
    single.bitrate = bitrate;
    single.reaction_delay_factor = 16;
    single.averaging_period = 100;
    single.buffer = 16;

    xvid_enc_plugin_t plugin;
    plugin.func = xvid_plugin_single;
    plugin.param = &single;

    xvid_enc_create_t create;
    memset(&create, 0, sizeof(create));
    create.version = kApiVersion;
    create.profile = kProfileAdvancedSimpleL4;
    create.width = width;
    create.height = height;
    create.num_zones = 0;
    create.zones = nullptr;
    create.num_plugins = 1;
    create.plugins = &plugin;
    create.num_threads = 0;
    create.max_bframes = 0;
    create.global = 0;
    // One frame lasts fincr / fbase seconds, so a whole frame rate goes into fbase with an
    // increment of 1.
    create.fincr = 1;
    create.fbase = frameRate;
    create.max_key_interval = 30;
    create.frame_drop_ratio = 0;
    create.bquant_ratio = 150;
    create.bquant_offset = 100;
    for (int i = 0; i < 3; ++i) {
        create.min_quant[i] = 1;
        create.max_quant[i] = 31;
    }

    const int result = xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr);
    if (result < 0 || !create.handle)
        return result < 0 ? result : XVID_ERR_FAIL;
    // The members are set only after success, so a non-null handle implies that the stored size is
    // the encoder's own.
    m_handle = create.handle;
    m_width = width;
    m_height = height;
    return result;
}

int CXvidSession::Encode(const uint8_t *picture, int stride, uint8_t *out, uint32_t outCapacity,
                         Mp4EncodedFrame *frame)
{
    // xvidcore dereferences a null instance, and it writes as much as the picture takes
    // whatever length it is told: refuse both before the call.
    if (!m_handle || !picture || !out || outCapacity < Mp4MaxFrameBytes(m_width, m_height))
        return XVID_ERR_FAIL;

    xvid_enc_frame_t enc;
    memset(&enc, 0, sizeof(enc));
    enc.version = kApiVersion;
    enc.vol_flags = 0;
    enc.quant_intra_matrix = nullptr;
    enc.quant_inter_matrix = nullptr;
    enc.input.csp = kCspBgrBottomUp;
    enc.input.plane[0] = const_cast<uint8_t *>(picture);
    enc.input.stride[0] = stride;
    enc.bitstream = out;
    // The length field is a signed int, so a larger capacity is capped instead of turning
    // negative.
    enc.length = outCapacity > 0x7fffffffu ? 0x7fffffff : int(outCapacity);
    enc.vop_flags = kVopFlags;
    enc.motion = kMotionFlags;
    enc.type = XVID_TYPE_AUTO;
    enc.quant = 0;  // the rate control decides

    xvid_enc_stats_t stats;
    memset(&stats, 0, sizeof(stats));
    stats.version = kApiVersion;

    const int result = xvid_encore(m_handle, XVID_ENC_ENCODE, &enc, &stats);
    if (result < 0)
        return result;
    if (uint32_t(result) > outCapacity)
        return XVID_ERR_FAIL;
    // The caller may pass null when it needs only the byte count; on every failure path *frame
    // keeps its old contents.
    if (frame) {
        frame->length = result;
        frame->keyFrame = (enc.out_flags & XVID_KEYFRAME) != 0;
    }
    return result;
}

// Clearing the handle makes a repeated call harmless, which matters because Create and the
// destructor both call this whether or not an encoder is open.
void CXvidSession::Destroy()
{
    if (!m_handle)
        return;
    xvid_encore(m_handle, XVID_ENC_DESTROY, nullptr, nullptr);
    m_handle = nullptr;
    m_width = m_height = 0;
}

}  // namespace kv
