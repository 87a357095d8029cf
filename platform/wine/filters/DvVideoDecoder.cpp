/*
 * Reads an SD DV media type into the codec name, picture size and frame time that the shared
 * decoder base class works from, and gives the filter its own class id.
 */
#include "platform/wine/filters/DvVideoDecoder.h"

bool ReadDvVideoInput(const CMediaType &mt, MpegVideoInput *input)
{
    *input = MpegVideoInput();
    if (*mt.Type() != MEDIATYPE_Video || *mt.Subtype() != MEDIASUBTYPE_dvsd || *mt.FormatType() != FORMAT_VideoInfo ||
        mt.FormatLength() < sizeof(VIDEOINFOHEADER))
        return false;
    const VIDEOINFOHEADER *vih = reinterpret_cast<const VIDEOINFOHEADER *>(mt.Format());
    input->codec = "dvvideo";
    // These fields are filled before the size is judged, so they are only meaningful when the
    // result is true.
    input->width = vih->bmiHeader.biWidth;
    input->height = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
    input->frameTime = vih->AvgTimePerFrame;
    // 625 and 525 lines, the two SD DV systems
    return input->width == 720 && (input->height == 576 || input->height == 480);
}

CDvVideoDecoder::CDvVideoDecoder(LPUNKNOWN pUnk, HRESULT *)
    : CMpegVideoDecoder(NAME("DV video decoder"), pUnk, CLSID_KvDvVideoDecoder)
{
}
