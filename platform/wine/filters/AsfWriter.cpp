/*
 * Turns a Windows Media profile into the inputs and encoder settings of a libav-based ASF file
 * writer. ConfigureFilterUsingProfile must come first: it reads the profile through ReadAsfProfile
 * into one video and one audio description, and these decide how many pins show. CheckInput then
 * tests offered media types against them, and PlanStream combines them with the connected type
 * into an encoding plan for the base class. The filter lock guards this shared configuration.
 */
#include "platform/wine/filters/AsfWriter.h"

#include <cstdio>

#include "platform/wine/wmvcore/WmMediaType.h"
#include "platform/wine/wmvcore/WmRuntimeIds.h"
#include "platform/wine/wmvcore/WmStreamConfig.h"
#include "base/ComRef.h"

namespace {

// The largest sample rate the WMA encoders take.
const DWORD kLargestAudioRate = 48000;

const char *VideoEncoderOf(DWORD fourCC)
{
    switch (fourCC) {
    case MAKEFOURCC('W', 'M', 'V', '1'):
        return "wmv1";
    case MAKEFOURCC('W', 'M', 'V', '2'):
    case MAKEFOURCC('W', 'M', 'V', '3'):
        return "wmv2";
    default:
        return nullptr;
    }
}

// Null means the tag cannot be written, and ReadStream then refuses the whole profile.
const char *AudioEncoderOf(DWORD tag)
{
    switch (tag) {
    case 0x160:
        return "wmav1";
    case 0x161:
    case 0x162:
        return "wmav2";
    default:
        return nullptr;
    }
}

// Fills the slot that matches the stream's kind. A failure can leave that slot half filled, but
// present is set only at the very end, so it marks a complete description.
HRESULT ReadStream(IWMStreamConfig *config, AsfProfileStream *video, AsfProfileStream *audio)
{
    GUID kind;
    HRESULT hr = config->GetStreamType(&kind);
    CWmType type;
    if (SUCCEEDED(hr))
        hr = ReadWmType(config, &type);
    if (FAILED(hr))
        return hr;
    const bool isVideo = kind == MEDIATYPE_Video;
    AsfProfileStream *stream = isVideo ? video : kind == MEDIATYPE_Audio ? audio : nullptr;
    // Refuses a kind other than video or audio, and also a second stream of a kind already read,
    // which would overwrite the first.
    if (!stream || stream->present)
        return E_INVALIDARG;
    hr = config->GetBitrate(&stream->bitrate);
    if (FAILED(hr))
        return hr;
    const WM_MEDIA_TYPE &h = type.Header();
    if (isVideo) {
        if (h.formattype != FORMAT_VideoInfo || type.FormatSize() < sizeof(VIDEOINFOHEADER))
            return VFW_E_UNSUPPORTED_VIDEO;
        const VIDEOINFOHEADER *vih = reinterpret_cast<const VIDEOINFOHEADER *>(type.Format());
        stream->code = vih->bmiHeader.biCompression;
        stream->width = vih->bmiHeader.biWidth;
        // A negative height marks a top-down bitmap; the encoder needs the plain size, so -480
        // becomes 480.
        stream->height = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
        stream->frameTime = vih->AvgTimePerFrame;
        const char *encoder = VideoEncoderOf(stream->code);
        if (!encoder || stream->width <= 0 || stream->height <= 0)
            return VFW_E_UNSUPPORTED_VIDEO;
        stream->codec = encoder;
        CComRef<IKvWMVideoMediaProps> props;
        // The key-frame spacing is optional: without this interface it stays 0 and the profile is
        // still accepted.
        if (SUCCEEDED(config->QueryInterface(IID_IKvWMVideoMediaProps, (void **)&props)) && props)
            props->GetMaxKeyFrameSpacing(&stream->keyFrameSpacing);
    } else {
        // The shorter WAVEFORMAT is enough because only the tag and the channel count are read,
        // and both lie within it.
        if (h.formattype != FORMAT_WaveFormatEx || type.FormatSize() < sizeof(WAVEFORMAT))
            return VFW_E_UNSUPPORTED_AUDIO;
        const WAVEFORMATEX *wf = reinterpret_cast<const WAVEFORMATEX *>(type.Format());
        stream->code = wf->wFormatTag;
        stream->channels = wf->nChannels;
        const char *encoder = AudioEncoderOf(stream->code);
        if (!encoder || stream->channels < 1 || stream->channels > 2)
            return VFW_E_UNSUPPORTED_AUDIO;
        stream->codec = encoder;
    }
    stream->present = true;
    return S_OK;
}

// Takes the lowest byte first, the order in which a FourCC is stored: 0x33564D57 gives "WMV3".
std::string FourCCText(DWORD code)
{
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += char((code >> (8 * i)) & 0xFF);
    return text;
}

}  // namespace

