// Built with -mavx2 (no FMA: products and sums stay separate roundings, as in the scalar code).

#include <immintrin.h>

#include "plugin/filters/gaussian_lanes.h"

namespace {

struct Avx {
    __m256d v;

    static Avx load(const double* p) { return {_mm256_loadu_pd(p)}; }
    static void store(double* p, Avx a) { _mm256_storeu_pd(p, a.v); }
    static Avx splat(double d) { return {_mm256_set1_pd(d)}; }
};

Avx operator+(Avx a, Avx b) {
    return {_mm256_add_pd(a.v, b.v)};
}
Avx operator-(Avx a, Avx b) {
    return {_mm256_sub_pd(a.v, b.v)};
}
Avx operator*(Avx a, Avx b) {
    return {_mm256_mul_pd(a.v, b.v)};
}
Avx operator/(Avx a, Avx b) {
    return {_mm256_div_pd(a.v, b.v)};
}

} // namespace

void filterLanesAvx2(const DericheFilter& f, const LaneBlock& b) {
    filterLanesWith<Avx>(f, b);
}
