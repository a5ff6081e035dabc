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

// Nearest-neighbour resize of data of Channels floats per pixel.
template <int Channels> void resize(const float* src, int sw, int sh, float* dst, int dw, int dh) {
    std::vector<std::size_t> columns(static_cast<std::size_t>(dw));
    for (int x = 0; x < dw; ++x)
        columns[std::size_t(x)] =
            std::size_t(std::min(sw - 1, int(std::int64_t(x) * sw / dw))) * Channels;
    for (int y = 0; y < dh; ++y) {
        const int sy = std::min(sh - 1, int(std::int64_t(y) * sh / dh));
        const float* row = src + std::size_t(sy) * sw * Channels;
        float* out = dst + std::size_t(y) * dw * Channels;
        if (sw == dw) {
            std::copy_n(row, std::size_t(dw) * Channels, out);
            continue;
        }
        for (int x = 0; x < dw; ++x, out += Channels)
            std::copy_n(row + columns[std::size_t(x)], Channels, out);
    }
}

// Makes v hold at least n elements; elements it had keep their values and it never shrinks.
template <class T> T* atLeast(std::vector<T>& v, std::size_t n) {
    if (v.size() < n) v.resize(n);
    return v.data();
}

// The mean of the picture's R, G and B into mean, and 0 into its unused fourth. Out of line,
// so that the sums stay in registers.
[[gnu::noinline]] void meanColour(const float* picture, std::size_t pixels, float* mean) {
    double r = 0, g = 0, b = 0;
    for (std::size_t i = 0; i < pixels; ++i, picture += 3)
        r += picture[0], g += picture[1], b += picture[2];
    mean[0] = float(r / double(pixels));
    mean[1] = float(g / double(pixels));
    mean[2] = float(b / double(pixels));
    mean[3] = 0.0f;
}

// Solves pixel (x, y) from its picture colour, its matte and the F and B of its 4 neighbours
// (the pixel itself where a neighbour would lie outside); f and b hold four floats per pixel,
// the picture three.
inline void solve(const float* image, const float* alpha, int w, int h, int x, int y, float* f,
                  float* b) {
    const std::size_t row = std::size_t(y) * w;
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
        std::size_t(std::max(y - 1, 0)) * w + std::size_t(x),
        std::size_t(std::min(y + 1, h - 1)) * w + std::size_t(x),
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

// The active pixels of one row, left to right.
template <class Active> class RowPixels {
  public:
    RowPixels(const Active& a, int y)
        : run_(a.runs.data() + 2 * a.rowStart[std::size_t(y)]),
          end_(a.runs.data() + 2 * a.rowStart[std::size_t(y) + 1]), x_(done() ? 0 : run_[0]) {}
    bool done() const { return run_ == end_; }
    int x() const { return x_; }
    void next() {
        if (++x_ < run_[1]) return;
        run_ += 2;
        if (!done()) x_ = run_[0];
    }

  private:
    const int* run_;
    const int* end_;
    int x_;
};

// One Gauss-Seidel sweep over the active pixels in row order. Rows go in pairs, the lower one
// a pixel or more behind the upper: a pixel of the lower row reads its upper neighbour only
// once that is solved, and a pixel of the upper row its lower neighbour before that is, so
// every pixel sees exactly what the plain row order gives it, while the two rows' chains of
// left neighbours overlap in the processor.
template <class Active>
void sweep(const float* image, const float* alpha, const Active& active, int w, int h, float* f,
           float* b) {
    for (int y = 0; y < h; y += 2) {
        RowPixels<Active> upper(active, y);
        if (y + 1 == h) {
            for (; !upper.done(); upper.next())
                solve(image, alpha, w, h, upper.x(), y, f, b);
            break;
        }
        RowPixels<Active> lower(active, y + 1);
        for (; !upper.done(); upper.next()) {
            solve(image, alpha, w, h, upper.x(), y, f, b);
            if (!lower.done() && lower.x() < upper.x()) {
                solve(image, alpha, w, h, lower.x(), y + 1, f, b);
                lower.next();
            }
        }
        for (; !lower.done(); lower.next())
            solve(image, alpha, w, h, lower.x(), y + 1, f, b);
    }
}

} // namespace

