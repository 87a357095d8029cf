// The conversion parameter block, the source description, and the output-type and codec
// tables with their text rules. Portable: no Windows headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Output file type ids (CnvParams::fileType).
enum CnvFileType : int32_t {
    CNV_FILE_AVI = 1,
    CNV_FILE_MPEG = 2,
    CNV_FILE_VCD = 3,
    CNV_FILE_MPEG2 = 4,
    CNV_FILE_DVD = 5,
    CNV_FILE_MP4 = 6,
    CNV_FILE_3GP = 7,
    CNV_FILE_3G2 = 8,
    CNV_FILE_WMV = 9,
    CNV_FILE_ASF = 10,
    CNV_FILE_FLV = 11,
    CNV_FILE_SWF = 12,
    CNV_FILE_MKV = 13,
    CNV_FILE_MOV = 14,
    CNV_FILE_RM = 15,
    CNV_FILE_WAV = 16,
    CNV_FILE_WMA = 17,
    CNV_FILE_MP3 = 18,
    CNV_FILE_M4A = 19,
};
constexpr int32_t kCnvFirstFileType = CNV_FILE_AVI;
constexpr int32_t kCnvLastFileType = CNV_FILE_M4A;

// Video codec ids (CnvParams::videoCodec); 0 and 1 have no text.
enum CnvVideoCodec : int32_t {
    CNV_VCODEC_MPEG1 = 2,
    CNV_VCODEC_MPEG2 = 3,
    CNV_VCODEC_MPEG4 = 4,
    CNV_VCODEC_H263 = 5,
    CNV_VCODEC_H264 = 6,
    CNV_VCODEC_WMV7 = 7,
    CNV_VCODEC_WMV8 = 8,
    CNV_VCODEC_WMV9 = 9,
};

// Audio codec ids (CnvParams::audioCodec); 0 (the WAV default) has no text.
enum CnvAudioCodec : int32_t {
    CNV_ACODEC_NONE = 0,
    CNV_ACODEC_PCM = 1,
    CNV_ACODEC_WAV = 2,
    CNV_ACODEC_MP3 = 3,
    CNV_ACODEC_MP2 = 4,
    CNV_ACODEC_AAC = 5,
    CNV_ACODEC_AC3 = 6,
    CNV_ACODEC_AMR = 7,
    CNV_ACODEC_WMA7 = 8,
    CNV_ACODEC_WMA8 = 9,
    CNV_ACODEC_WMA9 = 10,
};

// The kinds of CnvNameToId and CnvIdToName.
enum CnvNameKind : int {
    CNV_NAME_FILE_TYPE = 0,
    CNV_NAME_VIDEO_CODEC = 1,
    CNV_NAME_AUDIO_CODEC = 2,
};

// Crop margins in pixels, each measured inward from its own edge (laid out as a RECT).
struct CnvCropRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// The conversion parameter block: a plain value copied whole from profile to task to manager.
struct CnvParams {
    int32_t fileType;
    uint8_t videoEnabled;
    double frameRate;        // 0 = as the source
    int32_t width;           // 0 = as the source
    int32_t height;          // 0 = as the source
    int32_t videoBitrate;    // bit/s
    int32_t videoCodec;
    uint8_t audioEnabled;
    uint32_t sampleRate;     // 0 = as the source
    uint32_t channels;       // 0 = as the source
    uint32_t bitsPerSample;  // 0 = as the source
    int32_t audioBitrate;    // bit/s
    int32_t audioCodec;
    int32_t timeShift;       // ms; > 0 delays the audio range, < 0 the video range
    int32_t brightness;      // -255..255 each
    int32_t contrast;
    int32_t hue;
    int32_t saturation;
    int32_t gamma;
    uint8_t deinterlace;
    uint8_t keepAspect;
    uint8_t letterBox;
    CnvCropRect cropRect;
    uint8_t cropEnabled;
    uint32_t startTime;      // s
    uint32_t duration;       // s; kCnvWholeSource = everything
    int32_t videoStandard;
};

