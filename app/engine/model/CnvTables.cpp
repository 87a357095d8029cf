/*
 * Holds the tables of file types and codecs and the functions that fill, translate and limit a
 * parameter block with them. ApplyFileTypeDefaults lays a type's row over the general defaults of
 * InitCnvParams. CnvNameToId and CnvIdToName convert between stored texts and ids, falling back to
 * MP4, MPEG-4 or AAC for what they do not know. ClampCnvParams brings a block of any origin into
 * range. The ids double as table positions, so ids and tables have to change together.
 */
#include "app/engine/model/CnvParams.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace {

struct FileTypeRow {
    int32_t id;
    const char* name;       // null: written as the fallback "MP4"
    const char* extension;
    // Codecs and bit rates are copied as they stand, 0 included; only the fields from frameRate on
    // treat 0 as "not stated".
    int32_t videoCodec;
    int32_t videoBitrate;
    int32_t audioCodec;
    int32_t audioBitrate;
    double frameRate;       // 0: keep the general default
    // From here on, 0 leaves the general default in place, which is 0 as well.
    int32_t width;
    int32_t height;
    uint32_t sampleRate;
    uint32_t channels;
    uint32_t bitsPerSample;
};

// FindFileType indexes this table by id, so rows must follow the ids from kCnvFirstFileType to
// kCnvLastFileType without gaps. A new type needs its row at the matching position. The codec
// numbers are positions in the id-to-text tables below: the 3GP row's 5 and 7 are "h263" and
// "amr".
const FileTypeRow kFileTypes[] = {
    {CNV_FILE_AVI, "AVI", "AVI", 4, 512000, 3, 128000, 0, 0, 0, 0, 0, 0},
    {CNV_FILE_MPEG, "MPEG", "MPG", 2, 1150000, 4, 224000, 0, 0, 0, 0, 0, 0},
    {CNV_FILE_VCD, "VCD", "DAT", 2, 1150000, 4, 224000, 0, 0, 0, 0, 0, 0},
    {CNV_FILE_MPEG2, "MPEG-2", "MP2", 3, 6000000, 6, 448000, 0, 0, 0, 0, 0, 0},
    {CNV_FILE_DVD, "DVD", "VOB", 3, 6000000, 6, 448000, 0, 0, 0, 0, 0, 0},
    {CNV_FILE_MP4, "MP4", "MP4", 4, 1200000, 5, 128000, 0, 0, 0, 0, 0, 0},
    {CNV_FILE_3GP, "3GP", "3GP", 5, 120000, 7, 48000, 15.0, 176, 144, 8000, 1, 16},
    {CNV_FILE_3G2, "3G2", "3G2", 4, 120000, 5, 48000, 15.0, 176, 144, 8000, 1, 16},
    {CNV_FILE_WMV, "WMV", "WMV", 8, 5120000, 9, 96000, 0, 0, 0, 0, 0, 0},
    {CNV_FILE_ASF, "ASF", "ASF", 8, 5120000, 9, 96000, 0, 0, 0, 0, 0, 0},
    {CNV_FILE_FLV, "FLV", "FLV", 6, 2000000, 3, 32000, 15.0, 0, 0, 0, 0, 0},
    {CNV_FILE_SWF, "SWF", "SWF", 6, 2000000, 3, 32000, 15.0, 0, 0, 0, 0, 0},
    {CNV_FILE_MKV, "MKV", "MKV", 4, 512000, 3, 128000, 0, 0, 0, 0, 0, 0},
    {CNV_FILE_MOV, nullptr, "MOV", 4, 512000, 5, 96000, 0, 0, 0, 0, 0, 0},
    {CNV_FILE_RM, nullptr, "RM", 4, 512000, 5, 96000, 0, 0, 0, 0, 0, 0},
    {CNV_FILE_WAV, "WAV", "WAV", 4, 512000, 0, 96000, 0, 0, 0, 0, 0, 0},
    {CNV_FILE_WMA, "WMA", "WMA", 4, 512000, 9, 96000, 0, 0, 0, 0, 0, 0},
    {CNV_FILE_MP3, "MP3", "MP3", 4, 512000, 3, 128000, 0, 0, 0, 0, 0, 0},
    {CNV_FILE_M4A, "M4A", "M4A", 4, 1200000, 5, 128000, 0, 0, 0, 0, 0, 0},
};

struct NameId {
    const char* name;
    int32_t id;
};

// Search orders of the text-to-id rule.
const NameId kFileTypeNames[] = {
    {"WMV", 9}, {"ASF", 10}, {"AVI", 1}, {"MPEG", 2}, {"VCD", 3}, {"MPEG-2", 4}, {"DVD", 5}, {"FLV", 11},
    {"SWF", 12}, {"MKV", 13}, {"3GP", 7}, {"3G2", 8}, {"WMA", 17}, {"WAV", 16}, {"MP3", 18}, {"M4A", 19},
};
// "mpeg4" has no entry here, nor "MP4" in the table above: CnvNameToId reaches both through its
// fallback, as it does for unknown text.
const NameId kVideoCodecNames[] = {
    {"wmv7", 7}, {"wmv8", 8}, {"wmv9", 9}, {"h263", 5}, {"h264", 6}, {"mpeg1", 2}, {"mpeg2", 3},
};
// The ids must agree with the positions in kAudioCodecTexts, or a codec saved by name would come
// back as another one.
const NameId kAudioCodecNames[] = {
    {"wma7", 8}, {"wma8", 9}, {"wma9", 10}, {"ac3", 6}, {"aac", 5},
    {"amr", 7},  {"pcm", 1},  {"wav", 2},   {"mp2", 4}, {"mp3", 3},
};

