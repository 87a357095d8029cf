// Duration texts "hh:mm:ss" and their parser; portable, no Windows headers.
#pragma once

#include <cstdint>
#include <string>

// "%2.2ld:%2.2ld:%2.2ld" of hours, minutes and seconds, each truncated toward zero;
// hours grow to as many digits as they need, negative parts keep their sign.
std::string FormatSeconds(double seconds);

// FormatSeconds of a time in 100-ns units.
std::string FormatDuration(int64_t time100ns);
void FormatDuration(std::string& out, int64_t time100ns);

// Hours, minutes and seconds separated by blanks or colons; missing parts count 0,
// parts after the third are ignored. Each part is read like strtol (sign, digits, stops
// at the first other character) and saturates at the 32-bit range; the sum is formed in
// 64 bits and clamped to +-kParseDurationLimit, so callers that store the seconds in a
// 32-bit unsigned field never see an overflowed value.
double ParseDuration(const char* text);

constexpr int64_t kParseDurationLimit = 0xFFFFFFFFLL;
