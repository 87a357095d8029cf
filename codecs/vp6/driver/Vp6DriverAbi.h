// The installable-codec records the driver procedure reads and writes, laid out as the
// platform's video compression manager declares them (so the kit can pass its own records),
// with no Windows headers: the driver builds and is tested natively too.
#pragma once
#include <cstdint>

// Declares the records, result codes and message numbers that a caller and the driver procedure
// exchange. The message number decides how the two integer parameters are read: as pointers to
// these records, as plain values or as sizes. Field order and widths are therefore a binary
// contract, and a change to either breaks callers that pass records of their own.
struct Vp6BitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(Vp6BitmapInfoHeader) == 40, "BITMAPINFOHEADER is 40 bytes");

struct Vp6IcOpen {
  uint32_t dwSize;
  uint32_t fccType;
  uint32_t fccHandler;
  uint32_t dwVersion;
  uint32_t dwFlags;
  intptr_t dwError;
  void* pV1Reserved;
  void* pV2Reserved;
  uint32_t dnDevNode;
};

struct Vp6IcInfo {
  uint32_t dwSize;
  uint32_t fccType;
  uint32_t fccHandler;
  uint32_t dwFlags;
  uint32_t dwVersion;
  uint32_t dwVersionICM;
  // char16_t keeps these names at two bytes per character on platforms where wchar_t has four.
  char16_t szName[16];
  char16_t szDescription[128];
  char16_t szDriver[128];
};
// Six 32-bit fields take 24 bytes, and the three texts 32, 256 and 256.
static_assert(sizeof(Vp6IcInfo) == 568, "ICINFO is 568 bytes");

// The pointers make size and padding depend on the target, so caller and driver must be built for
// the same pointer width.
struct Vp6IcCompress {
  uint32_t dwFlags;
  Vp6BitmapInfoHeader* lpbiOutput;
  void* lpOutput;
  Vp6BitmapInfoHeader* lpbiInput;
  void* lpInput;
  uint32_t* lpckid;
  uint32_t* lpdwFlags;
  int32_t lFrameNum;
  uint32_t dwFrameSize;
  uint32_t dwQuality;
  Vp6BitmapInfoHeader* lpbiPrev;
  void* lpPrev;
};

struct Vp6IcCompressFrames {
  uint32_t dwFlags;
  Vp6BitmapInfoHeader* lpbiOutput;
  intptr_t lOutput;
  Vp6BitmapInfoHeader* lpbiInput;
  intptr_t lInput;
  int32_t lStartFrame;
  int32_t lFrameCount;
  int32_t lQuality;
  int32_t lDataRate;
  int32_t lKeyRate;
  uint32_t dwRate;
  uint32_t dwScale;
  uint32_t dwOverheadPerFrame;
  uint32_t dwReserved2;
  void* GetData;
  void* PutData;
};

// The first character lands in the lowest byte, so VP60 becomes 0x30365056. Going through uint8_t
// stops a negative char from spreading its sign over the higher bytes.
constexpr uint32_t Vp6FourCC(char a, char b, char c, char d)
{
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Result codes.
const intptr_t kVp6IcOk = 0;
const intptr_t kVp6IcUnsupported = -1;
const intptr_t kVp6IcBadFormat = -2;
const intptr_t kVp6IcBadParam = -6;
const intptr_t kVp6IcBadSize = -7;
const intptr_t kVp6IcError = -100;

// Messages.
enum : uint32_t {
  kVp6DrvLoad = 1,
  kVp6DrvEnable = 2,
  kVp6DrvOpen = 3,
  kVp6DrvClose = 4,
  kVp6DrvDisable = 5,
  kVp6DrvFree = 6,
  kVp6IcmCompressGetFormat = 16388,
  kVp6IcmCompressGetSize = 16389,
  kVp6IcmCompressQuery = 16390,
  kVp6IcmCompressBegin = 16391,
  kVp6IcmCompress = 16392,
  kVp6IcmCompressEnd = 16393,
  kVp6IcmCompressFramesInfo = 16454,
  kVp6IcmSetReferenceFrame = 16513,
  kVp6IcmSetScaling = 16514,
  kVp6IcmRecoveryFrame = 16515,
  kVp6IcmSetAlpha = 16532,
  kVp6IcmGetAlpha = 16533,
  kVp6IcmEnableAlpha = 16534,
  kVp6IcmSetFrameTime = 16535,
  kVp6IcmGetFrameStatistic = 16536,
  kVp6IcmGetState = 20480,
  kVp6IcmSetState = 20481,
  kVp6IcmGetInfo = 20482,
  kVp6IcmAbout = 20491,
};

// Travels both ways in the word behind lpdwFlags: the caller sets it to ask for a key frame, and
// the driver writes it back to report one. The flag below is read from dwFlags.
const uint32_t kVp6AviifKeyframe = 0x10;
const uint32_t kVp6IcCompressKeyframe = 1;
