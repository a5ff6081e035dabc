#pragma once
// Deriche's recursive Gaussian: coefficients and the lane filters the blur passes share.

#include <cstddef>
#include <cstdint>
#include <vector>

struct DericheFilter {
    double n0 = 0, n1 = 0, n2 = 0, n3 = 0;     // causal numerator
    double m1 = 0, m2 = 0, m3 = 0, m4 = 0;     // anti-causal numerator
    double d1 = 0, d2 = 0, d3 = 0, d4 = 0;     // denominator of both recursions
    double causalGain = 0, anticausalGain = 0; // steady-state outputs for a constant input of 1
    double norm = 1;                           // makes the kernel sum to 1
    int64_t taps = 1;            // ceil(3.5 sigma); a direction with fewer than 2 is not filtered
    std::vector<double> weights; // exp(-k^2 / 2 sigma^2) for k < taps, at most a line's length
};

// sigma at least 0.001 and finite; longestLine (at least 1) bounds the edge-weight table.
DericheFilter makeDericheFilter(double sigma, int64_t longestLine);

// `lanes` independent lines of n samples filtered together, interleaved: sample i of lane l at
// x[i * lanes + l]. Plain data only, so that files built for other instruction sets share no
// inline library code with the rest.
struct LaneBlock {
    const double* x;       // the input, left unchanged
    double* y;             // receives the normalised results
    double* work;          // scratch of 8 * lanes doubles (the vector variants)
    std::size_t n, lanes;  // n >= 1
    const double* weights; // the filter's edge weights, `taps` of them (1..n)
    std::size_t taps;
};

// Each lane is filtered alone, by the same operations in the same order in every variant, so
// all variants give the same bits.
using LaneFilter = void (*)(const DericheFilter& f, const LaneBlock& b);

// The reference: one lane after the other.
void filterLanesScalar(const DericheFilter& f, const LaneBlock& b);
#if defined(__SSE2__)
// Every sample step across all lanes, four at a time; lanes a multiple of 4.
void filterLanesSse2(const DericheFilter& f, const LaneBlock& b);
#endif
#if defined(__x86_64__)
// As filterLanesSse2 with AVX2; only on processors that have it.
void filterLanesAvx2(const DericheFilter& f, const LaneBlock& b);
#endif