// Id-to-text tables, indexed by id.
const char* const kVideoCodecTexts[] = {nullptr, nullptr, "mpeg1", "mpeg2", "mpeg4", "h263", "h264", "wmv7", "wmv8", "wmv9"};
// The position is the id, so entries may not be reordered or removed. The null at 0 makes
// CnvIdToName answer with its fallback.
const char* const kAudioCodecTexts[] = {nullptr, "pcm", "wav", "mp3", "mp2", "aac", "ac3", "amr", "wma7", "wma8", "wma9"};

// Null for an id outside the table; callers have to test for it.
const FileTypeRow* FindFileType(int32_t id)
{
    if (id < kCnvFirstFileType || id > kCnvLastFileType)
        return nullptr;
    return &kFileTypes[id - kCnvFirstFileType];
}

bool EqualNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    // The cast to unsigned char is required: tolower is undefined for negative values other than
    // EOF, which plain char can produce for non-ASCII text.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

template <typename T>
T Clamp(T value, T low, T high)
{
    // NaN passes through unchanged because both comparisons are false, so a floating-point value
    // has to be tested before it gets here. Requires low to be no greater than high.
    return value < low ? low : (value > high ? high : value);
}

uint8_t Flag(uint8_t value)
{
    return value ? 1 : 0;
}

} // namespace

void InitCnvParams(CnvParams& params)
{
    // Has to come first, since it wipes the whole block. Fields not set below stay 0, which for
    // width, height and frame rate means "as the source".
    std::memset(&params, 0, sizeof params);
    params.fileType = CNV_FILE_MP4;
    params.videoEnabled = 1;
    params.videoBitrate = 512000;
    params.videoCodec = CNV_VCODEC_MPEG4;
    params.audioEnabled = 1;
    params.audioBitrate = 96000;
    params.audioCodec = CNV_ACODEC_AAC;
    params.letterBox = 1;
    // This value marks a conversion without a stated end; ComputeProgressRange sets no stop of its
    // own for it.
    params.duration = kCnvWholeSource;
    params.videoStandard = 1;
}

// Discards whatever the block held before, crop, time shift and picture adjustments included. For
// 3GP the result is 176 x 144 at 15 frames per second with 8000 Hz, one channel and 16 bits.
void ApplyFileTypeDefaults(CnvParams& params, int32_t type)
{
    InitCnvParams(params);
    // Stored even when the type has no row; the block then carries the unknown id with the general
    // defaults until ClampCnvParams replaces it.
    params.fileType = type;
    const FileTypeRow* row = FindFileType(type);
    if (!row)
        return;
    params.videoCodec = row->videoCodec;
    params.videoBitrate = row->videoBitrate;
    params.audioCodec = row->audioCodec;
    params.audioBitrate = row->audioBitrate;
    if (row->frameRate > 0)
        params.frameRate = row->frameRate;
    if (row->width)
        params.width = row->width;
    if (row->height)
        params.height = row->height;
    if (row->sampleRate)
        params.sampleRate = row->sampleRate;
    if (row->channels)
        params.channels = row->channels;
    if (row->bitsPerSample)
        params.bitsPerSample = row->bitsPerSample;
}

int32_t CnvNameToId(int kind, const char* text)
{
    // Null counts as empty text, which matches no name and so yields the fallback.
    std::string trimmed = text ? text : "";
    const char* blanks = " \t\r\n\v\f";
    // Text made up of blanks only is erased completely; otherwise just the leading ones go. With
    // the trailing ones cut below, " H264\t" becomes "H264" and gives id 6.
    trimmed.erase(0, trimmed.find_first_not_of(blanks) == std::string::npos ? trimmed.size()
                                                                           : trimmed.find_first_not_of(blanks));
    const size_t last = trimmed.find_last_not_of(blanks);
    trimmed.erase(last == std::string::npos ? 0 : last + 1);

    // Audio codecs are the starting choice, so a kind that is neither file type nor video codec is
    // looked up among them.
    const NameId* names = kAudioCodecNames;
    size_t count = sizeof kAudioCodecNames / sizeof kAudioCodecNames[0];
    int32_t fallback = CNV_ACODEC_AAC;
    if (kind == CNV_NAME_FILE_TYPE) {
        names = kFileTypeNames;
        count = sizeof kFileTypeNames / sizeof kFileTypeNames[0];
        fallback = CNV_FILE_MP4;
    } else if (kind == CNV_NAME_VIDEO_CODEC) {
        names = kVideoCodecNames;
        count = sizeof kVideoCodecNames / sizeof kVideoCodecNames[0];
        fallback = CNV_VCODEC_MPEG4;
    }
    // Only whole names match, in either case: "wmv" is not "wmv9" and ends in the fallback.
    for (size_t i = 0; i < count; ++i)
        if (EqualNoCase(trimmed, names[i].name))
            return names[i].id;
    return fallback;
}

