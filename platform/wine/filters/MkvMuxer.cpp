/*
 * Puts already encoded streams into a Matroska file without touching their data. MkvCodecOf
 * decides everything about a type: CheckInput accepts an input only if it gives a codec name, and
 * PlanStream later uses that same name, so PlanStream reads the format block without testing it
 * again. The base class runs the multiplexer and hands the container bytes back with their file
 * offsets, which WriteOutput passes on to the output pin.
 */
#include "platform/wine/filters/MkvMuxer.h"

#include <mmreg.h>

#include <new>

namespace {

// {00000000-0000-0000-0000-000000000000} would let any stream type through; the output says
// what it is.
// {1AC0BEBD-4D2B-45AD-BCEB-F2C41C5E3788}
const GUID kSubtypeMatroska = {0x1ac0bebd, 0x4d2b, 0x45ad, {0xbc, 0xeb, 0xf2, 0xc4, 0x1c, 0x5e, 0x37, 0x88}};

// Only the letters a to z change, one byte at a time: 'dx50' becomes 'DX50', its digits untouched.
// This lets the switch in MkvCodecOf list each code once, in capitals.
DWORD UpperFourCC(DWORD fcc)
{
    DWORD out = 0;
    for (int i = 0; i < 4; ++i) {
        BYTE c = BYTE(fcc >> (8 * i));
        if (c >= 'a' && c <= 'z')
            c = BYTE(c - 'a' + 'A');
        out |= DWORD(c) << (8 * i);
    }
    return out;
}

}  // namespace

std::string MkvCodecOf(const CMediaType &mt)
{
    if (*mt.Type() == MEDIATYPE_Video && *mt.FormatType() == FORMAT_VideoInfo &&
        mt.FormatLength() >= sizeof(VIDEOINFOHEADER)) {
        const BITMAPINFOHEADER &bih = reinterpret_cast<const VIDEOINFOHEADER *>(mt.Format())->bmiHeader;
        // A negative height marks a top-down picture and is let through; PlanStream drops the
        // sign.
        if (bih.biWidth <= 0 || bih.biHeight == 0)
            return "";
        switch (UpperFourCC(bih.biCompression)) {
        case MAKEFOURCC('X', 'V', 'I', 'D'):
        case MAKEFOURCC('D', 'I', 'V', 'X'):
        case MAKEFOURCC('D', 'X', '5', '0'):
        case MAKEFOURCC('M', 'P', '4', 'V'):
        case MAKEFOURCC('F', 'M', 'P', '4'):
            return "mpeg4";
        case MAKEFOURCC('H', '2', '6', '4'):
        case MAKEFOURCC('X', '2', '6', '4'):
        case MAKEFOURCC('A', 'V', 'C', '1'):
            return "h264";
        default:
            return "";
        }
    }
    const WAVEFORMATEX *wf = UsableWaveFormat(mt);
    if (!wf)
        return "";
    switch (wf->wFormatTag) {
    case WAVE_FORMAT_MPEGLAYER3:
        return "mp3";
    case WAVE_FORMAT_MPEG:
        return "mp2";
    case 0xFF:  // raw AAC
        return "aac";
    case WAVE_FORMAT_PCM:
        // The PCM bytes are stored as they come under a name that means 16-bit little-endian, so
        // any other depth would play back as noise.
        return wf->wBitsPerSample == 16 ? "pcm_s16le" : "";
    default:
        return "";
    }
}

CMkvMuxer::CMkvMuxer(LPUNKNOWN pUnk, HRESULT *phr)
    : CLibavMuxFilter(NAME("MKV multiplexer"), pUnk, CLSID_MkvMuxer, phr), m_pOutput(nullptr)
{
    m_pOutput = new (std::nothrow) CStreamOutputPin(this, &m_csFilter, phr, L"Out", kSubtypeMatroska, FirstInput());
    // The allocation does not throw, so a null pin has to be reported here; WriteOutput and
    // CanWriteAfterStop use the pointer without a test.
    if (!m_pOutput && phr)
        *phr = E_OUTOFMEMORY;
}

CMkvMuxer::~CMkvMuxer()
{
    delete m_pOutput;
}

HRESULT CMkvMuxer::CheckInput(bool video, const CMediaType *pmt)
{
    if (video != (*pmt->Type() == MEDIATYPE_Video))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return MkvCodecOf(*pmt).empty() ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
}

HRESULT CMkvMuxer::PlanStream(CLibavMuxInputPin *pPin, LibavStreamPlan *plan)
{
    const CMediaType &mt = pPin->CurrentMediaType();
    plan->encode = false;
    plan->codec = MkvCodecOf(mt);
    // One unit is 100 ns, the unit of DirectShow sample times, so these need no scaling: a picture
    // at 40 ms has the time 400000.
    plan->stream.timeBaseNum = 1;
    plan->stream.timeBaseDen = 10000000;
    if (pPin->IsVideo()) {
        const VIDEOINFOHEADER *vih = reinterpret_cast<const VIDEOINFOHEADER *>(mt.Format());
        plan->stream.width = vih->bmiHeader.biWidth;
        plan->stream.height = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
        plan->stream.bitRate = int(vih->dwBitRate);
        // FramesPerSecondOf answers 25 when no frame time is given. Testing first leaves the rate
        // unset instead of claiming 25 for a source that never said so.
        if (vih->AvgTimePerFrame > 0) {
            LONG num = 0, den = 0;
            if (FrameRateFraction(FramesPerSecondOf(vih->AvgTimePerFrame), &num, &den)) {
                plan->stream.frameRateNum = num;
                plan->stream.frameRateDen = den;
            }
        }
        // Parameter sets carried behind the header, as some encoders hand them out.
        if (mt.FormatLength() > sizeof(VIDEOINFOHEADER)) {
            // Points into the pin's own media type; nothing is copied here, so the plan must not
            // outlive that type.
            plan->stream.extradata = mt.Format() + sizeof(VIDEOINFOHEADER);
            plan->stream.extradataSize = int(mt.FormatLength() - sizeof(VIDEOINFOHEADER));
        }
        return S_OK;
    }
    const WAVEFORMATEX *wf = UsableWaveFormat(mt);
    plan->stream.sampleRate = int(wf->nSamplesPerSec);
    plan->stream.channels = wf->nChannels;
    plan->stream.bitRate = int(wf->nAvgBytesPerSec * 8);
    // For raw AAC the decoder's configuration follows the WAVEFORMATEX directly, cbSize bytes
    // long, and wf + 1 is its first byte.
    if (wf->wFormatTag == 0xFF && wf->cbSize > 0) {
        plan->stream.extradata = reinterpret_cast<const BYTE *>(wf + 1);
        plan->stream.extradataSize = wf->cbSize;
    }
    return S_OK;
}

HRESULT CMkvMuxer::WriteOutput(ULONGLONG offset, const BYTE *data, ULONG len)
{
    return m_pOutput->WriteAt(offset, data, len);
}
