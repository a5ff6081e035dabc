#pragma once
// The lane filter over a vector of four doubles, for the files built for one instruction set
// each. V supplies load, store, splat and + - * /. Every sample step runs across all lanes
// before the next, so the recursions of different lanes overlap instead of waiting on each
// other; per lane the operations are filterLanesScalar's, in the same order.
//
// Histories live in memory rather than in registers: the previous samples and results are rows
// of the block (or, before the first, rows of edge values), reached through pointers shifted
// at each step.

#include <cstddef>

#include "plugin/filters/gaussian_impl.h"

namespace {

template <class V> void filterLanesWith(const DericheFilter& f, const LaneBlock& b) {
    const std::size_t n = b.n, lanes = b.lanes;
    const double* x = b.x;
    double* y = b.y;
    double* left = b.work;                // the left edge values
    double* right = b.work + lanes;       // the right edge values
    double* causal0 = b.work + 2 * lanes; // causal results before the first sample
    double* anti0 = b.work + 3 * lanes;   // anti-causal results after the last sample
    double* ring = b.work + 4 * lanes;    // the last four anti-causal results, four rows

    // Edge values: Gaussian-weighted means of the samples nearest to each end.
    double wsum = 0;
    for (std::size_t k = 0; k < b.taps; ++k)
        wsum += b.weights[k];
    for (std::size_t l = 0; l < lanes; l += 4) {
        V sl = V::splat(0), sr = V::splat(0);
        for (std::size_t k = 0; k < b.taps; ++k) {
            const V w = V::splat(b.weights[k]);
            sl = sl + w * V::load(x + k * lanes + l);
            sr = sr + w * V::load(x + (n - 1 - k) * lanes + l);
        }
        sl = sl / V::splat(wsum);
        sr = sr / V::splat(wsum);
        V::store(left + l, sl);
        V::store(right + l, sr);
        V::store(causal0 + l, sl * V::splat(f.causalGain));
        V::store(anti0 + l, sr * V::splat(f.anticausalGain));
    }

    const V n0 = V::splat(f.n0), n1 = V::splat(f.n1), n2 = V::splat(f.n2), n3 = V::splat(f.n3);
    const V m1 = V::splat(f.m1), m2 = V::splat(f.m2), m3 = V::splat(f.m3), m4 = V::splat(f.m4);
    const V d1 = V::splat(f.d1), d2 = V::splat(f.d2), d3 = V::splat(f.d3), d4 = V::splat(f.d4);
    const V norm = V::splat(f.norm);

    // Causal recursion, from the steady state of the left edge value.
    const double *x1 = left, *x2 = left, *x3 = left;
    const double *y1 = causal0, *y2 = causal0, *y3 = causal0, *y4 = causal0;
    for (std::size_t i = 0; i < n; ++i) {
        const double* xi = x + i * lanes;
        double* yi = y + i * lanes;
        for (std::size_t l = 0; l < lanes; l += 4) {
            const V v = n0 * V::load(xi + l) + n1 * V::load(x1 + l) + n2 * V::load(x2 + l) +
                        n3 * V::load(x3 + l) - d1 * V::load(y1 + l) - d2 * V::load(y2 + l) -
                        d3 * V::load(y3 + l) - d4 * V::load(y4 + l);
            V::store(yi + l, v);
        }
        x3 = x2, x2 = x1, x1 = xi;
        y4 = y3, y3 = y2, y2 = y1, y1 = yi;
    }

    // Anti-causal recursion from the right edge, summed into the causal result. Step i writes
    // its results over those of step i + 4, which it has just read last.
    const double* x4 = right;
    x1 = right, x2 = right, x3 = right;
    y1 = anti0, y2 = anti0, y3 = anti0, y4 = anti0;
    for (std::size_t i = n; i-- > 0;) {
        double* yi = y + i * lanes;
        double* ai = ring + (i & 3) * lanes;
        for (std::size_t l = 0; l < lanes; l += 4) {
            const V v = m1 * V::load(x1 + l) + m2 * V::load(x2 + l) + m3 * V::load(x3 + l) +
                        m4 * V::load(x4 + l) - d1 * V::load(y1 + l) - d2 * V::load(y2 + l) -
                        d3 * V::load(y3 + l) - d4 * V::load(y4 + l);
            V::store(yi + l, (V::load(yi + l) + v) * norm);
            V::store(ai + l, v);
        }
        x4 = x3, x3 = x2, x2 = x1, x1 = x + i * lanes;
        y4 = y3, y3 = y2, y2 = y1, y1 = ai;
    }
}

} // namespace