// Never returns null, so the result can be written directly. The texts are string literals, which
// the caller must not free.
const char* CnvIdToName(int kind, int32_t id)
{
    if (kind == CNV_NAME_FILE_TYPE) {
        const FileTypeRow* row = FindFileType(id);
        // MOV and RM have a row but no name, so they are written as "MP4" and read back as MP4.
        return row && row->name ? row->name : "MP4";
    }
    if (kind == CNV_NAME_VIDEO_CODEC) {
        const int32_t n = sizeof kVideoCodecTexts / sizeof kVideoCodecTexts[0];
        // The range is tested before the table is touched; ids 0 and 1 lie inside it but hold
        // null, so they give "mpeg4" too.
        return id >= 0 && id < n && kVideoCodecTexts[id] ? kVideoCodecTexts[id] : "mpeg4";
    }
    const int32_t n = sizeof kAudioCodecTexts / sizeof kAudioCodecTexts[0];
    return id >= 0 && id < n && kAudioCodecTexts[id] ? kAudioCodecTexts[id] : "aac";
}

// The extension comes without a dot, and is empty for an unknown type.
const char* GetFileTypeExtension(int32_t type)
{
    const FileTypeRow* row = FindFileType(type);
    return row ? row->extension : "";
}

void GetFileTypeExtension(std::string& out, int32_t type)
{
    out = GetFileTypeExtension(type);
}

// Values out of range are corrected silently. Whether the codecs suit the file type is not
// checked, and videoStandard is left alone.
void ClampCnvParams(CnvParams& p)
{
    if (!FindFileType(p.fileType))
        p.fileType = CNV_FILE_MP4;
    // Codec 0 is let through, although it has no text of its own.
    if (p.videoCodec < 0 || p.videoCodec > CNV_VCODEC_WMV9)
        p.videoCodec = CNV_VCODEC_MPEG4;
    if (p.audioCodec < 0 || p.audioCodec > CNV_ACODEC_WMA9)
        p.audioCodec = CNV_ACODEC_AAC;
    p.videoEnabled = Flag(p.videoEnabled);
    p.audioEnabled = Flag(p.audioEnabled);
    p.deinterlace = Flag(p.deinterlace);
    p.keepAspect = Flag(p.keepAspect);
    p.letterBox = Flag(p.letterBox);
    p.cropEnabled = Flag(p.cropEnabled);

    // Infinity and NaN become 0 before Clamp could let NaN through. The minimum is applied
    // separately because 0 has to survive as "keep the source's rate"; only rates between 0 and
    // the minimum are raised.
    p.frameRate = std::isfinite(p.frameRate) ? Clamp(p.frameRate, 0.0, CnvLimits::kMaxFrameRate) : 0.0;
    if (p.frameRate > 0.0 && p.frameRate < CnvLimits::kMinFrameRate)
        p.frameRate = CnvLimits::kMinFrameRate;
    p.width = Clamp(p.width, 0, CnvLimits::kMaxWidth);
    p.height = Clamp(p.height, 0, CnvLimits::kMaxHeight);
    p.videoBitrate = Clamp(p.videoBitrate, 0, CnvLimits::kMaxVideoBitrate);
    p.audioBitrate = Clamp(p.audioBitrate, 0, CnvLimits::kMaxAudioBitrate);
    p.sampleRate = Clamp(p.sampleRate, 0u, CnvLimits::kMaxSampleRate);
    p.channels = Clamp(p.channels, 0u, CnvLimits::kMaxChannels);
    // Rounded down to whole bytes after the limit: 20 becomes 16, and anything below 8 becomes 0.
    p.bitsPerSample = Clamp(p.bitsPerSample, 0u, CnvLimits::kMaxBitsPerSample) / 8 * 8;

    p.timeShift = Clamp(p.timeShift, -CnvLimits::kMaxTimeShift, CnvLimits::kMaxTimeShift);
    // Goes through pointers so that the fields of the block change, not copies of them.
    for (int32_t* adjustment : {&p.brightness, &p.contrast, &p.hue, &p.saturation, &p.gamma})
        *adjustment = Clamp(*adjustment, -CnvLimits::kMaxAdjustment, CnvLimits::kMaxAdjustment);
    for (int32_t* margin : {&p.cropRect.left, &p.cropRect.top, &p.cropRect.right, &p.cropRect.bottom})
        *margin = Clamp(*margin, 0, CnvLimits::kMaxCropMargin);

    p.startTime = Clamp(p.startTime, 0u, kCnvWholeSource);
    // The upper bound is the whole-source mark itself, so a duration beyond it turns into "to the
    // end of the source".
    p.duration = Clamp(p.duration, 0u, kCnvWholeSource);
}
