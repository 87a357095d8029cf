/*
 * Picks codec formats out of the Windows Media runtime's own list and turns them into the streams
 * of a new profile. CreateCustomProfile gets a manager from the factory, makes an empty profile
 * and passes both to AddVideoStream and AddAudioStream. Each of these searches the list, lets
 * SetStreamConfig number and fill in the chosen configuration, and ends in AddAndRenameStream.
 * NearestAudioByteRate walks the same audio list but makes no profile. Calls share only the
 * factory, so nothing found by one search is reused by the next.
 */
#include "app/engine/wmv/WmvHelper.h"

#include <nserror.h>

#include <cstdio>
#include <memory>
#include <new>

#include "base/ComRef.h"
#include "app/engine/wmv/WindowsMediaIds.h"

namespace {

constexpr DWORD kBufferWindowMs = 3000;
// Key frame spacing is given to the runtime in 100-ns units, 10000000 to the second.
constexpr LONGLONG kUnitsPerSecond = 10000000;
// AddAudioStream starts at this tolerance and adds it again on each pass, up to and including
// 5000: ten passes at most.
constexpr DWORD kToleranceStep = 500;    // bytes/s
constexpr DWORD kLargestTolerance = 5000;
// ASF stream numbers run from 1 to 127, so AddAndRenameStream refuses 128 and above.
constexpr WORD kFirstReservedStream = 128;

// A codec format's media type, read the runtime's way: its size first, then the type with
// its format block behind it in one buffer.
struct CodecFormat {
    CComRef<IWMStreamConfig> config;
    // The media type's pbFormat points into this same block. Moving a CodecFormat moves only the
    // pointer to the block, so pbFormat stays valid.
    std::unique_ptr<BYTE[]> buffer;
    WM_MEDIA_TYPE* type() const { return reinterpret_cast<WM_MEDIA_TYPE*>(buffer.get()); }
};

// Props and propsId must name the same interface, because the queried pointer is written through a
// void**. On failure out may be partly filled, so callers use it only after success.
template <typename Props>
HRESULT ReadCodecFormat(IWMCodecInfo* info, REFGUID major, DWORD codec, DWORD format, REFIID propsId,
                        CodecFormat* out)
{
    HRESULT hr = info->GetCodecFormat(major, codec, format, &out->config);
    if (FAILED(hr))
        return hr;
    if (!out->config)
        return E_POINTER;
    CComRef<Props> props;
    hr = out->config->QueryInterface(propsId, (void**)&props);
    if (FAILED(hr))
        return hr;
    DWORD size = 0;
    // With a null target the runtime reports only the bytes needed, which cover the structure and
    // the format block after it.
    hr = props->GetMediaType(NULL, &size);
    if (FAILED(hr))
        return hr;
    // type() reads the buffer as a WM_MEDIA_TYPE, so a smaller size must not get through.
    if (size < sizeof(WM_MEDIA_TYPE))
        return E_UNEXPECTED;
    out->buffer.reset(new (std::nothrow) BYTE[size]);
    if (!out->buffer)
        return E_OUTOFMEMORY;
    return props->GetMediaType(out->type(), &size);
}

// The result points into mt's format block and lives only as long as the CodecFormat that owns it.
// Null means another kind of format or a block too short to read.
const VIDEOINFOHEADER* VideoInfoOf(const WM_MEDIA_TYPE* mt)
{
    if (mt->formattype != FORMAT_VideoInfo || !mt->pbFormat || mt->cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
}

// The size is checked against the shorter WAVEFORMAT, so wBitsPerSample and cbSize may lie past
// the end of the block. Callers may read the tag, channels and rates, but not those two.
const WAVEFORMATEX* WaveFormatOf(const WM_MEDIA_TYPE* mt)
{
    if (mt->formattype != FORMAT_WaveFormatEx || !mt->pbFormat || mt->cbFormat < sizeof(WAVEFORMAT))
        return nullptr;
    return reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
}

// The larger operand comes first because a plain unsigned difference would wrap: 8000 against 8010
// gives 10, not a value near 4294967296.
DWORD Distance(DWORD a, DWORD b)
{
    return a > b ? a - b : b - a;
}

// A factory that reports success but gives no manager is turned into E_POINTER, so callers need to
// test only the HRESULT.
HRESULT MakeManager(const WmProfileManagerFactory& factory, CComRef<IWMProfileManager>& manager)
{
    HRESULT hr = factory(&manager);
    return SUCCEEDED(hr) && !manager ? E_POINTER : hr;
}

}  // namespace

CWmvHelper::CWmvHelper(WmProfileManagerFactory factory)
    : m_factory(factory ? std::move(factory) : WmProfileManagerFactory(CreateSystemWmProfileManager))
{
}

HRESULT CWmvHelper::CreateCustomProfile(IWMProfile** ppProfile, const VIDEOINFOHEADER* pvih, DWORD fourCC,
                                        const WAVEFORMATEX* pwf, WORD formatTag)
{
    if (!ppProfile)
        return E_POINTER;
    *ppProfile = nullptr;
    CComRef<IWMProfileManager> manager;
    HRESULT hr = MakeManager(m_factory, manager);
    if (FAILED(hr))
        return hr;
    // This reference releases the unfinished profile on each early return below.
    CComRef<IWMProfile> profile;
    hr = manager->CreateEmptyProfile(WMT_VER_8_0, &profile);
    if (SUCCEEDED(hr) && !profile)
        hr = E_POINTER;
    if (FAILED(hr))
        return hr;

    // Both adders fill these, the audio one overwriting the video one's values; they are not
    // passed on to the caller.
    WORD streamNumber = 0;
    std::wstring connectionName;
    if (pvih) {
        // Quality 50 is the middle of the scale, and key frames lie at most 1 second apart.
        hr = AddVideoStream(manager, profile, pvih, fourCC, &streamNumber, 50, 1, &connectionName);
        if (FAILED(hr))
            return hr;
    }
    if (pwf) {
        // AddAudioStream takes bits per second and divides by 8 again: 8000 bytes/s goes in as
        // 64000 and is compared as 8000.
        hr = AddAudioStream(manager, profile, pwf->nSamplesPerSec, pwf->nChannels, pwf->wBitsPerSample,
                            pwf->nAvgBytesPerSec * 8, formatTag, &streamNumber, &connectionName);
        if (FAILED(hr))
            return hr;
    }
    // Only a whole profile leaves: one the writer cannot be given is released here.
    *ppProfile = profile.Detach();
    return S_OK;
}

HRESULT CWmvHelper::AddVideoStream(IWMProfileManager* pManager, IWMProfile* pProfile, const VIDEOINFOHEADER* pvih,
                                   DWORD fourCC, WORD* pwStreamNum, DWORD quality, DWORD keyFrameSeconds,
                                   std::wstring* connectionName)
{
    if (!pManager || !pProfile || !pvih || !pwStreamNum || !connectionName)
        return E_INVALIDARG;
    CComRef<IWMCodecInfo> info;
    HRESULT hr = pManager->QueryInterface(__uuidof(IWMCodecInfo), (void**)&info);
    if (FAILED(hr))
        return hr;
    DWORD codecs = 0;
    hr = info->GetCodecInfoCount(MEDIATYPE_Video, &codecs);
    if (FAILED(hr))
        return hr;

    CodecFormat chosen;
    bool found = false;
    // The index is tested before it is decremented, so 3 codecs are visited as 2, 1, 0 and a count
    // of 0 skips the loop.
    for (DWORD codec = codecs; codec-- > 0 && !found;) {
        DWORD formats = 0;
        hr = info->GetCodecFormatCount(MEDIATYPE_Video, codec, &formats);
        if (FAILED(hr))
            return hr;
        for (DWORD format = 0; format < formats && !found; ++format) {
            CodecFormat candidate;
            hr = ReadCodecFormat<IWMVideoMediaProps>(info, MEDIATYPE_Video, codec, format, IID_IWMVideoMediaProps,
                                                     &candidate);
            // A format that cannot be read ends the whole search with its error, while one that
            // merely does not fit is passed over.
            if (FAILED(hr))
                return hr;
            const VIDEOINFOHEADER* offered = VideoInfoOf(candidate.type());
            // For a 24-bit request an offered 16-bit format is passed over, while 24 or 32 bits
            // will do.
            if (!offered || offered->bmiHeader.biCompression != fourCC ||
                offered->bmiHeader.biBitCount < pvih->bmiHeader.biBitCount)
                continue;
            chosen = std::move(candidate);
            found = true;
        }
    }
    if (!found)
        return NS_E_VIDEO_CODEC_NOT_INSTALLED;

    // The codec keeps its compression, bit count, image size and planes; the picture is ours.
    VIDEOINFOHEADER* vih = reinterpret_cast<VIDEOINFOHEADER*>(chosen.type()->pbFormat);
    // These writes go straight into the format block of the chosen media type, the one
    // SetStreamConfig hands to SetMediaType below. VideoInfoOf has already checked that the block
    // holds a whole VIDEOINFOHEADER.
    vih->rcSource = pvih->rcSource;
    vih->rcTarget = pvih->rcTarget;
    vih->dwBitRate = pvih->dwBitRate;
    vih->dwBitErrorRate = pvih->dwBitErrorRate;
    vih->AvgTimePerFrame = pvih->AvgTimePerFrame;
    vih->bmiHeader.biWidth = pvih->bmiHeader.biWidth;
    vih->bmiHeader.biHeight = pvih->bmiHeader.biHeight;

    CComRef<IWMVideoMediaProps> props;
    hr = chosen.config->QueryInterface(IID_IWMVideoMediaProps, (void**)&props);
    if (SUCCEEDED(hr))
        hr = props->SetQuality(quality);
    if (SUCCEEDED(hr))
        hr = props->SetMaxKeyFrameSpacing(LONGLONG(keyFrameSeconds) * kUnitsPerSecond);
    if (SUCCEEDED(hr))
        hr = SetStreamConfig(chosen.config, pProfile, L"Video Stream", L"Video", vih->dwBitRate, chosen.type());
    if (FAILED(hr))
        return hr;
    return AddAndRenameStream(pProfile, chosen.config, pwStreamNum, connectionName);
}

HRESULT CWmvHelper::AddAudioStream(IWMProfileManager* pManager, IWMProfile* pProfile, DWORD sampleRate,
                                   DWORD channels, DWORD bitsPerSample, DWORD bitrate, WORD formatTag,
                                   WORD* pwStreamNum, std::wstring* connectionName)
{
    (void)sampleRate;
    (void)bitsPerSample;
    if (!pManager || !pProfile || !pwStreamNum || !connectionName)
        return E_INVALIDARG;
    const DWORD wantedBytes = bitrate / 8;
    CodecFormat chosen;
    bool found = false;
    // Within a pass the first fit wins, not the nearest. For 8000 wanted, 8600 listed before 8100
    // is passed over at tolerance 500 and 8100 is taken; but 8400 listed before 8000 would be
    // taken at once. Widening in steps keeps a distant rate from winning while a closer one exists
    // in an earlier band.
    for (DWORD tolerance = kToleranceStep; tolerance <= kLargestTolerance && !found; tolerance += kToleranceStep) {
        CComRef<IWMCodecInfo> info;
        HRESULT hr = pManager->QueryInterface(__uuidof(IWMCodecInfo), (void**)&info);
        if (FAILED(hr))
            return hr;
        DWORD codecs = 0;
        hr = info->GetCodecInfoCount(MEDIATYPE_Audio, &codecs);
        if (FAILED(hr))
            return hr;
        for (DWORD codec = 0; codec < codecs && !found; ++codec) {
            DWORD formats = 0;
            hr = info->GetCodecFormatCount(MEDIATYPE_Audio, codec, &formats);
            if (FAILED(hr))
                return hr;
            for (DWORD format = 0; format < formats && !found; ++format) {
                CodecFormat candidate;
                hr = ReadCodecFormat<IWMMediaProps>(info, MEDIATYPE_Audio, codec, format, __uuidof(IWMMediaProps),
                                                    &candidate);
                if (FAILED(hr))
                    return hr;
                // A codec may offer formats of another kind beside its WAVEFORMATEX ones;
                // they cannot match and must not end the search.
                const WAVEFORMATEX* offered = WaveFormatOf(candidate.type());
                if (!offered || offered->wFormatTag != formatTag || offered->nChannels != channels ||
                    Distance(offered->nAvgBytesPerSec, wantedBytes) > tolerance)
                    continue;
                chosen = std::move(candidate);
                found = true;
            }
        }
    }
    if (!found)
        return NS_E_AUDIO_CODEC_NOT_INSTALLED;

    // The stream is given the rate of the format found, not the one asked for: 8100 bytes/s
    // becomes 64800 bits/s. WaveFormatOf cannot return null here, since the search accepted this
    // same buffer.
    const DWORD chosenBitrate = WaveFormatOf(chosen.type())->nAvgBytesPerSec * 8;
    HRESULT hr = SetStreamConfig(chosen.config, pProfile, L"Audio Stream", L"Audio", chosenBitrate, chosen.type());
    if (FAILED(hr))
        return hr;
    return AddAndRenameStream(pProfile, chosen.config, pwStreamNum, connectionName);
}

HRESULT CWmvHelper::NearestAudioByteRate(WORD formatTag, DWORD channels, DWORD bytesPerSecond, DWORD* nearest)
{
    if (!nearest)
        return E_POINTER;
    *nearest = 0;
    CComRef<IWMProfileManager> manager;
    HRESULT hr = MakeManager(m_factory, manager);
    CComRef<IWMCodecInfo> info;
    if (SUCCEEDED(hr))
        hr = manager->QueryInterface(__uuidof(IWMCodecInfo), (void**)&info);
    DWORD codecs = 0;
    if (SUCCEEDED(hr))
        hr = info->GetCodecInfoCount(MEDIATYPE_Audio, &codecs);
    if (FAILED(hr))
        return hr;
    bool found = false;
    // Unlike the search in AddAudioStream, this one visits the full list, since a later format may
    // lie nearer. If it fails midway, *nearest may already hold a rate, so the result code has to
    // be looked at first.
    for (DWORD codec = 0; codec < codecs; ++codec) {
        DWORD formats = 0;
        hr = info->GetCodecFormatCount(MEDIATYPE_Audio, codec, &formats);
        if (FAILED(hr))
            return hr;
        for (DWORD format = 0; format < formats; ++format) {
            CodecFormat candidate;
            hr = ReadCodecFormat<IWMMediaProps>(info, MEDIATYPE_Audio, codec, format, __uuidof(IWMMediaProps),
                                                &candidate);
            if (FAILED(hr))
                return hr;
            const WAVEFORMATEX* offered = WaveFormatOf(candidate.type());
            if (!offered || offered->wFormatTag != formatTag || offered->nChannels != channels)
                continue;
            // The test of found is needed because *nearest starts at 0: with 1000 wanted, 0 would
            // seem nearer than an offered 8000. The strict comparison keeps the earlier of two
            // equally distant rates.
            if (!found || Distance(offered->nAvgBytesPerSec, bytesPerSecond) < Distance(*nearest, bytesPerSecond))
                *nearest = offered->nAvgBytesPerSec;
            found = true;
        }
    }
    // S_FALSE passes SUCCEEDED, so a caller has to compare with S_OK or look for the 0.
    return found ? S_OK : S_FALSE;
}

HRESULT CWmvHelper::SetStreamConfig(IWMStreamConfig* pConfig, IWMProfile* pProfile, LPCWSTR streamName,
                                    LPCWSTR connectionName, DWORD bitrate, WM_MEDIA_TYPE* pmt)
{
    if (!pConfig || !pProfile || !pmt)
        return E_INVALIDARG;
    // A new stream of the profile is made only to learn the number it would be given.
    WORD number = 0;
    {
        // The probe is never added to the profile, and the block releases it before pConfig takes
        // over its number.
        CComRef<IWMStreamConfig> probe;
        HRESULT hr = pProfile->CreateNewStream(pmt->majortype, &probe);
        if (SUCCEEDED(hr) && !probe)
            hr = E_POINTER;
        if (SUCCEEDED(hr))
            hr = probe->GetStreamNumber(&number);
        if (FAILED(hr))
            return hr;
    }
    // From here each step runs only if the one before succeeded, so hr keeps the first failure.
    HRESULT hr = pConfig->SetStreamNumber(number);
    if (SUCCEEDED(hr))
        hr = pConfig->SetStreamName(streamName);
    if (SUCCEEDED(hr))
        hr = pConfig->SetConnectionName(connectionName);
    if (SUCCEEDED(hr))
        hr = pConfig->SetBitrate(bitrate);
    if (SUCCEEDED(hr))
        hr = pConfig->SetBufferWindow(kBufferWindowMs);
    if (FAILED(hr))
        return hr;
    CComRef<IWMMediaProps> props;
    // The media type goes in through a second interface of the same configuration object. For
    // video it carries the caller's picture, for audio the codec's format unchanged.
    hr = pConfig->QueryInterface(__uuidof(IWMMediaProps), (void**)&props);
    if (SUCCEEDED(hr))
        hr = props->SetMediaType(pmt);
    return hr;
}

HRESULT CWmvHelper::AddAndRenameStream(IWMProfile* pProfile, IWMStreamConfig* pConfig, WORD* pwStreamNum,
                                       std::wstring* connectionName)
{
    // The number is read back after the stream is added, because the final connection name is made
    // from it. A failure after this point leaves the stream in the profile; CreateCustomProfile
    // then drops the whole profile.
    HRESULT hr = pProfile->AddStream(pConfig);
    if (SUCCEEDED(hr))
        hr = pConfig->GetStreamNumber(pwStreamNum);
    if (FAILED(hr))
        return hr;
    if (*pwStreamNum >= kFirstReservedStream)
        return E_FAIL;
    WCHAR name[32];
    // Stream 2 becomes "M2M_WMV_INPUT_2". The prefix has 14 characters and the number at most 3
    // digits, so 32 is ample.
    swprintf(name, sizeof(name) / sizeof(name[0]), L"%ls%d", L"M2M_WMV_INPUT_", int(*pwStreamNum));
    hr = pConfig->SetConnectionName(name);
    // The profile does not see changes made to a configuration after AddStream until the stream is
    // reconfigured, so without this call the new name would be lost.
    if (SUCCEEDED(hr))
        hr = pProfile->ReconfigStream(pConfig);
    if (SUCCEEDED(hr))
        *connectionName = name;
    return hr;
}
