// kvplatformfilters.ax: stand-ins for outside DirectShow filters that Wine lacks, cannot run
// or runs far slower than Windows, registered only in the test and run prefix. On Windows the
// system's filters are used. The prefix's system clock is here too (SystemClock.h).
#include <windows.h>
#include <dshow.h>

#include "platform/dshow/dshow_base.h"
#include "platform/wine/filters/AsfWriter.h"
#include "platform/wine/filters/AviMux.h"
#include "platform/wine/filters/AviSplitter.h"
#include "platform/wine/filters/DvVideoDecoder.h"
#include "platform/wine/filters/FileWriter.h"
#include "platform/wine/filters/InfTee.h"
#include "platform/wine/filters/MkvMuxer.h"
#include "platform/wine/filters/Mp3Encoder.h"
#include "platform/wine/filters/Mp4Writer.h"
#include "platform/wine/filters/MpegAudioDecoder.h"
#include "platform/wine/filters/MpegVideoDecoder.h"
#include "platform/wine/filters/MpegEncoder.h"
#include "platform/wine/filters/MpegPsSplitter.h"
#include "platform/wine/filters/MpegTypes.h"
#include "platform/wine/filters/PlatformFilterIds.h"
#include "platform/wine/filters/SystemClock.h"
#include "platform/wine/filters/WavDest.h"

