#include <algorithm>
#include <cmath>

#include "plugin/filters/gaussian_impl.h"

DericheFilter makeDericheFilter(double sigma, int64_t longestLine) {
    // Deriche's published smoothing coefficients.
    const double a0 = 1.68, a1 = 3.735, b0 = 1.783, b1 = 1.723;
    const double c0 = -0.6803, c1 = -0.2598, w0 = 0.6318, w1 = 1.997;

    const double cw0 = std::cos(w0 / sigma), sw0 = std::sin(w0 / sigma);
    const double cw1 = std::cos(w1 / sigma), sw1 = std::sin(w1 / sigma);
    const double e0 = std::exp(-b0 / sigma), e1 = std::exp(-b1 / sigma);

    DericheFilter f;
    f.n0 = a0 + c0;
    f.n1 = e1 * (c1 * sw1 - (c0 + 2 * a0) * cw1) + e0 * (a1 * sw0 - (2 * c0 + a0) * cw0);
    f.n2 = 2 * e0 * e1 * ((a0 + c0) * cw1 * cw0 - a1 * cw1 * sw0 - c1 * cw0 * sw1) + c0 * e0 * e0 +
           a0 * e1 * e1;
    f.n3 = e1 * e0 * e0 * (c1 * sw1 - c0 * cw1) + e0 * e1 * e1 * (a1 * sw0 - a0 * cw0);
    f.d1 = -2 * e1 * cw1 - 2 * e0 * cw0;
    f.d2 = 4 * cw1 * cw0 * e0 * e1 + e1 * e1 + e0 * e0;
    f.d3 = -2 * cw0 * e0 * e1 * e1 - 2 * cw1 * e1 * e0 * e0;
    f.d4 = e0 * e0 * e1 * e1;
    // The anti-causal half mirrors the causal one without its centre sample.
    f.m1 = f.n1 - f.d1 * f.n0;
    f.m2 = f.n2 - f.d2 * f.n0;
    f.m3 = f.n3 - f.d3 * f.n0;
    f.m4 = -f.d4 * f.n0;

    const double den = 1 + f.d1 + f.d2 + f.d3 + f.d4;
    f.causalGain = (f.n0 + f.n1 + f.n2 + f.n3) / den;
    f.anticausalGain = (f.m1 + f.m2 + f.m3 + f.m4) / den;

    // The kernel's sum in closed form, so a constant signal keeps its value. (Summing the
    // magnitudes of a truncated impulse response instead misses the kernel's small negative
    // lobes and, for wide kernels, its tail.)
    const double total = f.causalGain + f.anticausalGain;
    f.norm = total != 0 && std::isfinite(total) ? 1 / total : 1;

    const double taps = std::ceil(3.5 * sigma);
    f.taps = taps < 0x1p40 ? static_cast<int64_t>(taps) : int64_t{1} << 40; // beyond any image
    f.weights.resize(static_cast<std::size_t>(std::max<int64_t>(1, std::min(f.taps, longestLine))));
    for (std::size_t k = 0; k < f.weights.size(); ++k)
        f.weights[k] = std::exp(-double(k) * double(k) / (2 * sigma * sigma));
    return f;
}

void filterLanesScalar(const DericheFilter& f, const LaneBlock& b) {
    const std::size_t n = b.n, s = b.lanes;
    for (std::size_t c = 0; c < s; ++c) {
        const double* xc = b.x + c;
        double* yc = b.y + c;

        // Edge values: Gaussian-weighted means of the samples nearest to each end.
        double left = 0, right = 0, wsum = 0;
        for (std::size_t k = 0; k < b.taps; ++k) {
            left += b.weights[k] * xc[k * s];
            right += b.weights[k] * xc[(n - 1 - k) * s];
            wsum += b.weights[k];
        }
        left = left / wsum;
        right = right / wsum;

        // Causal recursion, from the steady state of the left edge value.
        double x1 = left, x2 = left, x3 = left;
        double y1 = left * f.causalGain, y2 = y1, y3 = y1, y4 = y1;
        for (std::size_t i = 0; i < n; ++i) {
            const double xi = xc[i * s];
            const double v = f.n0 * xi + f.n1 * x1 + f.n2 * x2 + f.n3 * x3 - f.d1 * y1 - f.d2 * y2 -
                             f.d3 * y3 - f.d4 * y4;
            yc[i * s] = v;
            x3 = x2, x2 = x1, x1 = xi;
            y4 = y3, y3 = y2, y2 = y1, y1 = v;
        }

        // Anti-causal recursion from the right edge, summed into the causal result.
        x1 = right, x2 = right, x3 = right;
        double x4 = right;
        y1 = right * f.anticausalGain, y2 = y1, y3 = y1, y4 = y1;
        for (std::size_t i = n; i-- > 0;) {
            const double v = f.m1 * x1 + f.m2 * x2 + f.m3 * x3 + f.m4 * x4 - f.d1 * y1 - f.d2 * y2 -
                             f.d3 * y3 - f.d4 * y4;
            yc[i * s] = (yc[i * s] + v) * f.norm;
            x4 = x3, x3 = x2, x2 = x1, x1 = xc[i * s];
            y4 = y3, y3 = y2, y2 = y1, y1 = v;
        }
    }
}
