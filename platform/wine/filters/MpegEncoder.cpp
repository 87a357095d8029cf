/*
 * Turns the caller's settings into a container, codecs and stream parameters, and hands them to
 * the multiplexer base class. The setters only record the call and, while the filter is stopped,
 * store a value under the filter lock. ChooseMpegOutput derives the whole choice from those values
 * without keeping any state; CheckInput, MuxerFormat, MuxerOptions and PlanStream each run it
 * again, so they agree as long as the settings stay the same. An empty codec name in the choice
 * means unsupported, and PlanStream turns it into an error. The finished stream leaves through
 * WriteOutput to the output pin.
 */
#include "platform/wine/filters/MpegEncoder.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>

#include "platform/wine/filters/MpegRates.h"

namespace {

// Six significant digits at most: 30000/1001 is recorded as "29.97", while the setting keeps the
// full value.
std::string FormatDouble(double value)
{
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

// Null marks an unknown number. ChooseMpegOutput asks only for non-zero formats, 0 being the
// preset's own codec, and turns null into an empty name.
const char *VideoCodecOfFormat(LONG format)
{
    switch (format) {
    case 1:
        return "mpeg1video";
    case 2:
        return "mpeg2video";
    case 3:
        return "mpeg4";
    case 4:
        return "h263";
    case 5:
        return "libx264";
    default:
        return nullptr;
    }
}

// Works like VideoCodecOfFormat. 4 and 5 both give DVD PCM; 7 gives a codec that AudioCodecTakes
// then refuses.
const char *AudioCodecOfFormat(LONG format)
{
    switch (format) {
    case 1:
        return "libmp3lame";
    case 2:
        return "mp2";
    case 3:
        return "ac3";
    case 4:
    case 5:
        return "pcm_dvd";
    case 6:
        return "aac";
    case 7:
        return "amr_nb";
    default:
        return nullptr;
    }
}

// AudioCodecTakes looks for an exact match in these tables, while PlanStream picks the nearest
// entry.
const uint32_t kMpegAudioRates[] = {16000, 22050, 24000, 32000, 44100, 48000};
const uint32_t kAc3Rates[] = {32000, 44100, 48000};
const uint32_t kDvdPcmRates[] = {48000, 96000};

// The sample rates an audio codec of a program stream can carry; none for a codec of any rate.
bool CodecRates(const std::string &codec, const uint32_t **rates, size_t *count)
{
    if (codec == "mp2" || codec == "libmp3lame") {
        *rates = kMpegAudioRates;
        *count = std::size(kMpegAudioRates);
    } else if (codec == "ac3") {
        *rates = kAc3Rates;
        *count = std::size(kAc3Rates);
    } else if (codec == "pcm_dvd") {
        *rates = kDvdPcmRates;
        *count = std::size(kDvdPcmRates);
    } else {
        // No table means no limit on the rate, not an unsupported codec; the outputs are left
        // untouched.
        return false;
    }
    return true;
}

// The sample rates and channel counts each audio codec of a program stream can carry.
bool AudioCodecTakes(const std::string &codec, DWORD rate, WORD channels)
{
    // A program stream carries MPEG audio, AC-3 and LPCM: AMR would be written as MPEG audio.
    if (codec == "amr_nb")
        return false;
    if (channels < 1 || channels > 2)
        return false;
    const uint32_t *rates = nullptr;
    size_t count = 0;
    // The rate must be in the table itself: AC-3 takes 44100 but not 22050, and DVD PCM takes
    // 48000 but not 44100.
    if (CodecRates(codec, &rates, &count))
        return std::find(rates, rates + count, rate) != rates + count;
    // Codecs without a table, such as AAC, pass at any rate; an empty name is an unsupported
    // format and fails.
    return !codec.empty();
}

// MPEG audio below 32 kHz (the half rates) carries at most 160 kbit/s.
LONG AudioBitrateFor(const std::string &codec, LONG bitRate, int sampleRate)
{
    // The presets' 224000 becomes 160000 at 24000 Hz and stays as it is at 32000 Hz and above.
    const LONG kHalfRateLargest = 160000;
    if ((codec == "mp2" || codec == "libmp3lame") && sampleRate < 32000 && bitRate > kHalfRateLargest)
        return kHalfRateLargest;
    return bitRate;
}

}  // namespace

// The preset fills in a complete choice first. VCD and DVD return with it unchanged; for the
// others, non-zero formats and positive bit rates then replace single fields. An unknown preset
// number is treated as MPEG-1.
MpegOutputChoice ChooseMpegOutput(const MpegEncoderSettings &s)
{
    MpegOutputChoice c;
    const bool pal = s.videoStandard == 3;
    switch (s.preset) {
    case 3:  // VCD: the White Book's constant 1150 kbit/s and 224 kbit/s Layer II
        c.muxer = "vcd";
        c.muxerOptions = "packetsize=2324:muxrate=1411200";
        c.videoCodec = "mpeg1video";
        c.videoBitrate = 1150000;
        c.videoOptions = "maxrate=1150000:minrate=1150000:bufsize=327680";
        // Both lengths last about 0.6 s: 15 pictures at 25 a second, or 18 at 30000/1001.
        c.gopSize = pal ? 15 : 18;
        c.width = 352;
        c.height = pal ? 288 : 240;
        c.audioCodec = "mp2";
        c.audioBitrate = 224000;
        c.audioSampleRate = 44100;
        c.audioChannels = 2;
        break;
    case 5:  // DVD: MPEG-2 within the disc's 9.8 Mbit/s, AC-3 sound
        c.muxer = "dvd";
        c.muxerOptions = "packetsize=2048:muxrate=10080000";
        c.videoCodec = "mpeg2video";
        c.videoBitrate = 6000000;
        // The video peak and the 448000 of sound add up to 9448000 bits a second, which stays
        // below the muxrate above.
        c.videoOptions = "maxrate=9000000:bufsize=1835008";
        c.gopSize = pal ? 15 : 18;
        c.width = 720;
        c.height = pal ? 576 : 480;
        c.audioCodec = "ac3";
        c.audioBitrate = 448000;
        // audioChannels stays 0 here, unlike for VCD, so mono sound remains mono.
        c.audioSampleRate = 48000;
        break;
    // No size, frame rate or sample rate is set here or in the default case, so the input's are
    // used and the settings below apply.
    case 2:
        c.muxer = "vob";
        c.videoCodec = "mpeg2video";
        c.videoBitrate = 6000000;
        c.gopSize = pal ? 15 : 18;
        c.audioCodec = "mp2";
        c.audioBitrate = 224000;
        break;
    default:  // 1 MPEG-1; 10 and 14 are written as MPEG-1 as well
        c.muxer = "mpeg";
        c.videoCodec = "mpeg1video";
        c.videoBitrate = 1150000;
        c.gopSize = pal ? 15 : 18;
        c.audioCodec = "mp2";
        c.audioBitrate = 224000;
        break;
    }
    // A width is set only for VCD and DVD and serves as their mark. A new preset that sets one
    // would also get this fixed frame rate and skip the format and bit-rate settings below.
    if (c.width != 0) {
        c.frameRateNum = pal ? 25 : 30000;
        c.frameRateDen = pal ? 1 : 1001;
        return c;  // a disc's streams are fixed
    }
    if (s.videoFormat != 0) {
        const char *codec = VideoCodecOfFormat(s.videoFormat);
        // An unknown number clears the codec instead of falling back to the preset's, so
        // PlanStream fails rather than writing a coding nobody chose.
        c.videoCodec = codec ? codec : "";
    }
    if (s.audioFormat != 0) {
        const char *codec = AudioCodecOfFormat(s.audioFormat);
        c.audioCodec = codec ? codec : "";
    }
    // Zero or less keeps the preset's rate, even when the codec was changed: preset 1 with audio
    // format 3 writes AC-3 at 224000.
    if (s.videoBitrate > 0)
        c.videoBitrate = s.videoBitrate;
    if (s.audioBitrate > 0)
        c.audioBitrate = s.audioBitrate;
    return c;
}

CMpegEncoder::CMpegEncoder(LPUNKNOWN pUnk, HRESULT *phr)
    : CLibavMuxFilter(NAME("MPEG encoder"), pUnk, CLSID_MpegEncoder, phr), m_pOutput(nullptr)
{
    // Made in the body because it takes FirstInput() from the base class, which is complete by
    // then. The nothrow form returns null instead of throwing, and that is reported through phr,
    // which may itself be null.
    m_pOutput = new (std::nothrow)
        CStreamOutputPin(this, &m_csFilter, phr, L"Out", MEDIASUBTYPE_MPEG1System, FirstInput());
    if (!m_pOutput && phr)
        *phr = E_OUTOFMEMORY;
}

CMpegEncoder::~CMpegEncoder()
{
    // The filter owns the pin: CBasePin passes its reference counting on to the filter, so
    // releasing a pin interface never frees it.
    delete m_pOutput;
}

STDMETHODIMP CMpegEncoder::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    // Each interface is a separate base class, so the cast picks the pointer with the matching
    // method table. The settings interface is not answered here; callers get it from GetSettings.
    if (riid == IID_IMpegEncoderModule)
        return GetInterface(static_cast<IMpegEncoderModule *>(this), ppv);
    if (riid == IID_IKvCallRecord)
        return GetInterface(static_cast<IKvCallRecord *>(this), ppv);
    return CLibavMuxFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The settings object is the filter itself, so the reference handed out keeps the whole filter
// alive until the caller releases it.
STDMETHODIMP CMpegEncoder::GetSettings(IMpegEncoderSettings **settings)
{
    if (!settings)
        return E_POINTER;
    *settings = static_cast<IMpegEncoderSettings *>(this);
    (*settings)->AddRef();
    return S_OK;
}

HRESULT CMpegEncoder::CheckInput(bool video, const CMediaType *pmt)
{
    if (video) {
        // This has to pass before the format block is read as a VIDEOINFOHEADER below.
        if (PictureLayoutOf(*pmt) < 0)
            return VFW_E_TYPE_NOT_ACCEPTED;
        const BITMAPINFOHEADER &bih = reinterpret_cast<const VIDEOINFOHEADER *>(pmt->Format())->bmiHeader;
        // 4:2:0 pictures have whole chroma samples only at even sides.
        return (bih.biWidth % 2 == 0 && bih.biHeight % 2 == 0) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    const WAVEFORMATEX *wf = Pcm16Format(*pmt);
    if (!wf)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Setters may run on another thread; the lock keeps the settings whole while the choice is
    // made from them.
    CAutoLock lock(&m_csFilter);
    const MpegOutputChoice choice = ChooseMpegOutput(m_settings);
    // A disc's sound is converted to its standard, whatever comes in.
    if (choice.audioSampleRate && !choice.audioCodec.empty())
        return wf->nChannels >= 1 && wf->nChannels <= 2 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    // With the default settings (MP2), 44100 Hz stereo passes and 96000 Hz fails; with audio
    // format 4 (DVD PCM) it is the other way round.
    return AudioCodecTakes(choice.audioCodec, wf->nSamplesPerSec, wf->nChannels) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

std::string CMpegEncoder::MuxerFormat()
{
    CAutoLock lock(&m_csFilter);
    return ChooseMpegOutput(m_settings).muxer;
}

std::string CMpegEncoder::MuxerOptions()
{
    CAutoLock lock(&m_csFilter);
    // Empty for every preset but VCD and DVD.
    return ChooseMpegOutput(m_settings).muxerOptions;
}

// Describes one input to the encoder: its codec, the data as it comes in and the form it is to be
// encoded in. Both inputs read the same choice; the video branch returns early and the rest is for
// sound.
HRESULT CMpegEncoder::PlanStream(CLibavMuxInputPin *pPin, LibavStreamPlan *plan)
{
    CAutoLock lock(&m_csFilter);
    const MpegOutputChoice choice = ChooseMpegOutput(m_settings);
    const CMediaType &mt = pPin->CurrentMediaType();
    plan->encode = true;
    plan->encoder.maxBFrames = -1;
    if (pPin->IsVideo()) {
        // Reached when the format setting named no known codec. CheckInput does not look at the
        // video codec, so the failure shows only here.
        if (choice.videoCodec.empty())
            return KV_STEP(VFW_E_UNSUPPORTED_VIDEO);
        const VIDEOINFOHEADER *vih = reinterpret_cast<const VIDEOINFOHEADER *>(mt.Format());
        plan->codec = choice.videoCodec;
        plan->options = choice.videoOptions;
        plan->encoder.bitRate = choice.videoBitrate;
        plan->encoder.pictureWidth = vih->bmiHeader.biWidth;
        // A negative biHeight marks a top-down bitmap; the encoder is given the plain size.
        plan->encoder.pictureHeight = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
        // The picture size says what comes in, width and height what is encoded. A 640x480 input
        // on an NTSC VCD gives 640x480 and 352x240; outside the discs the two are equal.
        plan->encoder.width = choice.width ? choice.width : plan->encoder.pictureWidth;
        plan->encoder.height = choice.height ? choice.height : plan->encoder.pictureHeight;
        plan->encoder.pictureLayout = PictureLayoutOf(mt);
        plan->encoder.gopSize = choice.gopSize;
        // A configured rate wins over the input's, and a disc's rate replaces both further down.
        const double fps = m_settings.frameRate > 0 ? m_settings.frameRate : FramesPerSecondOf(vih->AvgTimePerFrame);
        LONG num = 25, den = 1;
        FrameRateFraction(fps, &num, &den);
        if (choice.frameRateNum) {
            num = choice.frameRateNum;
            den = choice.frameRateDen;
        }
        // MPEG-1 and MPEG-2 video carry the eight rates of their table only: another rate
        // becomes the nearest of them, the pictures placed by their times.
        if (choice.videoCodec == "mpeg1video" || choice.videoCodec == "mpeg2video") {
            // Input at 15 pictures a second lies below the table's lowest rate, 24000/1001, and so
            // has to be raised. The disc rates, 25 and 30000/1001, are in the table already. Other
            // codecs keep their fraction and do not get fillFrameGaps.
            const MpegFrameRate rate = NearestMpegFrameRate(double(num) / den);
            num = rate.num;
            den = rate.den;
            plan->fillFrameGaps = true;
        }
        plan->encoder.frameRateNum = num;
        plan->encoder.frameRateDen = den;
        return S_OK;
    }
    if (choice.audioCodec.empty())
        return KV_STEP(VFW_E_UNSUPPORTED_AUDIO);
    // Relies on the pin holding a type that CheckInput accepted, for which Pcm16Format returned a
    // format.
    const WAVEFORMATEX *wf = Pcm16Format(mt);
    plan->codec = choice.audioCodec;
    // These two describe the PCM coming in; codecSampleRate and codecChannels below describe what
    // is encoded.
    plan->encoder.sampleRate = int(wf->nSamplesPerSec);
    plan->encoder.channels = wf->nChannels;
    // The sound is converted to the disc's standard, or to the nearest rate the codec carries.
    int rate = choice.audioSampleRate ? int(choice.audioSampleRate) : int(wf->nSamplesPerSec);
    const uint32_t *rates = nullptr;
    size_t count = 0;
    // CheckInput lets through only rates from the codec's table, so the rate changes here only if
    // the settings changed after that. For example, 22050 Hz accepted for MP2 becomes 32000 once
    // AC-3 is chosen.
    if (!choice.audioSampleRate && CodecRates(choice.audioCodec, &rates, &count))
        rate = int(NearestSampleRate(wf->nSamplesPerSec, rates, count));
    plan->encoder.codecSampleRate = rate;
    // VCD turns mono into stereo; the other presets keep the input's count.
    plan->encoder.codecChannels = choice.audioChannels ? int(choice.audioChannels) : wf->nChannels;
    // The limit goes by the converted rate: 22050 Hz input on a VCD is encoded at 44100 Hz and
    // keeps its 224000.
    plan->encoder.bitRate = AudioBitrateFor(choice.audioCodec, choice.audioBitrate, rate);
    return S_OK;
}

HRESULT CMpegEncoder::WriteOutput(ULONGLONG offset, const BYTE *data, ULONG len)
{
    return m_pOutput->WriteAt(offset, data, len);
}

// The pattern for all the setters: lock, record, refuse unless stopped, store. The number recorded
// is the method's place in the interface, here between Reserved6 and Reserved8. Values are not
// checked; an unknown format shows up later, as an empty codec name.
STDMETHODIMP CMpegEncoder::SetAudioFormat(LONG format)
{
    CAutoLock lock(&m_csFilter);
    // Recorded before the state check, so refused calls appear in the record too.
    m_record.Add(7, std::to_string(format));
    // Keeps the settings from changing under a running graph, whose streams were planned from
    // them.
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    m_settings.audioFormat = format;
    return S_OK;
}

STDMETHODIMP CMpegEncoder::SetVideoFormat(LONG format)
{
    CAutoLock lock(&m_csFilter);
    m_record.Add(9, std::to_string(format));
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    m_settings.videoFormat = format;
    return S_OK;
}

// Leaves the video standard as it was, so an earlier PAL choice still applies to the new preset.
STDMETHODIMP CMpegEncoder::SetPreset(LONG preset)
{
    CAutoLock lock(&m_csFilter);
    m_record.Add(11, std::to_string(preset));
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    m_settings.preset = preset;
    return S_OK;
}

// Stores both values under one lock, so no reader sees a new preset with the old standard. A PAL
// DVD is recorded as "5,3".
STDMETHODIMP CMpegEncoder::SetPresetStandard(LONG preset, LONG videoStandard)
{
    CAutoLock lock(&m_csFilter);
    m_record.Add(13, std::to_string(preset) + "," + std::to_string(videoStandard));
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    m_settings.preset = preset;
    m_settings.videoStandard = videoStandard;
    return S_OK;
}

STDMETHODIMP CMpegEncoder::SetWidth(LONG width)
{
    CAutoLock lock(&m_csFilter);
    m_record.Add(20, std::to_string(width));
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    m_settings.width = width;
    return S_OK;
}

STDMETHODIMP CMpegEncoder::SetHeight(LONG height)
{
    CAutoLock lock(&m_csFilter);
    m_record.Add(23, std::to_string(height));
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    m_settings.height = height;
    return S_OK;
}

// Takes effect only when positive and when the preset is neither VCD nor DVD.
STDMETHODIMP CMpegEncoder::SetVideoBitrate(LONG bitsPerSecond)
{
    CAutoLock lock(&m_csFilter);
    m_record.Add(24, std::to_string(bitsPerSecond));
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    m_settings.videoBitrate = bitsPerSecond;
    return S_OK;
}

STDMETHODIMP CMpegEncoder::SetVideoRateMode(LONG mode)
{
    CAutoLock lock(&m_csFilter);
    m_record.Add(28, std::to_string(mode));
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    m_settings.videoRateMode = mode;
    return S_OK;
}

STDMETHODIMP CMpegEncoder::SetVideoMaxBitrate(LONG bitsPerSecond)
{
    CAutoLock lock(&m_csFilter);
    m_record.Add(30, std::to_string(bitsPerSecond));
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    m_settings.videoMaxBitrate = bitsPerSecond;
    return S_OK;
}

// Subject to the same conditions as the video bit rate, and for MPEG audio also to the half-rate
// limit: 320000 at 24000 Hz is encoded at 160000.
STDMETHODIMP CMpegEncoder::SetAudioBitrate(LONG bitsPerSecond)
{
    CAutoLock lock(&m_csFilter);
    m_record.Add(32, std::to_string(bitsPerSecond));
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    m_settings.audioBitrate = bitsPerSecond;
    return S_OK;
}

STDMETHODIMP CMpegEncoder::SetAudioRateMode(LONG mode)
{
    CAutoLock lock(&m_csFilter);
    m_record.Add(34, std::to_string(mode));
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    m_settings.audioRateMode = mode;
    return S_OK;
}

STDMETHODIMP CMpegEncoder::SetAudioMaxBitrate(LONG bitsPerSecond)
{
    CAutoLock lock(&m_csFilter);
    m_record.Add(36, std::to_string(bitsPerSecond));
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    m_settings.audioMaxBitrate = bitsPerSecond;
    return S_OK;
}

// Zero or less means the rate of the input. VCD and DVD override the value, and MPEG-1 and MPEG-2
// video move it to the nearest rate of their table.
STDMETHODIMP CMpegEncoder::SetFrameRate(double framesPerSecond)
{
    CAutoLock lock(&m_csFilter);
    m_record.Add(48, FormatDouble(framesPerSecond));
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    m_settings.frameRate = framesPerSecond;
    return S_OK;
}
