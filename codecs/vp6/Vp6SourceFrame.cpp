// Source frame preparation, resampling levels and explicit scaling.
#include "codecs/vp6/Vp6SourceFrame.h"

#include <cstdio>
#include <cstring>

#include "codecs/vp6/Vp6EncoderLife.h"
#include "codecs/vp6/kernels/Vp6Scaler.h"

namespace {

const int kLargestSide = 4080;  // 255 macroblocks: the header's count fields

// Copies a plane, repeating its last column and row where the target is larger.
void CopyPlane(const uint8_t* src, int32_t srcStride, int w, int h, uint8_t* dst, int32_t dstStride, int dw, int dh)
{
  for (int y = 0; y < dh; ++y) {
    const uint8_t* row = src + int64_t(y < h ? y : h - 1) * srcStride;
    uint8_t* out = dst + int64_t(y) * dstStride;
    const int n = w < dw ? w : dw;
    std::memcpy(out, row, size_t(n));
    std::memset(out + n, row[n - 1], size_t(dw - n));
  }
}

bool Unscaled(const Vp6Encoder* e)
{
  return e->codedHRatio == e->codedHScale && e->codedVRatio == e->codedVScale;
}

// Horizontal and vertical ratios of a resampling level (numerator, denominator).
void LevelRatios(int level, int32_t ratios[4])
{
  static const int32_t kLevels[6][4] = {{1, 1, 1, 1}, {4, 5, 1, 1}, {4, 5, 4, 5},
                                        {3, 5, 4, 5}, {3, 5, 3, 5}, {1, 2, 1, 2}};
  const int32_t* r = kLevels[level >= 1 && level <= 5 ? level : 0];
  std::memcpy(ratios, r, sizeof(kLevels[0]));
}

int CodedSide(int side, int32_t num, int32_t den)
{
  const int scaled = static_cast<int>(Vp6ScaledLength(uint32_t(side), uint32_t(den), uint32_t(num)));
  return (scaled + 15) / 16 * 16;
}

}  // namespace

void Vp6CopyPicture(Vp6Encoder* e, const Vp6InputPlanes* in, Vp6FrameBuffer* f)
{
  const int cw = (in->width + 1) / 2, ch = (in->height + 1) / 2;
  if (Unscaled(e)) {
    CopyPlane(in->y, in->yStride, in->width, in->height, f->yPlane, f->yStride, f->yWidth, f->yHeight);
    CopyPlane(in->u, in->uvStride, cw, ch, f->uPlane, f->uvStride, f->uvWidth, f->uvHeight);
    CopyPlane(in->v, in->uvStride, cw, ch, f->vPlane, f->uvStride, f->uvWidth, f->uvHeight);
    return;
  }
  const Vp6ScaleSource source = {in->width, in->height, in->yStride, cw, ch, in->uvStride, in->y, in->u, in->v};
  const int paddedHeight = (in->height + 15) / 16 * 16;
  const int workRows = f->yHeight * 2 == paddedHeight ? 9 : 11;
  Vp6ScaleFrame(&source, f, e->scaleWork, workRows, uint32_t(e->codedHScale), uint32_t(e->codedHRatio),
                uint32_t(e->codedVScale), uint32_t(e->codedVRatio), 0);
}

bool Vp6PrepareDenoiser(Vp6Encoder* e)
{
  if (!e->noiseLevel)
    return true;
  const size_t bytes = size_t(e->source.yWidth) * e->source.yHeight * 3 / 2;
  return e->denoiser.bytes == bytes || Vp6DenoiserInit(&e->denoiser, bytes) != 0;
}

void Vp6CopySourceFrame(Vp6Encoder* e, const Vp6InputPlanes* in, bool resetDenoiser)
{
  Vp6CopyPicture(e, in, &e->source);
  if (e->noiseLevel && Vp6PrepareDenoiser(e)) {
    if (resetDenoiser)
      e->denoiser.frameCount = 0;
    Vp6DenoiseFrame(&e->denoiser, &e->source, e->noiseLevel);
  }
  Vp6ExtendFrameBorders(&e->source);
}

int Vp6ApplyResampleLevel(Vp6Encoder* e, const Vp6InputPlanes* in)
{
  int32_t r[4];
  if (e->explicitScaling) {
    r[0] = e->explicitHRatio, r[1] = e->explicitHScale, r[2] = e->explicitVRatio, r[3] = e->explicitVScale;
  } else {
    LevelRatios(e->resamplingAllowed ? e->resampleLevel : 0, r);
  }
  const int w = CodedSide(in->width, r[0], r[1]), h = CodedSide(in->height, r[2], r[3]);
  if (w != e->width || h != e->height || !e->macroblocks) {
    if (Vp6EncoderSetFrameSize(e, w, h) != 0)
      return -1;
    Vp6ResetStreamState(e);
  }
  e->codedHRatio = r[0], e->codedHScale = r[1], e->codedVRatio = r[2], e->codedVScale = r[3];
  e->resizePending = 0;
  Vp6CopySourceFrame(e, in, true);
  const int64_t target = int64_t(e->keyFrameTargetUncapped) * (w + h) / (in->width + in->height);
  e->keyFrameTarget = static_cast<int32_t>(target > e->bitsPerSecond / 2 ? e->bitsPerSecond / 2 : target);
  return 0;
}

int Vp6EncoderSetScaling(Vp6Encoder* e, const char* text)
{
  int hNum = 0, hDen = 0, vNum = 0, vDen = 0;
  if (!text || std::sscanf(text, "%d %d %d %d", &hNum, &hDen, &vNum, &vDen) != 4)
    return -1;
  if (hNum <= 0 || hDen <= 0 || vNum <= 0 || vDen <= 0)
    return -1;
  // The scaled picture must still fit the header's macroblock counts.
  if (e->inputWidth > 0 && (CodedSide(e->inputWidth, hNum, hDen) > kLargestSide ||
                            CodedSide(e->inputHeight, vNum, vDen) > kLargestSide))
    return -1;
  e->explicitHRatio = hNum, e->explicitHScale = hDen, e->explicitVRatio = vNum, e->explicitVScale = vDen;
  e->explicitScaling = 1;
  e->forceKeyFrame = 1;
  return 0;
}

int Vp6EncoderSetReferenceFrame(Vp6Encoder* e, const Vp6InputPlanes* in)
{
  if (!e->macroblocks || !in || in->width <= 0 || in->height <= 0)
    return -1;
  Vp6CopyPicture(e, in, &e->lastFrame);
  Vp6ExtendFrameBorders(&e->lastFrame);
  Vp6CopyFrame(&e->lastFrame, &e->goldenFrame);
  return 0;
}
