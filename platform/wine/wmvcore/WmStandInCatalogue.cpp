/*
 * Builds the catalogue from small constant tables. VideoFormat and AudioFormat turn a code into a
 * full media type with its format block, and StandInCatalogue files them by codec. Table order is
 * visible to callers, because positions become the codec and format indices of the profile
 * manager.
 */
#include "platform/wine/wmvcore/WmStandInCatalogue.h"

#include <dshow.h>

namespace {

struct AudioFormatRow {
    DWORD sampleRate;
    WORD channels;
    DWORD kbitPerSecond;
};

// Constant-bit-rate formats, the usual ones of WMA encoders, best first within a rate.
const AudioFormatRow kAudioFormats[] = {
    {44100, 2, 320}, {44100, 2, 256}, {44100, 2, 192}, {44100, 2, 160}, {44100, 2, 128}, {44100, 2, 96},
    {44100, 2, 80},  {44100, 2, 64},  {44100, 2, 48},  {44100, 1, 48},  {44100, 1, 32},  {48000, 2, 192},
    {48000, 2, 160}, {48000, 2, 128}, {32000, 2, 48},  {32000, 2, 40},  {32000, 2, 32},  {22050, 2, 32},
    {22050, 2, 24},  {22050, 2, 20},  {22050, 1, 20},  {22050, 1, 16},  {16000, 2, 20},  {16000, 2, 16},
    {16000, 1, 16},  {16000, 1, 12},  {16000, 1, 10},  {11025, 1, 10},  {11025, 1, 8},   {8000, 1, 6},
    {8000, 1, 5},
};

const DWORD kVideoFourCCs[] = {MAKEFOURCC('W', 'M', 'V', '1'), MAKEFOURCC('W', 'M', 'V', '2'),
                               MAKEFOURCC('W', 'M', 'V', '3')};
const WORD kAudioTags[] = {0x161, 0x162};

// The subtype GUID of a FourCC or WAVE tag: the value in the first field of the base GUID.
GUID SubtypeOf(DWORD code)
{
    // The PCM subtype serves as the template because it already has the base GUID's remaining
    // fields: tag 0x161 gives 00000161-0000-0010-8000-00AA00389B71.
    GUID subtype = MEDIASUBTYPE_PCM;
    subtype.Data1 = code;
    return subtype;
}

CWmType VideoFormat(DWORD fourCC)
{
    VIDEOINFOHEADER vih = {};
    vih.rcSource = vih.rcTarget = RECT{0, 0, 320, 240};
    vih.dwBitRate = 500000;
    // In 100-ns units, so about 30 frames a second.
    vih.AvgTimePerFrame = 333333;
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = 320;
    vih.bmiHeader.biHeight = 240;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = 24;
    vih.bmiHeader.biCompression = fourCC;
    return CWmType(MEDIATYPE_Video, SubtypeOf(fourCC), FORMAT_VideoInfo, &vih, sizeof(vih));
}

CWmType AudioFormat(WORD tag, const AudioFormatRow &row)
{
    WAVEFORMATEX wf = {};
    wf.wFormatTag = tag;
    wf.nChannels = row.channels;
    wf.nSamplesPerSec = row.sampleRate;
    // Kilobits are thousands of bits: 192 gives 24000 bytes a second. At 44100 Hz the block below
    // is then 24000 * 2048 / 44100, cut down to 1114 bytes.
    wf.nAvgBytesPerSec = row.kbitPerSecond * 1000 / 8;
    // A 2048-sample frame's bytes at that rate.
    wf.nBlockAlign = WORD(wf.nAvgBytesPerSec * 2048ull / row.sampleRate);
    wf.wBitsPerSample = 16;
    return CWmType(MEDIATYPE_Audio, SubtypeOf(tag), FORMAT_WaveFormatEx, &wf, sizeof(wf));
}

}  // namespace

WmCodecCatalogue StandInCatalogue()
{
    WmCodecCatalogue catalogue;
    for (DWORD fourCC : kVideoFourCCs)
        catalogue.video.push_back({VideoFormat(fourCC)});
    // Both tags get the same rows, so a format index means the same rate, channels and bitrate
    // under either: index 2 is 44100 Hz stereo at 192 kbit/s.
    for (WORD tag : kAudioTags) {
        std::vector<CWmType> formats;
        for (const AudioFormatRow &row : kAudioFormats)
            formats.push_back(AudioFormat(tag, row));
        catalogue.audio.push_back(formats);
    }
    return catalogue;
}
