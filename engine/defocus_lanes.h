#pragma once
// The defocus recursions on eight lines at once (private to the engine). Included by
// defocus.cpp and, built for AVX2, by defocus_avx2.cpp: internal linkage keeps the two builds
// apart.

#include <cstddef>

namespace vek_detail {

// The constants of the two-sided exponential blur of radius r.
struct ExpBlurConstants {
    std::ptrdiff_t r;
    double beta, e; // single-precision constants, held in double for the recursions
    double inv_f;   // 1 / f, f = 2 * (beta + ... + beta^r)
};

inline constexpr int kDefocusLanes = 8;

// The causal and anti-causal recursions of kDefocusLanes interleaved lines (sample x of lane l
// at a[x * lanes + l]) into res (same layout) for every x >= first; each lane gets exactly the
// arithmetic of a single line. fwd is scratch of the size of a.
[[gnu::always_inline]] static inline void defocus_lanes_body(const ExpBlurConstants& k,
                                                             const float* a, double* fwd,
                                                             float* res, std::ptrdiff_t n,
                                                             std::ptrdiff_t first) {
    constexpr int L = kDefocusLanes;
    for (int l = 0; l < L; ++l)
        fwd[l] = k.beta * a[l];
    for (std::ptrdiff_t x = 1; x < n; ++x) {
        const float* ax = a + x * L;
        double* f = fwd + x * L;
        const double* prev = f - L;
        if (x > k.r) {
            const float* leaving = a + (x - k.r - 1) * L;
            for (int l = 0; l < L; ++l)
                f[l] = k.beta * (ax[l] + prev[l]) - k.e * leaving[l];
        } else {
            for (int l = 0; l < L; ++l)
                f[l] = k.beta * (ax[l] + prev[l]);
        }
    }
    double back[L] = {};
    for (std::ptrdiff_t x = n - 1; x >= first; --x) {
        const float* ax = a + x * L;
        if (x == n - 1) {
            for (int l = 0; l < L; ++l)
                back[l] = k.beta * ax[l];
        } else {
            for (int l = 0; l < L; ++l)
                back[l] = k.beta * (ax[l] + back[l]);
        }
        if (x < n - 1 - k.r) {
            const float* leaving = a + (x + k.r + 1) * L;
            for (int l = 0; l < L; ++l)
                back[l] -= k.e * leaving[l];
        }
        const double* f = fwd + x * L;
        float* out = res + x * L;
        for (int l = 0; l < L; ++l)
            out[l] = static_cast<float>((f[l] + back[l]) * k.inv_f);
    }
}

// The body built for AVX2; call only when avx2_available().
void defocus_lanes_avx2(const ExpBlurConstants& k, const float* a, double* fwd, float* res,
                        std::ptrdiff_t n, std::ptrdiff_t first);

} // namespace vek_detail
