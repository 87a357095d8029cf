// The VP6 encoder's single entry: an installable-codec driver procedure that the Flash-video
// kit calls in-process (never registered with the system's codec manager).
//
// Settled here, beyond the convention's messages:
// - Every message checks its instance; the frame-time and statistics messages answer
//   ICERR_ERROR without one (or without an encoder), ICERR_BADPARAM for a null pointer.
// - Sizes outside 1..4080 (either side) are refused like an unaccepted format.
// - A compressed frame, with the alpha frame when there is one, never runs past the maximum
//   compressed size (nor past the output header's biSizeImage when that is set); a frame that
//   does not fit is answered with 0 bytes.
// - ICM_COMPRESS refuses a picture whose size differs from the begun one or whose
//   biSizeImage is short of it, and answers ICERR_ERROR when the instance has no buffers.
// - The alpha frame is coded from the instance's own planes: the caller's sample is read only.
// - DRV_CLOSE ends a compression run that was not ended, so the two-pass totals are written.
// - A zero frame-rate denominator in ICM_COMPRESS_FRAMES_INFO is refused (ICERR_BADPARAM).
#pragma once
#include <cstdint>

#include "codecs/vp6/driver/Vp6DriverAbi.h"

intptr_t Vp6DriverProc(uintptr_t instance, void* driverHandle, uint32_t message, intptr_t lParam1, intptr_t lParam2);

// The maximum compressed size for a picture of width x height (either sign).
uint32_t Vp6MaxCompressedBytes(int32_t width, int32_t height);
