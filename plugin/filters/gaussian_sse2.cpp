/*
 * Provides the SSE2 lane filter: Quad holds four doubles as two SSE2 pairs, so filterLanesWith
 * steps four lanes at once while each double gets the same single roundings as the scalar code.
 */
#if defined(__SSE2__)

#include <emmintrin.h>

#include "plugin/filters/gaussian_lanes.h"

namespace {

// Four doubles as two SSE2 pairs.
struct Quad {
    __m128d lo, hi;

    // Unaligned loads and stores, so a group of four lanes may start at any double within the
    // block's rows.
    static Quad load(const double* p) { return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }
    static void store(double* p, Quad q) {
        _mm_storeu_pd(p, q.lo);
        _mm_storeu_pd(p + 2, q.hi);
    }
    static Quad splat(double v) { return {_mm_set1_pd(v), _mm_set1_pd(v)}; }
};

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

void filterLanesSse2(const DericheFilter& f, const LaneBlock& b) {
    filterLanesWith<Quad>(f, b);
}

#endif