// Resets all outputs first and sets the count only after each stream has been read. On failure the
// count is 0, though a slot may already hold data, so callers should use the results only on
// success.
HRESULT ReadAsfProfile(IWMProfile *profile, AsfProfileStream *video, AsfProfileStream *audio, int *count)
{
    *video = AsfProfileStream();
    *audio = AsfProfileStream();
    *count = 0;
    DWORD streams = 0;
    HRESULT hr = profile->GetStreamCount(&streams);
    if (FAILED(hr))
        return hr;
    if (streams == 0 || streams > 2)
        return E_INVALIDARG;
    for (DWORD i = 0; i < streams; ++i) {
        CComRef<IWMStreamConfig> config;
        hr = profile->GetStream(i, &config);
        if (SUCCEEDED(hr) && !config)
            hr = E_POINTER;
        if (SUCCEEDED(hr))
            hr = ReadStream(config, video, audio);
        if (FAILED(hr))
            return hr;
    }
    *count = int(streams);
    return S_OK;
}

CAsfWriter::CAsfWriter(LPUNKNOWN pUnk, HRESULT *phr)
    : CLibavFileMuxFilter(NAME("ASF writer"), pUnk, CLSID_WMAsfWriter, phr),
      m_pProfile(nullptr),
      m_streamCount(0),
      m_indexFile(TRUE)
{
}

CAsfWriter::~CAsfWriter() = default;

STDMETHODIMP CAsfWriter::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IConfigAsfWriter)
        return GetInterface(static_cast<IConfigAsfWriter *>(this), ppv);
    if (riid == IID_IKvCallRecord)
        return GetInterface(static_cast<IKvCallRecord *>(this), ppv);
    return CLibavFileMuxFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CAsfWriter::GetPinCount()
{
    CAutoLock lock(&m_csFilter);
    return m_streamCount;
}

// Indexes at or past the profile's stream count give null, even if the base filter has a pin
// there; before configuration that covers every index.
CBasePin *CAsfWriter::GetPin(int n)
{
    CAutoLock lock(&m_csFilter);
    return n >= 0 && n < m_streamCount ? CLibavFileMuxFilter::GetPin(n) : nullptr;
}

// Replaces the configuration only while stopped and with no visible input connected. The profile
// is read into locals, so a refused one leaves the earlier configuration, pins and record as they
// were.
STDMETHODIMP CAsfWriter::ConfigureFilterUsingProfile(IWMProfile *profile)
{
    if (!profile)
        return E_POINTER;
    CAutoLock lock(&m_csFilter);
    if (m_State != State_Stopped)
        return VFW_E_NOT_STOPPED;
    // A connected input has agreed its type under the old profile, which a new one could
    // contradict.
    for (int i = 0; i < m_streamCount; ++i)
        if (CLibavFileMuxFilter::GetPin(i)->IsConnected())
            return VFW_E_ALREADY_CONNECTED;
    AsfProfileStream video, audio;
    int count = 0;
    HRESULT hr = ReadAsfProfile(profile, &video, &audio, &count);
    if (FAILED(hr))
        return hr;
    // Builds the text for the record from what the profile asked for, not from the encoder chosen:
    // "WMV3,0x162" for both streams, "0x162" for sound alone.
    std::string codes = video.present ? FourCCText(video.code) : std::string();
    if (audio.present) {
        char tag[16];
        snprintf(tag, sizeof(tag), "0x%03lX", static_cast<unsigned long>(audio.code));
        codes += (codes.empty() ? "" : ",") + std::string(tag);
    }
    m_record.Add(7, codes);
    m_pProfile = profile;
    m_video = video;
    m_audio = audio;
    m_streamCount = count;
    // The pin count may have changed, so enumerators already handed out must notice that they are
    // out of date.
    IncrementPinVersion();
    return S_OK;
}

