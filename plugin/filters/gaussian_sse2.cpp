#if defined(__SSE2__)

#include <algorithm>
#include <emmintrin.h>

#include "plugin/filters/gaussian_impl.h"

namespace {

// Four channels as two pairs of doubles; every operation mirrors filterLineScalar's, in the
// same order, so both give the same bits.
struct Quad {
    __m128d lo, hi;
};

Quad load(const double* p) {
    return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)};
}
void store(double* p, Quad q) {
    _mm_storeu_pd(p, q.lo);
    _mm_storeu_pd(p + 2, q.hi);
}
Quad splat(double v) {
    return {_mm_set1_pd(v), _mm_set1_pd(v)};
}
Quad operator+(Quad a, Quad b) {
    return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)};
}
Quad operator-(Quad a, Quad b) {
    return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)};
}
Quad operator*(Quad a, Quad b) {
    return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)};
}
Quad operator/(Quad a, Quad b) {
    return {_mm_div_pd(a.lo, b.lo), _mm_div_pd(a.hi, b.hi)};
}

} // namespace

void filterLineSse2(const DericheFilter& f, const double* x, double* y, std::size_t n, int) {
    const std::size_t taps = std::min(n, f.weights.size());
    const Quad n0 = splat(f.n0), n1 = splat(f.n1), n2 = splat(f.n2), n3 = splat(f.n3);
    const Quad m1 = splat(f.m1), m2 = splat(f.m2), m3 = splat(f.m3), m4 = splat(f.m4);
    const Quad d1 = splat(f.d1), d2 = splat(f.d2), d3 = splat(f.d3), d4 = splat(f.d4);
    const Quad norm = splat(f.norm);

    // Edge values: Gaussian-weighted means of the samples nearest to each end.
    Quad left = splat(0), right = splat(0);
    double wsum = 0;
    for (std::size_t k = 0; k < taps; ++k) {
        const Quad w = splat(f.weights[k]);
        left = left + w * load(x + 4 * k);
        right = right + w * load(x + 4 * (n - 1 - k));
        wsum += f.weights[k];
    }
    left = left / splat(wsum);
    right = right / splat(wsum);

    // Causal recursion, from the steady state of the left edge value.
    Quad x1 = left, x2 = left, x3 = left;
    Quad y1 = left * splat(f.causalGain), y2 = y1, y3 = y1, y4 = y1;
    for (std::size_t i = 0; i < n; ++i) {
        const Quad xi = load(x + 4 * i);
        const Quad v =
            n0 * xi + n1 * x1 + n2 * x2 + n3 * x3 - d1 * y1 - d2 * y2 - d3 * y3 - d4 * y4;
        store(y + 4 * i, v);
        x3 = x2, x2 = x1, x1 = xi;
        y4 = y3, y3 = y2, y2 = y1, y1 = v;
    }

    // Anti-causal recursion from the right edge, summed into the causal result.
    x1 = right, x2 = right, x3 = right;
    Quad x4 = right;
    y1 = right * splat(f.anticausalGain), y2 = y1, y3 = y1, y4 = y1;
    for (std::size_t i = n; i-- > 0;) {
        const Quad v =
            m1 * x1 + m2 * x2 + m3 * x3 + m4 * x4 - d1 * y1 - d2 * y2 - d3 * y3 - d4 * y4;
        store(y + 4 * i, (load(y + 4 * i) + v) * norm);
        x4 = x3, x3 = x2, x2 = x1, x1 = load(x + 4 * i);
        y4 = y3, y3 = y2, y2 = y1, y1 = v;
    }
}

#endif
