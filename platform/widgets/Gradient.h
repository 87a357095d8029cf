// Stepped three-colour gradients (top, middle at half height, bottom); portable colour math.
#pragma once

#include <cstdint>

// The COLORREF (0x00BBGGRR) of band index (0 .. steps - 1): the first half of the bands runs
// from top to middle, the second half from middle to bottom, both ends included.
uint32_t GradientStepColor(uint32_t top, uint32_t middle, uint32_t bottom, int steps, int index);

// The band a row (0 .. height - 1) of a gradient of the given height falls into; the first
// and last rows always get the first and last bands.
int GradientBandOfRow(int row, int height, int steps);
