// Geometry of the resizer's pictures: 24-bit bottom-up DIBs (rows padded to 4 bytes, blue,
// green, red per pixel, the first row in memory the bottom row as seen).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

struct PictureSize {
  int width;
  int height;
};

// A rectangle in memory rows: y counts from the first row in memory (the bottom as seen).
struct PictureRegion {
  int x;
  int y;
  int width;
  int height;
};

// Crop margins as seen: top is the top edge of the picture as shown.
struct CropMargins {
  int left;
  int top;
  int right;
  int bottom;
};

// Largest picture side accepted anywhere in the picture path.
constexpr int kMaxPictureSide = 16384;

// Row size in bytes of a 24-bit picture w pixels wide, ((w * 24 + 31) / 32) * 4; 0 when w is
// not in 1..kMaxPictureSide.
int PictureStride(int width);

// PictureStride(width) x height; 0 when either side is not in 1..kMaxPictureSide.
uint32_t PictureImageSize(int width, int height);

// Whether the margins fit a picture of this size: none negative, left < width, top < height,
// left + right < width, top + bottom < height.
bool CropMarginsFit(const CropMargins& crop, int width, int height);

// The source region after cropping: the whole picture unless cropping is on and the margins
// fit; the y origin is the bottom margin because rows are stored bottom-up.
PictureRegion CropRegion(int width, int height, bool cropEnabled, const CropMargins& crop);

struct OutputSizeRequest {
  int width;             // configured; 0 takes the input's
  int height;            // configured; 0 takes the input's
  bool keepAspect;
  bool letterBox;
  bool inputConnected;
  int inputWidth;
  int inputHeight;
  bool cropEnabled;
  CropMargins crop;
};

// The output picture size: the configured size, or with keepAspect and no letterBox the
// largest size of the (cropped) input's ratio inside it, width rounded up to a multiple of 4
// and height to a multiple of 2 (never below 4 x 2).
PictureSize ComputeOutputSize(const OutputSizeRequest& request);

// How the region is scaled into the output: factors and where the picture starts.
struct Placement {
  double xFactor;
  double yFactor;
  int offsetColumns;  // black columns left of the picture
  int offsetRows;     // black rows before the picture in memory
  size_t offsetBytes; // offsetColumns * 3 + offsetRows * output stride
};

// Factors output / region per axis; with keepAspect and factors more than 0.01 apart the
// larger becomes the smaller and the picture is centred between black bars.
Placement ComputePlacement(int regionWidth, int regionHeight, PictureSize output,
                           int outputStride, bool keepAspect);

// Square-pixel size of a picture shown at aspectX : aspectY. When the stored picture is wider
// than shown, the width shrinks to height x aspectX / aspectY rounded down to a multiple of 4;
// otherwise the height shrinks to width x aspectY / aspectX. Returns false, leaving *corrected
// alone, when nothing is to be done: no aspect (a zero or negative part), the stored ratio is
// already the shown one, or the corrected side would be 0.
bool SquarePixelSize(int width, int height, int64_t aspectX, int64_t aspectY,
                     PictureSize* corrected);

// The same for a VIDEOINFOHEADER's pixels-per-metre values X and Y, shown at W x Y : H x X.
bool SquarePixelSizeFromPels(int width, int height, int32_t xPelsPerMeter, int32_t yPelsPerMeter,
                             PictureSize* corrected);

// The preview's place in a window area: the picture's ratio fitted into the area and centred.
struct PreviewFit {
  int width;
  int height;
  int x;
  int y;
};

// False when the area or the picture has no size.
bool FitPreview(PictureSize area, PictureSize picture, PreviewFit* fit);

// Resizer interpolation table, indexed by the settings' interpolation value 0..5.
struct InterpolationEntry {
  const char* text;   // as shown on the property page
  uint32_t value;     // the resize mode passed to the resize
};

constexpr int kInterpolationCount = 6;
extern const InterpolationEntry kInterpolationTable[kInterpolationCount];

// The resize mode for an index, or 0 for an index outside 0..5.
uint32_t InterpolationValue(int index);

}  // namespace kv