// Without a limit, every pixel.
void ForegroundEstimator::activateEveryPixel(int w, int h) {
    active_.rowStart.clear(), active_.runs.clear();
    for (int y = 0; y < h; ++y) {
        active_.rowStart.push_back(active_.runs.size() / 2);
        active_.runs.insert(active_.runs.end(), {0, w});
    }
    active_.rowStart.push_back(active_.runs.size() / 2);
}

// The pixels within kReach of a mixed one (alpha strictly between 0 and 1); elsewhere F and B
// settle at the picture's colour or a smooth continuation that the coarser levels already give.
void ForegroundEstimator::activateNearMixed(const float* alpha, int w, int h) {
    // Columns within kReach of a mixed pixel of the row, then rows within kReach of those.
    std::uint8_t* marks = atLeast(marks_, std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const float* a = alpha + std::size_t(y) * w;
        std::uint8_t* r = marks + std::size_t(y) * w;
        std::memset(r, 0, std::size_t(w));
        int reachEnd = 0; // marked up to here
        for (int x = 0; x < w; ++x) {
            if (!(a[x] > 0.0f && a[x] < 1.0f)) continue;
            const int from = std::max({0, x - kReach, reachEnd});
            const int to = std::min(w, x + kReach + 1);
            if (from < to) std::memset(r + from, 1, std::size_t(to - from));
            reachEnd = std::max(reachEnd, to);
        }
    }
    active_.rowStart.clear(), active_.runs.clear();
    std::uint8_t* near = atLeast(near_, std::size_t(w));
    for (int y = 0; y < h; ++y) {
        std::memset(near, 0, std::size_t(w));
        for (int dy = std::max(0, y - kReach); dy <= std::min(h - 1, y + kReach); ++dy) {
            const std::uint8_t* r = marks + std::size_t(dy) * w;
            for (int x = 0; x < w; ++x)
                near[x] |= r[x];
        }
        active_.rowStart.push_back(active_.runs.size() / 2);
        for (int x = 0; x < w;) {
            while (x < w && !near[x])
                ++x;
            if (x == w) break;
            const int begin = x;
            while (x < w && near[x])
                ++x;
            active_.runs.insert(active_.runs.end(), {begin, x});
        }
    }
    active_.rowStart.push_back(active_.runs.size() / 2);
}

void ForegroundEstimator::estimate(const EdgeColourImage& in) {
    const int w0 = in.width, h0 = in.height;
    if (w0 <= 0 || h0 <= 0) return;
    const int levels = int(std::ceil(std::log2(double(std::max({w0, h0, 2})))));
    // Level 0 is one pixel of the picture's mean colour for both F and B.
    meanColour(in.picture, std::size_t(w0) * h0, atLeast(f_, 4));
    std::copy_n(f_.data(), 4, atLeast(b_, 4));
    int pw = 1, ph = 1;
    for (int level = 1; level <= levels; ++level) {
        const double t = double(level) / levels;
        const int w = std::max(1, int(std::lround(std::pow(double(w0), t))));
        const int h = std::max(1, int(std::lround(std::pow(double(h0), t))));
        const std::size_t n = std::size_t(w) * h;
        // The full size reads the picture as it is.
        const bool full = w == w0 && h == h0;
        const float* levelImage = in.picture;
        const float* levelAlpha = in.alpha;
        if (!full) {
            resize<3>(in.picture, w0, h0, atLeast(image_, n * 3), w, h);
            resize<1>(in.alpha, w0, h0, atLeast(alpha_, n), w, h);
            levelImage = image_.data(), levelAlpha = alpha_.data();
        }
        resize<4>(f_.data(), pw, ph, atLeast(nextF_, n * 4), w, h);
        resize<4>(b_.data(), pw, ph, atLeast(nextB_, n * 4), w, h);
        f_.swap(nextF_), b_.swap(nextB_);
        const int sweeps = w <= kSmallSize && h <= kSmallSize ? kSmallIterations : kBigIterations;
        if (w * h >= kLargeLevel)
            activateNearMixed(levelAlpha, w, h);
        else
            activateEveryPixel(w, h);
        for (int s = 0; s < sweeps; ++s)
            sweep(levelImage, levelAlpha, active_, w, h, f_.data(), b_.data());
        pw = w, ph = h;
    }
}
