// Reading and checking the wave formats of the audio filter's media types. Every format block
// is read only as far as its cbFormat allows; extensible PCM is described as plain PCM
// (tag 1, cbSize 0) so one 18-byte record can stand for any accepted format.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <dshow.h>

#include "filters/audio/pcm/PcmShape.h"

namespace sonquill {

// Checks a media type offered to the filter's input and returns its format as plain PCM with
// block alignment and byte rate derived from rate, channels and bits, and the speaker
// positions of its channels (an extensible format's mask; 0 when the format states none):
//   E_POINTER for a null type; VFW_E_TYPE_NOT_ACCEPTED unless Audio / PCM / WaveFormatEx
//   with a block of at least 16 bytes; VFW_E_INVALIDMEDIATYPE for more than
//   kMaxInputChannels channels; VFW_E_TYPE_NOT_ACCEPTED for bits other than 8/16/24/32, a
//   tag other than PCM or extensible PCM, no channel, a rate of 0 or above the limit, or a
//   block alignment that does not match channels and bits.
HRESULT ReadPcmType(const AM_MEDIA_TYPE *pmt, WAVEFORMATEX *out, uint32_t *channelMask = nullptr);
// The same for a type the filter produces: VFW_E_INVALIDMEDIATYPE for more than 2 channels.
HRESULT ReadPcmOutputType(const AM_MEDIA_TYPE *pmt, WAVEFORMATEX *out);

// What the converter reads from an input format: the format itself, or stereo of its rate and
// sample size when it has more channels (folded down first).
WAVEFORMATEX ConverterSource(const WAVEFORMATEX &in);

// Plain PCM of the given shape (all 18 bytes written, cbSize 0).
WAVEFORMATEX MakePcmFormat(const PcmShape &shape);
PcmShape ShapeOf(const WAVEFORMATEX &wfx);

bool SameFormat(const WAVEFORMATEX &a, const WAVEFORMATEX &b);

// Whether the Audio Compression Manager offers the conversion (ACM_STREAMOPENF_QUERY):
// S_OK, or VFW_E_UNSUPPORTED_AUDIO when no driver converts the pair.
HRESULT QueryAcmConversion(const WAVEFORMATEX &in, const WAVEFORMATEX &out);

}  // namespace sonquill
