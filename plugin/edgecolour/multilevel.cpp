// The multi-level foreground estimate of Germer et al. (2020, "Fast Multi-Level Foreground
// Estimation"): per level of a pyramid from 1 x 1 to the full size, nearest-neighbour resized
// picture and matte, F and B carried up from the level below, then Gauss-Seidel sweeps that
// solve per pixel and channel the 2 x 2 system of
//   (alpha F + (1 - alpha) B - I)^2 + sum over the 4 neighbours of
//   (eps + |alpha - alpha_n|) ((F - F_n)^2 + (B - B_n)^2).
//
// F and B are kept as four floats per pixel (the fourth unused), so that each step works on a
// pixel's three channels at once; every channel sees the same operations in the same order as
// it would alone, so the result does not depend on it.

#include "plugin/edge_colour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr float kRegularisation = 1e-5f;
constexpr float kGradientWeight = 1.0f;
constexpr int kSmallSize = 32; // levels up to this size get more sweeps
constexpr int kSmallIterations = 10;
constexpr int kBigIterations = 2;
constexpr int kReach = 3;              // sweeps of large levels stay this near mixed pixels
constexpr int kLargeLevel = 128 * 128; // levels from this size sweep near mixed pixels only

using Vec = float __attribute__((vector_size(16)));