namespace {

// The wave format tag 0x55 in its media subtype form: the tag goes in the first field and the
// remaining fields are the fixed tail shared by subtypes made from format tags.
const GUID kSubtypeMp3 = {0x55, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The registration data is built in layers: media types, pins pointing at them, filters pointing
// at pins, and last the factory templates. Each layer holds bare pointers into the one before, so
// these tables need static storage. GUID_NULL stands for any type or subtype.
const AMOVIESETUP_MEDIATYPE kStreamAny[] = {{&MEDIATYPE_Stream, &GUID_NULL}};
const AMOVIESETUP_MEDIATYPE kStreamAvi[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_Avi}};
const AMOVIESETUP_MEDIATYPE kStreamWave[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_WAVE}};
const AMOVIESETUP_MEDIATYPE kAnyType[] = {{&GUID_NULL, &GUID_NULL}};
const AMOVIESETUP_MEDIATYPE kAudioVideo[] = {{&MEDIATYPE_Video, &GUID_NULL}, {&MEDIATYPE_Audio, &GUID_NULL}};
const AMOVIESETUP_MEDIATYPE kAudioAny[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
const AMOVIESETUP_MEDIATYPE kAudioPcm[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const AMOVIESETUP_MEDIATYPE kAudioMp3[] = {{&MEDIATYPE_Audio, &kSubtypeMp3}};
// Video and audio share this list, so a pin using it is registered for either kind.
const AMOVIESETUP_MEDIATYPE kRawInput[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}, {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const AMOVIESETUP_MEDIATYPE kStreamMpeg[] = {{&MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1System}};

// The four flags after a pin's name say whether it is rendered, is an output, may have zero
// instances and may have many. Then come two connection hints, left empty here, and the number of
// media types with their array. That number is written by hand and has to follow the array's
// length. The output allows zero and many because the streams depend on the file.
const AMOVIESETUP_PIN kSplitterPins[] = {
    {L"input pin", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kStreamAvi},
    {L"Stream", FALSE, TRUE, TRUE, TRUE, &CLSID_NULL, nullptr, 2, kAudioVideo}};
const AMOVIESETUP_PIN kWriterPins[] = {{L"in", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kStreamAny}};
// Only the input is flagged as many: it is listed once, as "Input 01", and stands for however many
// streams are connected.
const AMOVIESETUP_PIN kMuxPins[] = {
    {L"Input 01", FALSE, FALSE, FALSE, TRUE, &CLSID_NULL, nullptr, 2, kAudioVideo},
    {L"AVI Out", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kStreamAvi}};
const AMOVIESETUP_PIN kWavPins[] = {{L"In", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kAudioAny},
                                    {L"Out", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kStreamWave}};
// The input takes one connection and the output is flagged as many. Both list the wildcard type,
// so registration puts no limit on what can pass.
const AMOVIESETUP_PIN kTeePins[] = {{L"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kAnyType},
                                    {L"Output", FALSE, TRUE, FALSE, TRUE, &CLSID_NULL, nullptr, 1, kAnyType}};
const AMOVIESETUP_PIN kMp3Pins[] = {{L"XForm In", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kAudioPcm},
                                    {L"XForm Out", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kAudioMp3}};

// Both inputs carry the same three raw types, so the registration does not tie video or audio to a
// particular pin. Unlike the AVI Mux entry, each input is listed separately and not flagged as
// many.
const AMOVIESETUP_PIN kMpegPins[] = {
    {L"Input 01", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, kRawInput},
    {L"Input 02", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, kRawInput},
    {L"Out", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kStreamMpeg}};
// No output pin is listed and the inputs are flagged as rendered: the data ends in this filter.
const AMOVIESETUP_PIN kMp4Pins[] = {
    {L"Input 01", TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, kRawInput},
    {L"Input 02", TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, kRawInput}};
const AMOVIESETUP_PIN kMkvPins[] = {
    {L"Input 01", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 2, kAudioVideo},
    {L"Input 02", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 2, kAudioVideo},
    {L"Out", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kStreamAny}};

// The decoders: named by the DVD graph and found by the graph builder for the types the
// system's own decoders lack (MPEG-2 video, AC-3, DV), below those for the rest.
const AMOVIESETUP_MEDIATYPE kMpegVideoIn[] = {
    {&MEDIATYPE_Video, &kSubtypeMpeg2Video}, {&MEDIATYPE_MPEG2_PES, &kSubtypeMpeg2Video},
    {&MEDIATYPE_DVD_ENCRYPTED_PACK, &kSubtypeMpeg2Video}, {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG1Payload}};
// Shared by the output pins of the MPEG video and DV decoders.
const AMOVIESETUP_MEDIATYPE kRgb24[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
// AC-3 is listed under three major types because it can arrive as plain audio, as PES packets or
// in DVD packs; the two MPEG audio subtypes are listed as plain audio only. These five entries
// match the count in kAudioDecoderPins.
const AMOVIESETUP_MEDIATYPE kMpegAudioIn[] = {
    {&MEDIATYPE_Audio, &kSubtypeDolbyAc3}, {&MEDIATYPE_MPEG2_PES, &kSubtypeDolbyAc3},
    {&MEDIATYPE_DVD_ENCRYPTED_PACK, &kSubtypeDolbyAc3}, {&MEDIATYPE_Audio, &kSubtypeMpeg2Audio},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload}};
// The 4 has to match the entries of kMpegVideoIn: a lower count would drop the last ones from
// registration, a higher one would read past the array.
const AMOVIESETUP_PIN kVideoDecoderPins[] = {
    {L"Video Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 4, kMpegVideoIn},
    {L"Video Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kRgb24}};
const AMOVIESETUP_MEDIATYPE kDvVideoIn[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_dvsd}};
const AMOVIESETUP_PIN kDvDecoderPins[] = {
    {L"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kDvVideoIn},
    {L"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kRgb24}};
const AMOVIESETUP_PIN kAudioDecoderPins[] = {
    {L"XForm In", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 5, kMpegAudioIn},
    {L"XForm Out", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kAudioPcm}};
// The program stream splitter, for MPEG-2 program streams only: above the system's parser,
// which takes every stream at MERIT_PREFERRED.
const AMOVIESETUP_MEDIATYPE kStreamMpeg2Program[] = {{&MEDIATYPE_Stream, &kSubtypeMpeg2Program}};
const AMOVIESETUP_MEDIATYPE kPsOut[] = {{&MEDIATYPE_Video, &kSubtypeMpeg2Video}, {&MEDIATYPE_Audio, &kSubtypeMpeg2Audio},
                                        {&MEDIATYPE_Audio, &kSubtypeDolbyAc3}};
// As with the AVI splitter, the output entry allows zero or many instances, since the pins are
// made from the streams found in the file.
const AMOVIESETUP_PIN kPsSplitterPins[] = {
    {L"input pin", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kStreamMpeg2Program},
    {L"Stream", FALSE, TRUE, TRUE, TRUE, &CLSID_NULL, nullptr, 3, kPsOut}};
// The graph builder tries higher merits first. MERIT_PREFERRED is 0x800000, so this registers at
// 0x800100 and comes before a filter at exactly MERIT_PREFERRED.
const AMOVIESETUP_FILTER kPsSplitter = {&CLSID_KvMpegPsSplitter, L"MPEG-2 Splitter", MERIT_PREFERRED + 0x100, 2, kPsSplitterPins};
// MERIT_NORMAL is 0x600000, so this is 0x5fff00: a decoder at normal merit is tried first, yet the
// value stays far above MERIT_DO_NOT_USE and the graph builder can still find these.
const DWORD kDecoderMerit = MERIT_NORMAL - 0x100;
const AMOVIESETUP_FILTER kVideoDecoder = {&CLSID_KvMpeg2VideoDecoder, L"MPEG-2 Decoder", kDecoderMerit, 2, kVideoDecoderPins};
const AMOVIESETUP_FILTER kAudioDecoder = {&CLSID_KvAc3Decoder, L"AC3 Decoder", kDecoderMerit, 2, kAudioDecoderPins};
const AMOVIESETUP_FILTER kDvDecoder = {&CLSID_KvDvVideoDecoder, L"DV Video Decoder", kDecoderMerit, 2, kDvDecoderPins};

// Above the system's splitters, which take what this one refuses.
const AMOVIESETUP_FILTER kSplitter = {&CLSID_KvAviSplitter, L"AVI Splitter", MERIT_PREFERRED, 2, kSplitterPins};
// MERIT_DO_NOT_USE keeps the graph builder from inserting this filter, or the others registered
// with it below, on its own; a graph gets one only by creating it through its class id.
const AMOVIESETUP_FILTER kWriter = {&CLSID_FileWriter, L"File writer", MERIT_DO_NOT_USE, 1, kWriterPins};
const AMOVIESETUP_FILTER kMux = {&CLSID_AviDest, L"AVI Mux", MERIT_DO_NOT_USE, 2, kMuxPins};
const AMOVIESETUP_FILTER kWav = {&CLSID_WavDest, L"WavDest", MERIT_DO_NOT_USE, 2, kWavPins};
const AMOVIESETUP_FILTER kTee = {&CLSID_InfTee, L"Infinite Pin Tee Filter", MERIT_DO_NOT_USE, 2, kTeePins};
const AMOVIESETUP_FILTER kMp3 = {&CLSID_LameMp3Encoder, L"Lame MP3 Encoder(DS)", MERIT_DO_NOT_USE, 2, kMp3Pins};
const AMOVIESETUP_FILTER kMpeg = {&CLSID_MpegEncoder, L"MPEG", MERIT_DO_NOT_USE, 3, kMpegPins};
const AMOVIESETUP_FILTER kMp4 = {&CLSID_Mp4Muxer, L"Mp4 Writer", MERIT_DO_NOT_USE, 2, kMp4Pins};
const AMOVIESETUP_FILTER kMkv = {&CLSID_MkvMuxer, L"MKV Mux", MERIT_DO_NOT_USE, 3, kMkvPins};
// Its inputs come from the profile it is given.
const AMOVIESETUP_FILTER kAsf = {&CLSID_WMAsfWriter, L"WM ASF Writer", MERIT_DO_NOT_USE, 0, nullptr};

}  // namespace

// The DirectShow base classes find this table by its global name. Creating an object looks up the
// class id and calls the function beside it; registration walks the same table and uses the last
// field for the filter's merit, pins and types. A new filter therefore needs an entry here as well
// as its setup data above. An entry with a null last field, such as the clock, is registered as a
// COM class but not as a filter.
CFactoryTemplate g_Templates[] = {
    {L"File writer", &CLSID_FileWriter, NewFilter<CFileWriter>, nullptr, &kWriter},
    {L"AVI Mux", &CLSID_AviDest, NewFilter<CAviMux>, nullptr, &kMux},
    {L"WavDest", &CLSID_WavDest, NewFilter<CWavDest>, nullptr, &kWav},
    {L"Infinite Pin Tee Filter", &CLSID_InfTee, NewFilter<CInfTee>, nullptr, &kTee},
    {L"Lame MP3 Encoder(DS)", &CLSID_LameMp3Encoder, NewFilter<CMp3Encoder>, nullptr, &kMp3},
    {L"AVI Splitter", &CLSID_KvAviSplitter, NewFilter<CAviSplitter>, nullptr, &kSplitter},
    {L"MPEG", &CLSID_MpegEncoder, NewFilter<CMpegEncoder>, nullptr, &kMpeg},
    {L"Mp4 Writer", &CLSID_Mp4Muxer, NewFilter<CMp4Writer>, nullptr, &kMp4},
    {L"MKV Mux", &CLSID_MkvMuxer, NewFilter<CMkvMuxer>, nullptr, &kMkv},
    {L"MPEG-2 Decoder", &CLSID_KvMpeg2VideoDecoder, NewFilter<CMpegVideoDecoder>, nullptr, &kVideoDecoder},
    {L"AC3 Decoder", &CLSID_KvAc3Decoder, NewFilter<CMpegAudioDecoder>, nullptr, &kAudioDecoder},
    {L"DV Video Decoder", &CLSID_KvDvVideoDecoder, NewFilter<CDvVideoDecoder>, nullptr, &kDvDecoder},
    {L"WM ASF Writer", &CLSID_WMAsfWriter, NewFilter<CAsfWriter>, nullptr, &kAsf},
    {L"MPEG-2 Splitter", &CLSID_KvMpegPsSplitter, NewFilter<CMpegPsSplitter>, nullptr, &kPsSplitter},
    // Not a filter: the graph's default clock, in place of Wine's.
    {L"System Clock", &CLSID_SystemClock, CSystemClockStandIn::CreateInstance, nullptr, nullptr},
};
// Also looked up by name in the base classes; computed from the array, so it follows added or
// removed entries.
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

// Forwards to the base classes' entry point, which keeps the module handle that registration later
// needs to find this module's path.
BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID pv) { return DllEntryPoint(h, reason, pv); }
// TRUE adds the entries of g_Templates to the registry and FALSE removes them, so both directions
// work from the same table.
STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }
STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