static_assert(sizeof(CnvParams) == 120, "CnvParams crosses layers with a fixed size");
static_assert(offsetof(CnvParams, frameRate) == 8, "CnvParams layout");
static_assert(offsetof(CnvParams, audioEnabled) == 32, "CnvParams layout");
static_assert(offsetof(CnvParams, deinterlace) == 80, "CnvParams layout");
static_assert(offsetof(CnvParams, cropRect) == 84, "CnvParams layout");
static_assert(offsetof(CnvParams, cropEnabled) == 100, "CnvParams layout");
static_assert(offsetof(CnvParams, startTime) == 104, "CnvParams layout");
static_assert(offsetof(CnvParams, videoStandard) == 112, "CnvParams layout");

// Duration meaning "the whole source" (shown as "FULL").
constexpr uint32_t kCnvWholeSource = 360000;

// The source description of a task, in 100-ns units where times are concerned.
struct CnvMediaInfo {
    uint8_t hasVideo;
    double frameRate;
    int32_t width;
    int32_t height;          // always positive
    uint8_t hasAudio;
    uint32_t sampleRate;
    uint32_t channels;
    uint32_t bitsPerSample;
    int64_t duration;
    int64_t videoStart;
    int64_t audioStart;
};

static_assert(sizeof(CnvMediaInfo) == 64, "CnvMediaInfo crosses layers with a fixed size");
static_assert(offsetof(CnvMediaInfo, duration) == 40, "CnvMediaInfo layout");

// Clears the block and sets the general defaults (MP4, mpeg4 512000, aac 96000, letter box
// on, whole source, video standard 1; everything "as the source" 0).
void InitCnvParams(CnvParams& params);

// InitCnvParams, then fileType = type and the type's row of codecs, bit rates and further
// defaults. An id outside 1..19 keeps the general defaults with fileType set to it.
void ApplyFileTypeDefaults(CnvParams& params, int32_t type);

// Text to id for a kind (0 file type, 1 video codec, anything else audio codec): trimmed,
// compared without case, exact; no match gives 6, 4 or 5.
int32_t CnvNameToId(int kind, const char* text);

// Id to its text; an id without a text gives "MP4", "mpeg4" or "aac".
const char* CnvIdToName(int kind, int32_t id);

// The file extension of a type without the dot ("AVI", "DAT", ...); "" outside 1..19.
const char* GetFileTypeExtension(int32_t type);
void GetFileTypeExtension(std::string& out, int32_t type);

// The ranges that values read from outside (profile files) are held to. Sizes and rates
// beyond them would only ever reach the graph as garbage, so they are cut here.
struct CnvLimits {
    static constexpr int32_t kMaxWidth = 4096;
    static constexpr int32_t kMaxHeight = 4096;
    static constexpr double kMaxFrameRate = 240.0;
    // The slowest positive rate: its frame time, 100 s in 100-ns units, fits the resizer's
    // 32-bit frame duration (rates below about 0.0024 would not).
    static constexpr double kMinFrameRate = 0.01;
    static constexpr int32_t kMaxVideoBitrate = 200000000;
    static constexpr int32_t kMaxAudioBitrate = 10000000;
    static constexpr uint32_t kMaxSampleRate = 192000;
    static constexpr uint32_t kMaxChannels = 8;
    static constexpr uint32_t kMaxBitsPerSample = 32;
    static constexpr int32_t kMaxAdjustment = 255;
    static constexpr int32_t kMaxTimeShift = 3600000;
    static constexpr int32_t kMaxCropMargin = 4096;
};

// Holds every field of the block to its range: sizes 0..4096, frame rate 0..240 (not a
// number gives 0), bit rates 0..max, sample rate 0..192000, channels 0..8, bits per sample
// 0, 8, 16, 24 or 32 (others round down to a multiple of 8), adjustments -255..255, flags
// 0/1, crop margins 0..4096, time shift within an hour either way, file type and codecs to
// their id ranges (else 6, 4, 5), start and duration at most the whole-source value.
void ClampCnvParams(CnvParams& params);
