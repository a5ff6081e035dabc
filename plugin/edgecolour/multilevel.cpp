// The multi-level foreground estimate of Germer et al. (2020, "Fast Multi-Level Foreground
// Estimation"): per level of a pyramid from 1 x 1 to the full size, nearest-neighbour resized
// picture and matte, F and B carried up from the level below, then Gauss-Seidel sweeps that
// solve per pixel and channel the 2 x 2 system of
//   (alpha F + (1 - alpha) B - I)^2 + sum over the 4 neighbours of
//   (eps + |alpha - alpha_n|) ((F - F_n)^2 + (B - B_n)^2).

#include "plugin/edge_colour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr float kRegularisation = 1e-5f;
constexpr float kGradientWeight = 1.0f;
constexpr int kSmallSize = 32; // levels up to this size get more sweeps
constexpr int kSmallIterations = 10;
constexpr int kBigIterations = 2;
constexpr int kReach = 3;              // sweeps of large levels stay this near mixed pixels
constexpr int kLargeLevel = 128 * 128; // levels from this size sweep near mixed pixels only

// Nearest-neighbour resize of channels-per-pixel data.
void resize(const float* src, int sw, int sh, int channels, float* dst, int dw, int dh) {
    for (int y = 0; y < dh; ++y) {
        const int sy = std::min(sh - 1, int(std::int64_t(y) * sh / dh));
        for (int x = 0; x < dw; ++x) {
            const int sx = std::min(sw - 1, int(std::int64_t(x) * sw / dw));
            const float* s = src + (std::size_t(sy) * sw + sx) * channels;
            std::copy(s, s + channels, dst + (std::size_t(y) * dw + x) * channels);
        }
    }
}

// Pixels within kReach of a mixed one (alpha strictly between 0 and 1): elsewhere F and B
// settle at the picture's colour or a smooth continuation that the coarser levels already give.
std::vector<std::uint8_t> nearMixed(const float* alpha, int w, int h) {
    std::vector<std::uint8_t> rows(std::size_t(w) * h, 0), near(rows.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float a = alpha[std::size_t(y) * w + x];
            if (!(a > 0.0f && a < 1.0f)) continue;
            for (int dx = std::max(0, x - kReach); dx <= std::min(w - 1, x + kReach); ++dx)
                rows[std::size_t(y) * w + dx] = 1;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!rows[std::size_t(y) * w + x]) continue;
            for (int dy = std::max(0, y - kReach); dy <= std::min(h - 1, y + kReach); ++dy)
                near[std::size_t(dy) * w + x] = 1;
        }
    return near;
}

void sweep(const float* image, const float* alpha, const std::uint8_t* active, int w, int h,
           float* f, float* b) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            if (active && !active[i]) continue;
            const float a0 = alpha[i], a1 = 1.0f - a0;
            float a00 = a0 * a0, a11 = a1 * a1;
            const float a01 = a0 * a1;
            float b0[3], b1[3];
            for (int c = 0; c < 3; ++c)
                b0[c] = a0 * image[i * 3 + c], b1[c] = a1 * image[i * 3 + c];
            const std::size_t n[4] = {
                std::size_t(y) * w + std::size_t(std::max(x - 1, 0)),
                std::size_t(y) * w + std::size_t(std::min(x + 1, w - 1)),
                std::size_t(std::max(y - 1, 0)) * w + x,
                std::size_t(std::min(y + 1, h - 1)) * w + x,
            };
            for (std::size_t j : n) {
                const float da = kRegularisation + kGradientWeight * std::fabs(a0 - alpha[j]);
                a00 += da, a11 += da;
                for (int c = 0; c < 3; ++c)
                    b0[c] += da * f[j * 3 + c], b1[c] += da * b[j * 3 + c];
            }
            const float inv = 1.0f / (a00 * a11 - a01 * a01);
            for (int c = 0; c < 3; ++c) {
                f[i * 3 + c] = std::clamp(inv * (a11 * b0[c] - a01 * b1[c]), 0.0f, 1.0f);
                b[i * 3 + c] = std::clamp(inv * (a00 * b1[c] - a01 * b0[c]), 0.0f, 1.0f);
            }
        }
}

} // namespace

void estimateForeground(const EdgeColourImage& in, float* foreground) {
    const int w0 = in.width, h0 = in.height;
    if (w0 <= 0 || h0 <= 0) return;
    const int levels = int(std::ceil(std::log2(double(std::max({w0, h0, 2})))));
    // Level 0 is one pixel of the picture's mean colour for both F and B.
    double mean[3] = {};
    const std::size_t pixels = std::size_t(w0) * h0;
    for (std::size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c)
            mean[c] += in.picture[i * 3 + c];
    std::vector<float> f(3), b(3), image, alpha, nf, nb;
    for (int c = 0; c < 3; ++c)
        f[c] = b[c] = float(mean[c] / double(pixels));
    int pw = 1, ph = 1;
    for (int level = 1; level <= levels; ++level) {
        const double t = double(level) / levels;
        const int w = std::max(1, int(std::lround(std::pow(double(w0), t))));
        const int h = std::max(1, int(std::lround(std::pow(double(h0), t))));
        image.resize(std::size_t(w) * h * 3), alpha.resize(std::size_t(w) * h);
        nf.resize(image.size()), nb.resize(image.size());
        resize(in.picture, w0, h0, 3, image.data(), w, h);
        resize(in.alpha, w0, h0, 1, alpha.data(), w, h);
        resize(f.data(), pw, ph, 3, nf.data(), w, h);
        resize(b.data(), pw, ph, 3, nb.data(), w, h);
        f.swap(nf), b.swap(nb);
        const int sweeps = w <= kSmallSize && h <= kSmallSize ? kSmallIterations : kBigIterations;
        std::vector<std::uint8_t> active;
        if (w * h >= kLargeLevel) active = nearMixed(alpha.data(), w, h);
        for (int s = 0; s < sweeps; ++s)
            sweep(image.data(), alpha.data(), active.empty() ? nullptr : active.data(), w, h,
                  f.data(), b.data());
        pw = w, ph = h;
    }
    std::copy(f.begin(), f.end(), foreground);
}
