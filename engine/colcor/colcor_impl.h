#pragma once
// What the 16-bit and 8-bit corrections share: the parameter layout, the identity test, the
// float-to-integer rule and the checking entry around each format's kernel.

#include <cstddef>
#include <cstring>
#include <new>

namespace vek_colcor {

enum Param { kHue = 0, kLumaGain = 1, kChromaGain = 2, kLow = 3, kHigh = 6, kGamma = 9 };

inline constexpr float kIdentity[12] = {0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1};

// Bound of the integer levels and 8-bit matrix products: a difference of two levels and a sum of
// three products stay exact ints.
inline constexpr int kIntLimit = 1 << 29;

inline bool is_identity(const float* p) {
    for (int i = 0; i < 12; ++i)
        if (!(p[i] == kIdentity[i])) return false;
    return true;
}

// Clamp first, then truncate; NaN gives lo.
template <class T> int clamp_trunc(T v, int lo, int hi) {
    return v >= T(hi) ? hi : v > T(lo) ? int(v) : lo;
}

// Checks the arguments, copies on the identity, otherwise runs correct(dst, src, count, params).
template <class Pixel, class Correct>
int correct_entry(Pixel* dst, const Pixel* src, int count, const float* params, Correct correct) {
    if (!dst || !src || !params || count < 0) return -2;
    if (is_identity(params)) {
        if (dst != src) std::memmove(dst, src, size_t(count) * sizeof(Pixel));
        return 1;
    }
    try {
        correct(dst, src, count, params);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    return 0;
}

} // namespace vek_colcor
