// Driver messages: open and close, the profile, queries, begin, compress and end.
#include "codecs/vp6/driver/Vp6Driver.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codecs/vp6/Vp6EncoderLife.h"
#include "codecs/vp6/Vp6FrameLevel.h"
#include "codecs/vp6/Vp6Memory.h"
#include "codecs/vp6/Vp6SourceFrame.h"
#include "codecs/vp6/driver/Vp6DriverInstance.h"
#include "codecs/vp6/driver/Vp6TempFolder.h"

namespace {

// Turns driver messages into work on a VP6 encoder. Vp6DriverProc casts the instance handle and
// the two parameters, then dispatches to the handlers above it. An open allocates the instance and
// picks its profile, a begin sets up planes and encoders for one picture size, a compress converts
// the caller's picture and encodes it, and an end or close destroys the encoders. Settings live in
// the instance and go to the encoder when a begin creates it, so they are to be set before that.
// The load count is the state shared between instances.
std::atomic<int> g_Vp6LoadCount{0};

const uint32_t kVp60 = Vp6FourCC('V', 'P', '6', '0');
const uint32_t kVp61 = Vp6FourCC('V', 'P', '6', '1');
const uint32_t kVp62 = Vp6FourCC('V', 'P', '6', '2');
const uint32_t kVp60Lower = Vp6FourCC('v', 'p', '6', '0');
const uint32_t kVp61Lower = Vp6FourCC('v', 'p', '6', '1');
const uint32_t kVidc = Vp6FourCC('v', 'i', 'd', 'c');
const uint32_t kChunkId = 0x0043004B;
const uint32_t kInfoFlags = 46;  // crunch, temporal, compress-frames, fast-temporal-compress
const size_t kTempFolderChars = 512;

// Rounds up to the next multiple of 16: 320 stays 320 and 241 becomes 256.
int32_t Padded(int32_t n)
{
  return (n + 15) & ~15;
}

// A negative height marks a picture stored top row first, so size arithmetic and size comparisons
// use the height without its sign.
int32_t Magnitude(int32_t n)
{
  return n < 0 ? -n : n;
}

void SetWide(char16_t* dst, size_t capacity, const char* text)
{
  size_t i = 0;
  // Stops one short of the capacity so the terminator fits, which cuts a longer text. Widening
  // char by char suits plain ASCII, which is what the profile names are.
  for (; text[i] && i + 1 < capacity; ++i)
    dst[i] = char16_t(text[i]);
  dst[i] = 0;
}

void Vp6Load()
{
  // fetch_add returns the count before the addition, so the global setup runs for the caller that
  // moves it from 0 to 1. It runs again if the count has dropped back to 0 in between.
  if (g_Vp6LoadCount.fetch_add(1) == 0)
    Vp6GlobalInit();
}

int Vp6Free()
{
  int count = g_Vp6LoadCount.load();
  // A failed exchange reloads count and tries again. The loop stops at 0, since an unmatched free
  // that pushed the count to -1 would make the next load see -1 and skip the global setup. The
  // result is the count left: 3 gives 2, and 0 stays 0.
  while (count > 0 && !g_Vp6LoadCount.compare_exchange_weak(count, count - 1)) {
  }
  return count > 0 ? count - 1 : 0;
}

Vp6CompressorInstance* InstanceOf(uintptr_t id)
{
  return reinterpret_cast<Vp6CompressorInstance*>(id);
}

// Leaves the encoders alone, so Vp6CompressEnd has to run first when there may be any. The planes
// go before the record that holds their pointer.
void FreeInstance(Vp6CompressorInstance* inst)
{
  if (inst->inputBuffers) {
    Vp6FreeInputBuffers(inst->inputBuffers);
    Vp6MemFree(inst->inputBuffers);
  }
  Vp6MemFree(inst->alphaFrame);
  Vp6MemFree(inst->decoderSettings);
  Vp6MemFree(inst);
}

Vp6CompressorInstance* Vp6Open(uint32_t mode)
{
  auto* inst = static_cast<Vp6CompressorInstance*>(Vp6MemAlign(8, sizeof(Vp6CompressorInstance)));
  if (!inst)
    return nullptr;
  // Zeroing leaves both encoder pointers null, alpha off and the two frame times equal, which
  // Encode takes as no explicit time.
  std::memset(inst, 0, sizeof(*inst));
  // Modes other than 1 get the decompress mark, and Vp6CompressBegin refuses an instance that
  // carries it.
  inst->magic = mode == 1 ? kVp6CompressMagic : kVp6DecompressMagic;
  inst->decoderSettings = static_cast<Vp6DecoderSettings*>(Vp6MemAlign(8, sizeof(Vp6DecoderSettings)));
  inst->inputBuffers = static_cast<Vp6InputBuffers*>(Vp6MemAlign(8, sizeof(Vp6InputBuffers)));
  if (!inst->decoderSettings || !inst->inputBuffers) {
    FreeInstance(inst);
    return nullptr;
  }
  // Vp6SetupInputPlanes first frees the planes pointer it finds in this record, so the pointer
  // must be null before the first call.
  std::memset(inst->inputBuffers, 0, sizeof(Vp6InputBuffers));
  inst->decoderSettings->pendingControlId = -1;
  inst->decoderSettings->pendingControlValue = 0;
  char folder[kTempFolderChars + 1];
  // 320x240 is a starting size that gives the instance planes before any begin. Vp6CompressBegin
  // replaces them with planes for the real size.
  if (Vp6SetupInputPlanes(320, 240, &inst->inputPlanes, inst->inputBuffers) != 0 ||
      !Vp6TempFolder(folder, sizeof(folder))) {
    FreeInstance(inst);
    return nullptr;
  }
  Vp6DefaultSettings(&inst->settings, folder, false);
  Vp6DefaultSettings(&inst->alphaSettings, folder, true);
  inst->encoder = nullptr;
  inst->stateRecordSize = 1760;
  inst->stateHeaderSize = 8;
  inst->minControlSize = kVp6StateControlBytes;
  return inst;
}

void Vp6SelectProfile(Vp6CompressorInstance* inst, const Vp6IcOpen* open)
{
  // Either letter case is accepted, but the upper-case code is stored, and that is what
  // Vp6CompressQuery compares an output header with. A handler that is neither VP60 nor VP61 falls
  // through to VP62, so an unknown code does not fail the open.
  const uint32_t fcc = open->fccHandler;
  if (fcc == kVp60 || fcc == kVp60Lower) {
    inst->fourCC = kVp60;
    SetWide(inst->name, 16, "VP60");
    SetWide(inst->description, 128, "VP60 Simple Profile ");
  } else if (fcc == kVp61 || fcc == kVp61Lower) {
    inst->fourCC = kVp61;
    SetWide(inst->name, 16, "VP61");
    SetWide(inst->description, 128, "VP61 Advanced Profile");
  } else {
    inst->fourCC = kVp62;
    SetWide(inst->name, 16, "VP62");
    SetWide(inst->description, 128, "VP62 Heightened Sharpness Profile");
  }
  inst->decoderSettings->postProcessingMode = 6;
  inst->decoderSettings->postProcessingLevel = 70;
}

// Besides the end message, this runs at the start of a begin, after an alpha failure within a
// begin, and on close, so it can meet an instance that has no encoder. Settings, input planes and
// the alpha frame stay for the next begin.
intptr_t Vp6CompressEnd(Vp6CompressorInstance* inst)
{
  if (!inst)
    return kVp6IcError;
  Vp6EncoderDestroy(&inst->encoder);
  Vp6EncoderDestroy(&inst->alphaEncoder);
  return kVp6IcOk;
}

void ReleaseStatistics(const Vp6Settings* s)
{
  // The files are deleted when the flag is set, the mode is 4 or 5 and a path is present. In other
  // cases the record goes to Vp6ReleaseStatisticsPath instead.
  if (s->DeleteFirstPassFiles && (s->Mode == 4 || s->Mode == 5) && s->FirstPassFile[0]) {
    // The 8 extra bytes leave room for the 4-character suffix behind a path that fills its field.
    char totals[sizeof(s->FirstPassFile) + 8];
    std::snprintf(totals, sizeof(totals), "%s.sst", s->FirstPassFile);
    std::remove(s->FirstPassFile);
    std::remove(totals);
    return;
  }
  Vp6ReleaseStatisticsPath(s);
}

void Vp6Close(Vp6CompressorInstance* inst)
{
  // Order matters: ending the run completes the statistics files before ReleaseStatistics may
  // delete them, and that step still reads the settings, so the instance is freed last.
  Vp6CompressEnd(inst);
  ReleaseStatistics(&inst->settings);
  ReleaseStatistics(&inst->alphaSettings);
  FreeInstance(inst);
}

bool Accepted(const Vp6BitmapInfoHeader* in)
{
  return in && Vp6IsInputFormatSupported(in->biCompression, in->biBitCount) &&
         Vp6IsInputSizeSupported(in->biWidth, in->biHeight);
}

intptr_t Vp6CompressQuery(Vp6CompressorInstance* inst, const Vp6BitmapInfoHeader* in, const Vp6BitmapInfoHeader* out)
{
  if (!inst)
    return kVp6IcError;
  if (!Accepted(in))
    return kVp6IcBadFormat;
  // Without an output header the question is just whether the input is acceptable.
  if (!out)
    return kVp6IcOk;
  // Heights are compared with their sign, so an input of -240 needs an output of -240. A header
  // filled by Vp6CompressGetFormat passes, because it copies the input's size fields unchanged.
  if (out->biCompression != inst->fourCC || out->biWidth != in->biWidth || out->biHeight != in->biHeight)
    return kVp6IcBadFormat;
  return kVp6IcOk;
}

intptr_t Vp6CompressGetFormat(Vp6CompressorInstance* inst, const Vp6BitmapInfoHeader* in, Vp6BitmapInfoHeader* out)
{
  if (!inst)
    return kVp6IcError;
  if (!Accepted(in))
    return kVp6IcBadFormat;
  // A null output asks for the header size, so the answer is 40 and not a result code.
  if (!out)
    return sizeof(Vp6BitmapInfoHeader);
  std::memcpy(out, in, sizeof(Vp6BitmapInfoHeader));
  out->biCompression = inst->fourCC;
  out->biSizeImage = Vp6MaxCompressedBytes(in->biWidth, in->biHeight);
  return kVp6IcOk;
}

intptr_t Vp6CompressGetSize(const Vp6BitmapInfoHeader* in)
{
  if (!in || !Vp6IsInputSizeSupported(in->biWidth, in->biHeight))
    return kVp6IcBadFormat;
  // The answer is a positive byte count, which callers tell from the negative error codes by its
  // sign.
  return Vp6MaxCompressedBytes(in->biWidth, in->biHeight);
}

intptr_t Vp6CompressFramesInfo(Vp6CompressorInstance* inst, const Vp6IcCompressFrames* info)
{
  if (!inst)
    return kVp6IcError;
  if (!info || info->dwScale == 0)
    return kVp6IcBadParam;
  Vp6Settings& s = inst->settings;
  s.KeyFrameFrequency = info->lKeyRate;
  // Bytes per second become units of 1024 bits: 64000 gives 500. The product is formed in 64 bits
  // because a large rate times 8 would overflow 32. Rates from 0 to 127 come out as 0, which turns
  // on FixedQ below.
  s.TargetBitRate = int32_t(int64_t(info->lDataRate) * 8 / 1024);
  if (s.TargetBitRate == 0)
    s.FixedQ = 1;
  // Adding 0.5 before the cast rounds to the nearest whole rate: 30000 over 1001 is 29.97 and
  // gives 30. The cap keeps the value within int32_t, since a large dwRate over a scale of 1 would
  // not fit.
  s.FrameRate = int32_t(std::min(double(info->dwRate) / double(info->dwScale) + 0.5, 1e6));
  Vp6LimitSettings(&s);
  return kVp6IcOk;
}

intptr_t Vp6GetInfo(Vp6CompressorInstance* inst, Vp6IcInfo* info, intptr_t size)
{
  if (!inst)
    return kVp6IcError;
  // A null record asks for the size to allocate. A buffer that is too small gets 0, and a filled
  // one gets the record size, so a nonzero answer alone does not mean that anything was written.
  // szDriver keeps what the caller had in it.
  if (!info)
    return sizeof(Vp6IcInfo);
  if (size < intptr_t(sizeof(Vp6IcInfo)))
    return 0;
  info->dwSize = sizeof(Vp6IcInfo);
  info->fccType = kVidc;
  info->fccHandler = inst->fourCC;
  info->dwFlags = kInfoFlags;
  info->dwVersion = 0x10000;
  info->dwVersionICM = 260;
  std::memcpy(info->szName, inst->name, sizeof(info->szName));
  std::memcpy(info->szDescription, inst->description, sizeof(info->szDescription));
  return sizeof(Vp6IcInfo);
}

intptr_t Vp6CompressBegin(Vp6CompressorInstance* inst, const Vp6BitmapInfoHeader* in,
                          const Vp6BitmapInfoHeader* out)
{
  const intptr_t query = Vp6CompressQuery(inst, in, out);
  if (query != kVp6IcOk)
    return query;
  if (!inst->decoderSettings || inst->magic != kVp6CompressMagic || !inst->inputBuffers)
    return kVp6IcError;
  // The steps above just check, so a refused begin leaves a current run untouched. From here on
  // the earlier run is gone, even if a later step fails.
  Vp6CompressEnd(inst);
  inst->begunWidth = in->biWidth;
  inst->begunHeight = in->biHeight;
  if (Vp6SetupInputPlanes(in->biWidth, in->biHeight, &inst->inputPlanes, inst->inputBuffers) != 0)
    return kVp6IcError;
  const int32_t pw = Padded(in->biWidth), ph = Padded(Magnitude(in->biHeight));
  Vp6Settings& s = inst->settings;
  // Width goes in the high 16 bits and height in the low 16, both padded: 320x240 packs to
  // 20971760. Sides of at most 4080 keep this within a signed 32-bit value.
  s.FrameSize = pw << 16 | ph;
  // For 320x240 this is 560 * 2 / 10 = 112.
  s.KeyFrameDataTarget = (pw + ph) * 2 / 10;
  // A key-frame interval of zero means none was given, so the forced interval stands in for it.
  if (s.KeyFrameFrequency == 0)
    s.KeyFrameFrequency = s.ForceKeyFrameEvery;
  s.Profile = inst->fourCC == kVp60 ? 0 : (inst->fourCC == kVp61 ? 3 : 4);
  if (Vp6EncoderCreate(&inst->encoder, &s) != 0)
    return kVp6IcError;
  inst->decoderSettings->pendingControlId = 4;
  inst->decoderSettings->pendingControlValue = reinterpret_cast<intptr_t>(inst->encoder);
  if (inst->alphaMode) {
    Vp6Settings& a = inst->alphaSettings;
    a.Profile = s.Profile;
    a.FrameSize = s.FrameSize;
    a.KeyFrameDataTarget = s.KeyFrameDataTarget;
    if (a.KeyFrameFrequency == 0)
      a.KeyFrameFrequency = a.ForceKeyFrameEvery;
    // Luma of 255 for pictures without alpha, then chroma of 0 shared by both planes.
    const size_t area = size_t(pw) * size_t(ph);
    // An earlier begin may have left a frame here, because Vp6CompressEnd does not release it.
    // Without this free, repeated begins would leak.
    Vp6MemFree(inst->alphaFrame);
    // One full plane plus a quarter plane of chroma: 320x240 takes 76800 + 19200 = 96000 bytes.
    inst->alphaFrame = static_cast<uint8_t*>(Vp6MemAlign(32, area + area / 4));
    inst->alphaFrameBytes = inst->alphaFrame ? area + area / 4 : 0;
    // The colour encoder already exists at this point, so a failure on the alpha side ends both
    // and does not leave half a run.
    if (!inst->alphaFrame || Vp6EncoderCreate(&inst->alphaEncoder, &a) != 0) {
      Vp6CompressEnd(inst);
      return kVp6IcError;
    }
    std::memset(inst->alphaFrame, 255, area);
    std::memset(inst->alphaFrame + area, 0, area / 4);
  }
  return kVp6IcOk;
}

uint32_t Encode(Vp6CompressorInstance* inst, Vp6Encoder* e, const Vp6InputPlanes* planes, uint8_t* out,
                uint32_t capacity, int* key)
{
  // Equal times mean that no new time was set, and the encoder call without a time is used.
  // Otherwise nextFrameTime is passed along with the picture.
  if (inst->nextFrameTime == inst->prevFrameTime)
    return Vp6EncoderCompressFrame(e, planes, out, capacity, key);
  return Vp6EncoderCompressFrameAt(e, planes, out, capacity, key, int64_t(inst->nextFrameTime));
}

intptr_t Vp6CompressFrame(Vp6CompressorInstance* inst, const Vp6IcCompress* c)
{
  if (!inst)
    return kVp6IcError;
  if (!c || !c->lpbiInput || !c->lpInput || !c->lpbiOutput || !c->lpOutput)
    return kVp6IcBadParam;
  if (!inst->encoder || !inst->inputBuffers || !inst->inputBuffers->planes)
    return kVp6IcError;
  const Vp6BitmapInfoHeader* in = c->lpbiInput;
  // The height's sign is not compared here. Vp6ConvertInput takes the row order from the buffers,
  // as the begin recorded it.
  if (in->biWidth != inst->begunWidth || Magnitude(in->biHeight) != Magnitude(inst->begunHeight))
    return kVp6IcBadFormat;
  const size_t pictureBytes = Vp6InputPictureBytes(in->biCompression, in->biBitCount, in->biWidth, in->biHeight);
  // A biSizeImage of 0 counts as not filled in, and the computed size is used in its place.
  if (pictureBytes == 0 || (in->biSizeImage != 0 && in->biSizeImage < pictureBytes))
    return kVp6IcBadFormat;
  uint32_t capacity = Vp6MaxCompressedBytes(inst->begunWidth, inst->begunHeight);
  if (c->lpbiOutput->biSizeImage != 0 && c->lpbiOutput->biSizeImage < capacity)
    capacity = c->lpbiOutput->biSizeImage;

  // The caller can ask for a key frame through either flag word. The request has to reach the
  // encoder before this picture is coded.
  if ((c->lpdwFlags && (*c->lpdwFlags & kVp6AviifKeyframe)) || (c->dwFlags & kVp6IcCompressKeyframe))
    Vp6EncoderControl(inst->encoder, 0, 0);
  // Both tests are needed. kVp6IcmEnableAlpha can change the mode during a run, but the alpha
  // encoder is created in a begin, so alpha switched on midway has no encoder until the next one.
  const bool alpha = inst->alphaMode && inst->alphaEncoder;
  const uint32_t offset = alpha ? 3 : 0;
  // The offset is subtracted from this unsigned capacity below, so a smaller capacity would wrap
  // to a huge one.
  if (capacity <= offset)
    return kVp6IcBadParam;
  Vp6PictureDescriptor& d = inst->inputPlanes;
  // The planes may end up pointing straight into the caller's sample, so they are good just while
  // this message runs.
  if (Vp6ConvertInput(in->biCompression, in->biBitCount, static_cast<const uint8_t*>(c->lpInput), pictureBytes, &d,
                      inst->inputBuffers) != 0)
    return kVp6IcBadFormat;

  uint8_t* out = static_cast<uint8_t*>(c->lpOutput);
  const Vp6InputPlanes colour = {d.y, d.u, d.v, d.yStride, d.uvStride, d.width, d.height};
  int key = 0;
  const uint32_t colourBytes = Encode(inst, inst->encoder, &colour, out + offset, capacity - offset, &key);
  c->lpbiOutput->biSizeImage = colourBytes;
  // An empty result is not reported as a key frame, even if the encoder set key.
  if (c->lpdwFlags)
    *c->lpdwFlags = key && colourBytes ? kVp6AviifKeyframe : 0;

  if (alpha) {
    c->lpbiOutput->biSizeImage = 0;
    if (colourBytes != 0) {
      // With alpha, the output holds three length bytes, the colour frame and then the alpha
      // frame. The length is stored high byte first, so 70000 becomes 1, 17, 112, and it tells a
      // reader where the alpha frame starts.
      out[0] = uint8_t(colourBytes >> 16);
      out[1] = uint8_t(colourBytes >> 8);
      out[2] = uint8_t(colourBytes);
      // A colour key frame forces one in the alpha stream too, so decoding can start at the same
      // picture in both.
      if (key)
        Vp6EncoderControl(inst->alphaEncoder, 0, 0);
      const size_t area = size_t(d.width) * size_t(d.height);
      const uint8_t* zero = inst->alphaFrame + area;
      // A null d.alpha means the input format has no alpha, and the constant 255 plane is coded
      // instead. Real alpha shares the luma stride, which may be negative for a bottom-up picture
      // used in place, while the constant plane is packed at d.width. Both chroma pointers share
      // one zero plane.
      const Vp6InputPlanes planes = {d.alpha ? d.alpha : inst->alphaFrame, zero, zero,
                                     d.alpha ? d.yStride : d.width, d.width / 2, d.width, d.height};
      int alphaKey = 0;
      const uint32_t used = offset + colourBytes;
      const uint32_t alphaBytes = Encode(inst, inst->alphaEncoder, &planes, out + used, capacity - used, &alphaKey);
      c->lpbiOutput->biSizeImage = used + alphaBytes;
    }
    // Updated after both frames are coded, so colour and alpha take the same branch in Encode and
    // get the same time.
    inst->prevFrameTime = inst->nextFrameTime;
  }
  if (c->lpckid)
    *c->lpckid = kChunkId;
  return kVp6IcOk;
}

intptr_t Vp6SetAlphaMode(Vp6CompressorInstance* inst, const int32_t* mode)
{
  if (!inst || !mode)
    return kVp6IcBadParam;
  // The alpha encoder is created along with the colour one, so the mode has to be chosen before a
  // begin.
  if (inst->encoder)
    return kVp6IcUnsupported;
  inst->alphaMode = *mode;
  return kVp6IcOk;
}

// The picture becomes the last and the golden reference. Without an encoder there is no
// reference to set here: a picture of the begun size is accepted and left alone.
intptr_t Vp6SetReferenceFrame(Vp6CompressorInstance* inst, const Vp6BitmapInfoHeader* header, const void* bits)
{
  if (!inst)
    return kVp6IcError;
  if (!header || !bits)
    return kVp6IcBadParam;
  const size_t pictureBytes =
      Vp6InputPictureBytes(header->biCompression, header->biBitCount, header->biWidth, header->biHeight);
  if (pictureBytes == 0 || (header->biSizeImage != 0 && header->biSizeImage < pictureBytes))
    return kVp6IcBadFormat;
  if (!inst->encoder)
    return header->biWidth == inst->begunWidth && Magnitude(header->biHeight) == Magnitude(inst->begunHeight)
               ? kVp6IcOk
               : kVp6IcBadFormat;
  // Unlike a compressed picture, a reference must match the begun height in sign too, so its row
  // order is the one the conversion will use.
  if (header->biWidth != inst->begunWidth || header->biHeight != inst->begunHeight || !inst->inputBuffers ||
      !inst->inputBuffers->planes)
    return kVp6IcBadFormat;
  Vp6PictureDescriptor& d = inst->inputPlanes;
  if (Vp6ConvertInput(header->biCompression, header->biBitCount, static_cast<const uint8_t*>(bits), pictureBytes,
                      &d, inst->inputBuffers) != 0)
    return kVp6IcBadFormat;
  const Vp6InputPlanes planes = {d.y, d.u, d.v, d.yStride, d.uvStride, d.width, d.height};
  return Vp6EncoderSetReferenceFrame(inst->encoder, &planes) == 0 ? kVp6IcOk : kVp6IcError;
}

intptr_t Vp6SetScaling(Vp6CompressorInstance* inst, const char* text)
{
  if (!inst)
    return kVp6IcError;
  // With no encoder the text is not even parsed, and the message succeeds without storing
  // anything.
  if (!inst->encoder)
    return kVp6IcOk;
  if (!text)
    return kVp6IcBadParam;
  int32_t v[4];
  // Four numbers must parse, so a text such as "4 5 3" is refused before the encoder sees it.
  if (std::sscanf(text, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) != 4)
    return kVp6IcBadParam;
  // The encoder refuses ratios it cannot code; then the settings keep theirs.
  if (Vp6EncoderSetScaling(inst->encoder, text) != 0)
    return kVp6IcBadParam;
  inst->settings.HRatio = v[0];
  inst->settings.HScale = v[1];
  inst->settings.VRatio = v[2];
  inst->settings.VScale = v[3];
  return kVp6IcOk;
}

}  // namespace

