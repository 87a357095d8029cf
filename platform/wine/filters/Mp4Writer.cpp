/*
 * Plans RGB pictures and 16-bit PCM as encoded streams of an MP4-family file, with the container
 * chosen by the file name's extension. The setters store coding and bit rate while the filter is
 * stopped; CheckInput judges a type by the coding set at that moment, and PlanStream reads the
 * values again to fill in the encoder's parameters. All of them take m_csFilter, so a setting
 * cannot change halfway through a check or a plan.
 */
#include "platform/wine/filters/Mp4Writer.h"

#include <algorithm>
#include <cwctype>
#include <new>

namespace {

const LONG kAmrRate = 8000;

bool IsH263Size(LONG width, LONG height)
{
    static const LONG sizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
    for (const auto &s : sizes)
        if (s[0] == width && s[1] == height)
            return true;
    return false;
}

}  // namespace

std::string Mp4ContainerOf(const std::wstring &fileName)
{
    const size_t dot = fileName.find_last_of(L'.');
    const size_t slash = fileName.find_last_of(L"\\/");
    // A dot ahead of the last slash belongs to a folder: "clips.3gp\film" has no extension and
    // ends up as "mp4".
    std::wstring ext = dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)
                           ? std::wstring()
                           : fileName.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    if (ext == L"3gp")
        return "3gp";
    if (ext == L"3g2")
        return "3g2";
    // The libav multiplexer for M4A files goes by this name.
    if (ext == L"m4a")
        return "ipod";
    return "mp4";
}

// The defaults mean MPEG-4 video and AAC sound; a bit rate of 0 lets PlanStream use its own,
// 1200000 and 128000 bit/s.
CMp4Writer::CMp4Writer(LPUNKNOWN pUnk, HRESULT *phr)
    : CLibavFileMuxFilter(NAME("MP4 writer"), pUnk, CLSID_Mp4Muxer, phr),
      m_videoCoding(2),
      m_videoBitrate(0),
      m_audioCoding(1),
      m_audioBitrate(0)
{
}

STDMETHODIMP CMp4Writer::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMp4MuxerConfig)
        return GetInterface(static_cast<IMp4MuxerConfig *>(this), ppv);
    if (riid == IID_IKvCallRecord)
        return GetInterface(static_cast<IKvCallRecord *>(this), ppv);
    return CLibavFileMuxFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMp4Writer::CheckInput(bool video, const CMediaType *pmt)
{
    CAutoLock lock(&m_csFilter);
    if (video) {
        // This has to come first: only a type with a known RGB layout has its format block read as
        // a VIDEOINFOHEADER below.
        if (PictureLayoutOf(*pmt) < 0)
            return VFW_E_TYPE_NOT_ACCEPTED;
        const BITMAPINFOHEADER &bih = reinterpret_cast<const VIDEOINFOHEADER *>(pmt->Format())->bmiHeader;
        const LONG height = bih.biHeight < 0 ? -bih.biHeight : bih.biHeight;
        // Holds for every coding: 321x240 is refused even where the H.263 size list does not
        // apply.
        if (bih.biWidth % 2 || height % 2)
            return VFW_E_TYPE_NOT_ACCEPTED;
        // H.263 has five picture sizes only.
        if (m_videoCoding == 0 && !IsH263Size(bih.biWidth, height))
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }
    const WAVEFORMATEX *wf = Pcm16Format(*pmt);
    if (!wf)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // AMR narrowband is defined for 8000 Hz mono only. With any other audio coding, the rate and
    // channel count are not limited here.
    if (m_audioCoding == 0 && (wf->nSamplesPerSec != kAmrRate || wf->nChannels != 1))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

// The call is recorded before the state is tested, so the record also shows calls refused while
// running. Values are stored without a range check; PlanStream gives every number a meaning.
#define KV_MP4_SETTER(method, slot, member)             \
    STDMETHODIMP CMp4Writer::method(LONG value)        \
    {                                                  \
        CAutoLock lock(&m_csFilter);                   \
        m_record.Add(slot, std::to_string(value));     \
        if (m_State != State_Stopped)                  \
            return VFW_E_NOT_STOPPED;                  \
        member = value;                                \
        return S_OK;                                   \
    }

KV_MP4_SETTER(SetVideoCoding, 4, m_videoCoding)
KV_MP4_SETTER(SetVideoBitrate, 6, m_videoBitrate)
KV_MP4_SETTER(SetAudioCoding, 8, m_audioCoding)
KV_MP4_SETTER(SetAudioBitrate, 10, m_audioBitrate)

std::string CMp4Writer::MuxerFormat()
{
    return Mp4ContainerOf(FileName());
}

HRESULT CMp4Writer::PlanStream(CLibavMuxInputPin *pPin, LibavStreamPlan *plan)
{
    CAutoLock lock(&m_csFilter);
    const CMediaType &mt = pPin->CurrentMediaType();
    plan->encode = true;
    // MP4 keeps the codec's parameter sets in the file's header, so the encoder has to supply them
    // apart from the packets.
    plan->encoder.flags = KV_AV_GLOBAL_HEADER;
    plan->encoder.maxBFrames = -1;
    if (pPin->IsVideo()) {
        const VIDEOINFOHEADER *vih = reinterpret_cast<const VIDEOINFOHEADER *>(mt.Format());
        // 0 is H.263 and 1 is H.264; every other value, the default 2 included, gives MPEG-4.
        plan->codec = m_videoCoding == 0 ? "h263" : m_videoCoding == 1 ? "libx264" : "mpeg4";
        plan->encoder.bitRate = m_videoBitrate > 0 ? m_videoBitrate : 1200000;
        plan->encoder.width = vih->bmiHeader.biWidth;
        plan->encoder.height = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
        plan->encoder.pictureLayout = PictureLayoutOf(mt);
        LONG num = 25, den = 1;
        // An encoder needs a rate even if the type states none, so the fallback of 25 is welcome
        // here: a frame time of 400000 and a missing one both give 25 pictures per second.
        FrameRateFraction(FramesPerSecondOf(vih->AvgTimePerFrame), &num, &den);
        plan->encoder.frameRateNum = num;
        plan->encoder.frameRateDen = den;
        return S_OK;
    }
    // Not tested for null, because CheckInput takes only sound for which Pcm16Format finds a
    // format.
    const WAVEFORMATEX *wf = Pcm16Format(mt);
    plan->codec = m_audioCoding == 0 ? "amr_nb" : "aac";
    plan->encoder.bitRate = m_audioBitrate > 0 ? m_audioBitrate : 128000;
    plan->encoder.sampleRate = int(wf->nSamplesPerSec);
    plan->encoder.channels = wf->nChannels;
    return S_OK;
}
