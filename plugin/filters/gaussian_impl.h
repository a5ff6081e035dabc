#pragma once
// Deriche's recursive Gaussian: coefficients and the per-line filters the blur passes share.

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

// Filters one line of n samples with `channels` interleaved channels: x holds the input and
// stays unchanged, y receives the normalised result. n >= 1.
using LineFilter = void (*)(const DericheFilter& f, const double* x, double* y, std::size_t n,
                            int channels);

void filterLineScalar(const DericheFilter& f, const double* x, double* y, std::size_t n,
                      int channels);
#if defined(__SSE2__)
// The same arithmetic in the same order, four channels at a time; channels must be 4.
void filterLineSse2(const DericheFilter& f, const double* x, double* y, std::size_t n,
                    int channels);
#endif
