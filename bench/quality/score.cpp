// The matting errors of a keyed picture against the truth.

#include "bench/quality/score.h"

#include <algorithm>
#include <cmath>

namespace quality {

namespace {

// Gradient magnitude by first derivatives of a Gaussian of sigma 1.4, separable.
std::vector<float> gradientMagnitude(const std::vector<float>& a, int w, int h) {
    // The kernels reach r = ceil(3 x 1.4) = 5 pixels each way, so each pass reads 11 taps per
    // pixel.
    const float sigma = 1.4f;
    const int r = int(std::ceil(3 * sigma));
    std::vector<float> g(2 * r + 1), dg(2 * r + 1);
    float norm = 0, dnorm = 0;
    for (int i = -r; i <= r; ++i) {
        g[i + r] = std::exp(-0.5f * i * i / (sigma * sigma));
        dg[i + r] = -i * g[i + r] / (sigma * sigma);
        norm += g[i + r];
        // The sum of -i dg[i] is the response to the ramp in[x + i] = i, so dividing by it gives
        // unit magnitude on a slope of one; the sign is dropped later by hypot.
        dnorm += -i * dg[i + r];
    }
    for (int i = 0; i <= 2 * r; ++i)
        g[i] /= norm, dg[i] /= dnorm; // unit gain, unit slope on a ramp
    auto pass = [&](const std::vector<float>& in, const std::vector<float>& k, bool horizontal) {
        std::vector<float> out(in.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float s = 0;
                for (int i = -r; i <= r; ++i) {
                    // Taps outside the picture repeat the edge pixel, so a constant alpha gives
                    // zero gradient at the borders as well.
                    const int xx = horizontal ? std::clamp(x + i, 0, w - 1) : x;
                    const int yy = horizontal ? y : std::clamp(y + i, 0, h - 1);
                    s += k[i + r] * in[std::size_t(yy) * w + xx];
                }
                out[std::size_t(y) * w + x] = s;
            }
        return out;
    };
    // Differentiating along one axis and smoothing along the other is the separable form of the 2D
    // Gaussian derivative; gx and gy are the two partial derivatives.
    const std::vector<float> gx = pass(pass(a, dg, true), g, false);
    const std::vector<float> gy = pass(pass(a, g, true), dg, false);
    std::vector<float> m(a.size());
    for (std::size_t i = 0; i < m.size(); ++i)
        m[i] = std::hypot(gx[i], gy[i]);
    return m;
}

// Distance in pixels (chessboard) from the outline, inside the subject: 0 on pixels not fully
// covered, growing inwards.
std::vector<int> depthInside(const std::vector<float>& alpha, int w, int h) {
    std::vector<int> d(alpha.size());
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = alpha[i] < 1.0f ? 0 : 1 << 20;
    // A forward and a backward raster sweep over all eight neighbours give the chessboard
    // distance; a covered pixel two columns and one row from the nearest uncovered pixel gets
    // max(2, 1) = 2.
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < w * h; ++k) {
            const int i = pass == 0 ? k : w * h - 1 - k;
            const int x = i % w, y = i / w;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    d[i] = std::min(d[i], d[std::size_t(ny) * w + nx] + 1);
                }
        }
    return d;
}

} // namespace

Score score(const Scene& scene, const Keyed& keyed) {
    const int w = scene.width, h = scene.height;
    const std::size_t n = std::size_t(w) * h;
    Score s;
    for (std::size_t i = 0; i < n; ++i) {
        const double e = double(keyed.alpha[i]) - scene.alpha[i];
        s.sad += std::fabs(e);
        s.mse += e * e;
    }
    // The SAD total is only divided by 1000 and the gradient total is not divided at all, so both
    // grow with the picture's size; only MSE is a per-pixel mean.
    s.sad /= 1000;
    s.mse = s.mse / double(n) * 1000;
    const std::vector<float> ge = gradientMagnitude(keyed.alpha, w, h);
    const std::vector<float> gt = gradientMagnitude(scene.alpha, w, h);
    for (std::size_t i = 0; i < n; ++i)
        s.gradient += double(ge[i] - gt[i]) * (ge[i] - gt[i]);

    const std::vector<int> depth = depthInside(scene.alpha, w, h);
    double mixed[2] = {}, band[2] = {}, left[2] = {}, holes[2] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const float a = scene.alpha[i];
        // Pure backing pixels only add to the backing-left mean; their colour is not scored.
        if (a == 0) {
            left[0] += keyed.alpha[i], left[1] += 1;
            continue;
        }
        if (depth[i] >= 3) holes[0] += 1 - keyed.alpha[i], holes[1] += 1;
        const Rgb& t = scene.foreground[i];
        const Rgb& c = keyed.colour[i];
        const double d2 = (double(c.r) - t.r) * (c.r - t.r) + (double(c.g) - t.g) * (c.g - t.g) +
                          (double(c.b) - t.b) * (c.b - t.b);
        // Weighting by true alpha makes nearly transparent pixels count little.
        if (a > 0.02f && a < 0.98f) mixed[0] += a * d2, mixed[1] += a;
        // This band includes every partial pixel (depth 0) as well as covered pixels one or two
        // steps inside.
        if (depth[i] < 3) band[0] += a * d2, band[1] += a;
    }
    // Dividing by 3 gives a per-channel mean; a colour off by 0.01 in each channel gives 255 x
    // 0.01 = 2.55 levels, and an empty set gives 0.
    auto rms = [](const double* v) { return v[1] > 0 ? 255 * std::sqrt(v[0] / v[1] / 3) : 0.0; };
    s.mixedColour = rms(mixed);
    s.bandColour = rms(band);
    s.backingLeft = left[1] > 0 ? 100 * left[0] / left[1] : 0;
    s.holes = holes[1] > 0 ? 100 * holes[0] / holes[1] : 0;
    return s;
}

std::vector<std::string> scoreColumns() {
    return {"sad", "mse", "gradient", "mixed_colour", "band_colour", "backing_left", "holes"};
}

std::vector<double> scoreValues(const Score& s) {
    return {s.sad, s.mse, s.gradient, s.mixedColour, s.bandColour, s.backingLeft, s.holes};
}

} // namespace quality