uint32_t Vp6MaxCompressedBytes(int32_t width, int32_t height)
{
  // Two bytes per padded pixel plus 4096: 320x240 gives 153600 + 4096 = 157696. The product is
  // formed in 64 bits and then held to INT32_MAX, so the result also fits a signed 32-bit size.
  const int64_t bytes = int64_t(Padded(width)) * Padded(Magnitude(height)) * 2 + 4096;
  return bytes > INT32_MAX ? uint32_t(INT32_MAX) : uint32_t(bytes);
}

// The meaning of the answer depends on the message: an open returns the instance pointer or 0,
// size queries return byte counts, and most others return a result code. Messages without a case
// are answered as unsupported.
intptr_t Vp6DriverProc(uintptr_t instance, void* /*driverHandle*/, uint32_t message, intptr_t lParam1,
                       intptr_t lParam2)
{
  Vp6CompressorInstance* inst = InstanceOf(instance);
  switch (message) {
  case kVp6DrvLoad:
    Vp6Load();
    return 1;
  case kVp6DrvEnable:
  case kVp6DrvDisable:
    return kVp6IcUnsupported;
  case kVp6DrvOpen: {
    const auto* open = reinterpret_cast<const Vp6IcOpen*>(lParam2);
    if (!open || (open->dwFlags != 1 && open->dwFlags != 2))
      return 0;
    // An open counts as a load of its own, undone by the close or by a failed open. Load, open,
    // close and free thus take the count through 1, 2, 1 and 0.
    Vp6Load();
    Vp6CompressorInstance* opened = Vp6Open(open->dwFlags);
    if (!opened) {
      Vp6Free();
      return 0;
    }
    Vp6SelectProfile(opened, open);
    return reinterpret_cast<intptr_t>(opened);
  }
  case kVp6DrvClose:
    // A close without an instance has no open to balance, so the load count is left alone.
    if (inst) {
      Vp6Close(inst);
      Vp6Free();
    }
    return 1;
  case kVp6DrvFree:
    Vp6Free();
    return 1;
  case kVp6IcmCompressGetFormat:
    return Vp6CompressGetFormat(inst, reinterpret_cast<const Vp6BitmapInfoHeader*>(lParam1),
                                reinterpret_cast<Vp6BitmapInfoHeader*>(lParam2));
  case kVp6IcmCompressGetSize:
    return Vp6CompressGetSize(reinterpret_cast<const Vp6BitmapInfoHeader*>(lParam1));
  case kVp6IcmCompressQuery:
    return Vp6CompressQuery(inst, reinterpret_cast<const Vp6BitmapInfoHeader*>(lParam1),
                            reinterpret_cast<const Vp6BitmapInfoHeader*>(lParam2));
  case kVp6IcmCompressBegin:
    if (!inst)
      return kVp6IcError;
    return Vp6CompressBegin(inst, reinterpret_cast<const Vp6BitmapInfoHeader*>(lParam1),
                            reinterpret_cast<const Vp6BitmapInfoHeader*>(lParam2));
  case kVp6IcmCompress:
    return Vp6CompressFrame(inst, reinterpret_cast<const Vp6IcCompress*>(lParam1));
  case kVp6IcmCompressEnd:
    return Vp6CompressEnd(inst);
  case kVp6IcmCompressFramesInfo:
    return Vp6CompressFramesInfo(inst, reinterpret_cast<const Vp6IcCompressFrames*>(lParam1));
  case kVp6IcmSetReferenceFrame:
    return Vp6SetReferenceFrame(inst, reinterpret_cast<const Vp6BitmapInfoHeader*>(lParam1),
                                reinterpret_cast<const void*>(lParam2));
  case kVp6IcmSetScaling:
    return Vp6SetScaling(inst, reinterpret_cast<const char*>(lParam1));
  case kVp6IcmRecoveryFrame:
    if (!inst)
      return kVp6IcError;
    // Without an encoder there is nothing to recover, and the message still succeeds.
    if (inst->encoder)
      Vp6EncoderControl(inst->encoder, 262, 1);
    return kVp6IcOk;
  case kVp6IcmSetAlpha:
    return Vp6SetAlphaMode(inst, reinterpret_cast<const int32_t*>(lParam1));
  case kVp6IcmGetAlpha:
    if (!inst || !lParam1)
      return kVp6IcBadParam;
    *reinterpret_cast<int32_t*>(lParam1) = inst->alphaMode;
    return kVp6IcOk;
  case kVp6IcmEnableAlpha:
    if (!inst)
      return kVp6IcError;
    // Unlike kVp6IcmSetAlpha, this is accepted during a run. Setting 0 stops the alpha part from
    // the next picture on.
    inst->alphaMode = int32_t(lParam1);
    return kVp6IcOk;
  case kVp6IcmSetFrameTime:
    if (!inst)
      return kVp6IcError;
    if (!lParam1)
      return kVp6IcBadParam;
    // The 8 bytes are copied rather than read through a typed pointer, so the caller's address
    // need not be aligned.
    std::memcpy(&inst->nextFrameTime, reinterpret_cast<const void*>(lParam1), sizeof(uint64_t));
    return kVp6IcOk;
  case kVp6IcmGetFrameStatistic:
    if (!inst || !inst->encoder)
      return kVp6IcError;
    if (!lParam1)
      return kVp6IcBadParam;
    *reinterpret_cast<int32_t*>(lParam1) = inst->encoder->frameStatistic;
    return kVp6IcOk;
  case kVp6IcmGetState:
    return Vp6GetState(inst, reinterpret_cast<uint8_t*>(lParam1), lParam2);
  case kVp6IcmSetState:
    return Vp6SetState(inst, reinterpret_cast<const uint8_t*>(lParam1), lParam2);
  case kVp6IcmGetInfo:
    return Vp6GetInfo(inst, reinterpret_cast<Vp6IcInfo*>(lParam1), lParam2);
  case kVp6IcmAbout:
    return lParam1 == -1 ? kVp6IcOk : kVp6IcUnsupported;
  default:
    return kVp6IcUnsupported;
  }
}