// Before configuration the caller gets null and E_FAIL; otherwise it receives a reference of its
// own and must release it.
STDMETHODIMP CAsfWriter::GetCurrentProfile(IWMProfile **profile)
{
    if (!profile)
        return E_POINTER;
    CAutoLock lock(&m_csFilter);
    *profile = m_pProfile;
    if (!m_pProfile)
        return E_FAIL;
    m_pProfile->AddRef();
    return S_OK;
}

STDMETHODIMP CAsfWriter::SetIndexMode(BOOL indexFile)
{
    CAutoLock lock(&m_csFilter);
    m_indexFile = indexFile;
    return S_OK;
}

STDMETHODIMP CAsfWriter::GetIndexMode(BOOL *indexFile)
{
    if (!indexFile)
        return E_POINTER;
    CAutoLock lock(&m_csFilter);
    *indexFile = m_indexFile;
    return S_OK;
}

// An unconfigured filter refuses everything here, since neither stream is present. Picture size is
// not compared with the profile's, because PlanStream passes on both sizes; for sound only the
// 16-bit PCM form and the channel count must match.
HRESULT CAsfWriter::CheckInput(bool video, const CMediaType *pmt)
{
    CAutoLock lock(&m_csFilter);
    const AsfProfileStream &stream = video ? m_video : m_audio;
    if (!stream.present)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (video)
        return PictureLayoutOf(*pmt) >= 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    const WAVEFORMATEX *wf = Pcm16Format(*pmt);
    // Sound above the codec's rates is converted down on its way in, as the platform's writer does.
    if (!wf || wf->nChannels != stream.channels)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

// Relies on the connected type having passed CheckInput: the format blocks are used without
// another test. Profile values come first, and the input's values or fixed defaults fill in where
// the profile gives zero.
HRESULT CAsfWriter::PlanStream(CLibavMuxInputPin *pPin, LibavStreamPlan *plan)
{
    CAutoLock lock(&m_csFilter);
    const CMediaType &mt = pPin->CurrentMediaType();
    plan->encode = true;
    plan->encoder.flags = KV_AV_GLOBAL_HEADER;
    if (pPin->IsVideo()) {
        const VIDEOINFOHEADER *vih = reinterpret_cast<const VIDEOINFOHEADER *>(mt.Format());
        plan->codec = m_video.codec;
        plan->encoder.bitRate = m_video.bitrate > 0 ? int(m_video.bitrate) : 1000000;
        plan->encoder.width = m_video.width;
        plan->encoder.height = m_video.height;
        // The incoming picture's size is kept apart from the encoded size above, as the two may
        // differ.
        plan->encoder.pictureWidth = vih->bmiHeader.biWidth;
        plan->encoder.pictureHeight = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
        plan->encoder.pictureLayout = PictureLayoutOf(mt);
        const REFERENCE_TIME frameTime = m_video.frameTime > 0 ? m_video.frameTime : vih->AvgTimePerFrame;
        LONG num = 25, den = 1;
        FrameRateFraction(FramesPerSecondOf(frameTime), &num, &den);
        plan->encoder.frameRateNum = num;
        plan->encoder.frameRateDen = den;
        // Converts the spacing from time to frames: 80,000,000 units at 400,000 per frame is 200
        // frames. A spacing shorter than one frame would divide to 0 and is raised to 1; with no
        // spacing given, the plan's own value stays.
        if (m_video.keyFrameSpacing > 0 && frameTime > 0)
            plan->encoder.gopSize = int(m_video.keyFrameSpacing / frameTime > 0 ? m_video.keyFrameSpacing / frameTime : 1);
        plan->encoder.maxBFrames = 0;
        return S_OK;
    }
    const WAVEFORMATEX *wf = Pcm16Format(mt);
    plan->codec = m_audio.codec;
    plan->encoder.bitRate = m_audio.bitrate > 0 ? int(m_audio.bitrate) : 128000;
    plan->encoder.sampleRate = int(wf->nSamplesPerSec);
    plan->encoder.channels = wf->nChannels;
    // Set only for faster input: 96000 Hz keeps sampleRate at 96000 and asks the codec for 48000,
    // while 44100 Hz leaves this field alone.
    if (wf->nSamplesPerSec > kLargestAudioRate)
        plan->encoder.codecSampleRate = int(kLargestAudioRate);
    plan->encoder.maxBFrames = -1;
    return S_OK;
}
