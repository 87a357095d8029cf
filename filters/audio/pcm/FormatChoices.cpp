/*
 * Lists output formats in order of preference by combining the permitted bits, channel counts and
 * rates. RatesNearest orders the rates, and OutputChoices nests the three lists so that the wanted
 * shape comes out first.
 */
#include "filters/audio/pcm/FormatChoices.h"

#include <algorithm>

namespace sonquill {

const uint32_t kCommonRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
const size_t kCommonRateCount = sizeof kCommonRates / sizeof kCommonRates[0];

namespace {

uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// The source's rate, then the common rates nearest first (ties: the higher first).
std::vector<uint32_t> RatesNearest(uint32_t rate, bool free)
{
    std::vector<uint32_t> rates = {rate};
    if (!free)
        return rates;
    std::vector<uint32_t> others(kCommonRates, kCommonRates + kCommonRateCount);
    // The source's rate already leads the list; leaving it here would offer it twice.
    others.erase(std::remove(others.begin(), others.end(), rate), others.end());
    std::stable_sort(others.begin(), others.end(), [rate](uint32_t a, uint32_t b) {
        const uint32_t da = Distance(a, rate), db = Distance(b, rate);
        // For a rate of 10000 the order is 11025, then 12000 ahead of 8000, both being 2000 away.
        return da != db ? da < db : a > b;
    });
    rates.insert(rates.end(), others.begin(), others.end());
    return rates;
}

}  // namespace

std::vector<PcmShape> OutputChoices(const PcmShape &wanted, const FreeParts &free)
{
    std::vector<PcmShape> choices;
    // An invalid wish gives an empty list, not a substitute.
    if (!IsValidShape(wanted))
        return choices;
    std::vector<uint32_t> bits = {wanted.bits};
    if (free.bits && wanted.bits != 16)
        bits.push_back(16);
    std::vector<uint32_t> channels = {wanted.channels};
    if (free.channels)
        channels.push_back(wanted.channels == 1 ? 2 : 1);
    const std::vector<uint32_t> rates = RatesNearest(wanted.rate, free.rate);
    // The innermost loop varies first. From 48000 Hz stereo at 24 bits with everything free, the
    // rates run through in stereo, then in mono, and then both again at 16 bits.
    for (uint32_t b : bits)
        for (uint32_t c : channels)
            for (uint32_t r : rates) {
                const PcmShape shape{r, c, b};
                if (IsValidShape(shape))
                    choices.push_back(shape);
            }
    return choices;
}

}  // namespace sonquill