Vec load(const float* p) {
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void store(float* p, Vec v) {
    std::memcpy(p, &v, sizeof v);
}

// Nearest-neighbour resize of channels-per-pixel data.
void resize(const float* src, int sw, int sh, int channels, float* dst, int dw, int dh) {
    std::vector<std::size_t> columns(static_cast<std::size_t>(dw));
    for (int x = 0; x < dw; ++x)
        columns[std::size_t(x)] =
            std::size_t(std::min(sw - 1, int(std::int64_t(x) * sw / dw))) * channels;
    for (int y = 0; y < dh; ++y) {
        const int sy = std::min(sh - 1, int(std::int64_t(y) * sh / dh));
        const float* row = src + std::size_t(sy) * sw * channels;
        float* out = dst + std::size_t(y) * dw * channels;
        if (sw == dw) {
            std::copy(row, row + std::size_t(dw) * channels, out);
            continue;
        }
        for (int x = 0; x < dw; ++x, out += channels)
            std::copy(row + columns[std::size_t(x)], row + columns[std::size_t(x)] + channels, out);
    }
}

// Where the sweeps of a level go: per row, the runs [begin, end) of pixels within kReach of a
// mixed one (alpha strictly between 0 and 1); elsewhere F and B settle at the picture's colour
// or a smooth continuation that the coarser levels already give. Without a limit, every pixel.
struct Active {
    std::vector<std::size_t> rowStart; // runs of row y: [rowStart[y], rowStart[y + 1])
    std::vector<int> runs;             // begin, end pairs
};

Active everyPixel(int w, int h) {
    Active a;
    for (int y = 0; y < h; ++y) {
        a.rowStart.push_back(a.runs.size() / 2);
        a.runs.insert(a.runs.end(), {0, w});
    }
    a.rowStart.push_back(a.runs.size() / 2);
    return a;
}

Active nearMixed(const float* alpha, int w, int h) {
    // Columns within kReach of a mixed pixel of the row, then rows within kReach of those.
    std::vector<std::uint8_t> rows(std::size_t(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        const float* a = alpha + std::size_t(y) * w;
        std::uint8_t* r = rows.data() + std::size_t(y) * w;
        int reachEnd = 0; // marked up to here
        for (int x = 0; x < w; ++x) {
            if (!(a[x] > 0.0f && a[x] < 1.0f)) continue;
            const int from = std::max({0, x - kReach, reachEnd});
            const int to = std::min(w, x + kReach + 1);
            if (from < to) std::memset(r + from, 1, std::size_t(to - from));
            reachEnd = std::max(reachEnd, to);
        }
    }
    Active act;
    std::vector<std::uint8_t> near(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        std::fill(near.begin(), near.end(), 0);
        for (int dy = std::max(0, y - kReach); dy <= std::min(h - 1, y + kReach); ++dy) {
            const std::uint8_t* r = rows.data() + std::size_t(dy) * w;
            for (int x = 0; x < w; ++x)
                near[std::size_t(x)] |= r[x];
        }
        act.rowStart.push_back(act.runs.size() / 2);
        for (int x = 0; x < w;) {
            while (x < w && !near[std::size_t(x)])
                ++x;
            if (x == w) break;
            const int begin = x;
            while (x < w && near[std::size_t(x)])
                ++x;
            act.runs.insert(act.runs.end(), {begin, x});
        }
    }
    act.rowStart.push_back(act.runs.size() / 2);
    return act;
}

// One Gauss-Seidel sweep over the active pixels in row order; f and b hold four floats per
// pixel, the picture three.
void sweep(const float* image, const float* alpha, const Active& active, int w, int h, float* f,
           float* b) {
    for (int y = 0; y < h; ++y) {
        const std::size_t up = std::size_t(std::max(y - 1, 0)) * w;
        const std::size_t down = std::size_t(std::min(y + 1, h - 1)) * w;
        const std::size_t row = std::size_t(y) * w;
        for (std::size_t k = active.rowStart[std::size_t(y)];
             k < active.rowStart[std::size_t(y) + 1]; ++k) {
            const int end = active.runs[2 * k + 1];
            for (int x = active.runs[2 * k]; x < end; ++x) {
                const std::size_t i = row + std::size_t(x);
                const float a0 = alpha[i], a1 = 1.0f - a0;
                float a00 = a0 * a0, a11 = a1 * a1;
                const float a01 = a0 * a1;
                const float* p = image + i * 3;
                const Vec colour = {p[0], p[1], p[2], 0.0f};
                Vec b0 = a0 * colour, b1 = a1 * colour;
                const std::size_t n[4] = {
                    row + std::size_t(std::max(x - 1, 0)),
                    row + std::size_t(std::min(x + 1, w - 1)),
                    up + std::size_t(x),
                    down + std::size_t(x),
                };
                for (std::size_t j : n) {
                    const float da = kRegularisation + kGradientWeight * std::fabs(a0 - alpha[j]);
                    a00 += da, a11 += da;
                    b0 += da * load(f + j * 4), b1 += da * load(b + j * 4);
                }
                const float inv = 1.0f / (a00 * a11 - a01 * a01);
                const Vec fi = inv * (a11 * b0 - a01 * b1), bi = inv * (a00 * b1 - a01 * b0);
                // std::clamp(v, 0, 1): v < 0 ? 0 : 1 < v ? 1 : v, NaN kept.
                const Vec zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
                const auto clamp = [&](Vec v) {
                    v = one < v ? one : v;
                    return v < zero ? zero : v;
                };
                store(f + i * 4, clamp(fi));
                store(b + i * 4, clamp(bi));
            }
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
    std::vector<float> f(4), b(4), image, alpha, nf, nb;
    for (int c = 0; c < 3; ++c)
        f[c] = b[c] = float(mean[c] / double(pixels));
    int pw = 1, ph = 1;
    for (int level = 1; level <= levels; ++level) {
        const double t = double(level) / levels;
        const int w = std::max(1, int(std::lround(std::pow(double(w0), t))));
        const int h = std::max(1, int(std::lround(std::pow(double(h0), t))));
        // The full size reads the picture as it is.
        const bool full = w == w0 && h == h0;
        if (!full) {
            image.resize(std::size_t(w) * h * 3), alpha.resize(std::size_t(w) * h);
            resize(in.picture, w0, h0, 3, image.data(), w, h);
            resize(in.alpha, w0, h0, 1, alpha.data(), w, h);
        }
        const float* levelImage = full ? in.picture : image.data();
        const float* levelAlpha = full ? in.alpha : alpha.data();
        nf.resize(std::size_t(w) * h * 4), nb.resize(nf.size());
        resize(f.data(), pw, ph, 4, nf.data(), w, h);
        resize(b.data(), pw, ph, 4, nb.data(), w, h);
        f.swap(nf), b.swap(nb);
        const int sweeps = w <= kSmallSize && h <= kSmallSize ? kSmallIterations : kBigIterations;
        const Active active = w * h >= kLargeLevel ? nearMixed(levelAlpha, w, h) : everyPixel(w, h);
        for (int s = 0; s < sweeps; ++s)
            sweep(levelImage, levelAlpha, active, w, h, f.data(), b.data());
        pw = w, ph = h;
    }
    for (std::size_t i = 0; i < pixels; ++i)
        std::copy(&f[i * 4], &f[i * 4] + 3, foreground + i * 3);
}
