#include "platform/widgets/Gradient.h"

namespace {

uint32_t Channel(uint32_t color, int shift)
{
    return (color >> shift) & 0xFF;
}

uint32_t Lerp(uint32_t from, uint32_t to, int num, int den)
{
    if (den <= 0)
        return from;
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>(Channel(from, shift));
        const int b = static_cast<int>(Channel(to, shift));
        // Rounded to nearest so that both ends come out exact.
        const int value = a + ((b - a) * num * 2 + (b >= a ? den : -den)) / (2 * den);
        result |= static_cast<uint32_t>(value & 0xFF) << shift;
    }
    return result;
}

} // namespace

uint32_t GradientStepColor(uint32_t top, uint32_t middle, uint32_t bottom, int steps, int index)
{
    if (steps < 2)
        return top;
    if (index < 0)
        index = 0;
    if (index >= steps)
        index = steps - 1;
    const int half = steps / 2;
    if (index < half)
        return Lerp(top, middle, index, half - 1);
    return Lerp(middle, bottom, index - half, steps - half - 1);
}

int GradientBandOfRow(int row, int height, int steps)
{
    if (height <= 1 || steps <= 1)
        return 0;
    if (row < 0)
        row = 0;
    if (row >= height)
        row = height - 1;
    // The first row shows the first band and the last row the last one, whatever the height.
    return static_cast<int>(static_cast<long long>(row) * (steps - 1) / (height - 1));
}
