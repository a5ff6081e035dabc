// Clamp-to-edge box blur of three-channel rows through running sums: constant cost per sample
// whatever the radius. The vertical pass walks strips of 500 columns row by row, so the rows of a
// strip stay in cache.

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine/filters.h"
#include "engine/memory.h"

namespace {

constexpr int kChannels = 3;
constexpr ptrdiff_t kStripColumns = 500;

// Integer samples sum exactly in 64 bits; float samples in double.
template <class T> using Sum = std::conditional_t<std::is_integral_v<T>, int64_t, double>;

// trunc((half size - 1) * fraction) in single precision; 0 means no blur that way. Fractions
// above 1 cannot reach past the image: the radius stops at its size.
int box_radius(int size, float fraction) {
    const float r = float(size / 2 - 1) * fraction;
    return r >= float(size) ? size : r >= 1.f ? int(r) : 0;
}

// The window [i - radius, i + radius] clamped to [0, n): its sum one step before i = 0 is
// (radius + 2) * s(0) + s(1) + ... + s(radius - 1); each step adds the entering sample and
// drops the leaving one.
template <class T> struct Window {
    ptrdiff_t radius, n;
    double norm; // 1 / (2 radius + 1)

    template <class At> Sum<T> initial(At at) const {
        Sum<T> sum = Sum<T>(radius + 2) * at(0);
        for (ptrdiff_t i = 1; i < radius; ++i)
            sum += at(std::min(i, n - 1));
        return sum;
    }
    ptrdiff_t entering(ptrdiff_t i) const { return std::min(i + radius, n - 1); }
    ptrdiff_t leaving(ptrdiff_t i) const { return std::max(i - radius - 1, ptrdiff_t(0)); }
    T mean(Sum<T> sum) const { return T(std::trunc(double(sum) * norm)); }
};

template <class T> Window<T> window(int radius, int n) {
    return {radius, n, 1.0 / (2.0 * radius + 1)};
}

template <class T> void horizontal(const T* src, T* dst, int width, int height, int rx) {
    const Window<T> w = window<T>(rx, width);
    for (ptrdiff_t y = 0; y < height; ++y) {
        const T* in = src + y * width * kChannels;
        T* out = dst + y * width * kChannels;
        for (int c = 0; c < kChannels; ++c) {
            const auto at = [&](ptrdiff_t x) { return in[x * kChannels + c]; };
            Sum<T> sum = w.initial(at);
            for (ptrdiff_t x = 0; x < width; ++x) {
                sum += at(w.entering(x));
                sum -= at(w.leaving(x));
                out[x * kChannels + c] = w.mean(sum);
            }
        }
    }
}

template <class T> void vertical(const T* src, T* dst, int width, int height, int ry) {
    const Window<T> w = window<T>(ry, height);
    const ptrdiff_t stride = ptrdiff_t(width) * kChannels;
    VekScratch<Sum<T>> sums(size_t(std::min(ptrdiff_t(width), kStripColumns)) * kChannels);
    for (ptrdiff_t x0 = 0; x0 < width; x0 += kStripColumns) {
        const ptrdiff_t n = std::min(ptrdiff_t(width) - x0, kStripColumns) * kChannels;
        const T* in = src + x0 * kChannels;
        T* out = dst + x0 * kChannels;
        for (ptrdiff_t j = 0; j < n; ++j)
            sums[j] = w.initial([&](ptrdiff_t y) { return in[y * stride + j]; });
        for (ptrdiff_t y = 0; y < height; ++y) {
            const T* enter = in + w.entering(y) * stride;
            const T* leave = in + w.leaving(y) * stride;
            for (ptrdiff_t j = 0; j < n; ++j) {
                sums[j] += enter[j];
                sums[j] -= leave[j];
                out[y * stride + j] = w.mean(sums[j]);
            }
        }
    }
}

template <class T> void box_blur(float fraction, const T* src, T* dst, int width, int height) {
    if (!src || !dst || width <= 0 || height <= 0) return;
    const size_t count = size_t(width) * size_t(height) * kChannels;
    const int rx = box_radius(width, fraction);
    if (rx == 0) {
        if (src != dst) std::copy_n(src, count, dst);
        return;
    }
    const int ry = box_radius(height, fraction);
    VekScratch<T> rows(count);
    horizontal(src, rows.get(), width, height, rx);
    if (ry == 0)
        std::copy_n(rows.get(), count, dst);
    else
        vertical(rows.get(), dst, width, height, ry);
}

} // namespace

void boxBlurRGB16(float fraction, const uint16_t* src, uint16_t* dst, int width, int height) {
    box_blur(fraction, src, dst, width, height);
}

void boxBlurRGB8(float fraction, const uint8_t* src, uint8_t* dst, int width, int height) {
    box_blur(fraction, src, dst, width, height);
}

void boxBlurRGBF(float fraction, const float* src, float* dst, int width, int height) {
    box_blur(fraction, src, dst, width, height);
}
