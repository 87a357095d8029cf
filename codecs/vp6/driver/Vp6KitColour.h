// The kit's colour conversion into planar 4:2:0 (BT.601 studio range): packed YUY2, 24-bit
// BGR and 32-bit BGRA pictures of width x height, read top row first from `source` with a
// signed byte stride. Chroma is the mean of each 2 x 2 block (the last column or row counts
// twice on odd sides); chroma stride is half the luma stride.
#pragma once
#include <cstdint>

void Vp6KitYuy2ToI420(const uint8_t* source, int width, int height, uint8_t* y, uint8_t* u, uint8_t* v,
                      int32_t sourceStride, int32_t yStride);
void Vp6KitBgr24ToI420(const uint8_t* source, int width, int height, uint8_t* y, uint8_t* u, uint8_t* v,
                       int32_t sourceStride, int32_t yStride);
// Also copies byte 3 of every pixel into `alpha` (stride `yStride`) when it is not null.
void Vp6KitBgra32ToI420(const uint8_t* source, int width, int height, uint8_t* y, uint8_t* u, uint8_t* v,
                        uint8_t* alpha, int32_t sourceStride, int32_t yStride);
