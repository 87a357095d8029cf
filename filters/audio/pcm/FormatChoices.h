// The formats the audio filter offers on its output, best first. The first is the one asked
// for; the parts of it the engine left to the source ("as the source") may change, so that an
// encoder that refuses the source's own format still finds the nearest it takes: first other
// rates (the nearest first), then the other channel count, then 16 bits.
#pragma once

#include <cstddef>
#include <vector>

#include "filters/audio/pcm/PcmShape.h"

namespace sonquill {

// Which parts of the wanted shape may change.
struct FreeParts {
    bool rate = false;
    bool channels = false;
    bool bits = false;
};

// The common sample rates an encoder may take (Hz, rising).
extern const uint32_t kCommonRates[];
extern const size_t kCommonRateCount;

// The wanted shape first, then its variants in the order above; every shape valid
// (IsValidShape) and none twice. Only the wanted shape when nothing is free.
std::vector<PcmShape> OutputChoices(const PcmShape &wanted, const FreeParts &free);

}  // namespace sonquill
