// Exact-coverage drawing for the quality scenes.

#include "bench/quality/canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quality {

namespace {

// Each pixel is sampled on a 4 x 4 grid, so drawShape evaluates up to 16 distances per edge pixel
// and drawStrand's distance buffer holds 16 floats per pixel of its box.
constexpr int kSub = 4;                 // samples per axis
constexpr float kSpacing = 1.0f / kSub; // sample spacing in pixels

// Coverage of a sample at signed distance d from an edge, box-filtered over the spacing.
float edgeCoverage(float d) {
    // Distance is in pixels and negative inside. With a spacing of 0.25, d = 0 gives 0.5, d =
    // -0.0625 gives 0.75, and any d at or beyond ±0.125 gives exactly 1 or 0.
    return std::clamp(0.5f - d / kSpacing, 0.0f, 1.0f);
}

// Coverage of a sample at distance d from the centre line of a strand of width w: the sample's
// box of the spacing's width overlapped with the strand, so that thin strands keep their area.
float strandCoverage(float d, float w) {
    // Overlaps the sample's interval [d - 0.125, d + 0.125] with the strand's [-w/2, w/2]. For w =
    // 0.1 and d = 0 the overlap is 0.1, giving coverage 0.4, so a strand thinner than a sample
    // still adds its share instead of vanishing.
    const float overlap = std::min(d + kSpacing / 2, w / 2) - std::max(d - kSpacing / 2, -w / 2);
    return std::clamp(overlap / kSpacing, 0.0f, 1.0f);
}

// Premultiplied "over": a = 1 replaces the pixel, a = 0 leaves it unchanged, and alpha accumulates
// the same way as colour.
void overPixel(float* dst, Rgb c, float a) {
    const float keep = 1.0f - a;
    dst[0] = c.r * a + dst[0] * keep;
    dst[1] = c.g * a + dst[1] * keep;
    dst[2] = c.b * a + dst[2] * keep;
    dst[3] = a + dst[3] * keep;
}

// Projects p onto the segment and clamps to its ends. A zero-length segment measures to point a.
float segmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    float t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

} // namespace

// The box is clipped to the layer first. Pixels whose centre lies more than one pixel inside or
// outside are filled or skipped without supersampling; every sample is within about 0.53 of the
// centre, so this matches the sampled result when the distance changes no faster than position.
void drawShape(Layer& layer, const Distance& distance, const Paint& paint, float opacity, int x0,
               int y0, int x1, int y1) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, layer.width), y1 = std::min(y1, layer.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // Far from the edge one sample decides the whole pixel.
            const float centre = distance(x + 0.5f, y + 0.5f);
            float cover = 0;
            if (centre < -1.0f)
                cover = 1;
            else if (centre < 1.0f) {
                for (int j = 0; j < kSub; ++j)
                    for (int i = 0; i < kSub; ++i)
                        cover += edgeCoverage(
                            distance(x + (i + 0.5f) * kSpacing, y + (j + 0.5f) * kSpacing));
                cover /= kSub * kSub;
            }
            // Paint is sampled once at the pixel centre, and opacity scales the coverage.
            if (cover > 0) overPixel(layer.at(x, y), paint(x + 0.5f, y + 0.5f), cover * opacity);
        }
}

void drawShape(Layer& layer, const Distance& distance, const Paint& paint, float opacity) {
    drawShape(layer, distance, paint, opacity, 0, 0, layer.width, layer.height);
}

void drawStrand(Layer& layer, const std::vector<float>& points, float width, Rgb colour,
                float opacity) {
    // Points are packed x, y pairs, so fewer than four floats means no segment and nothing is
    // drawn.
    if (points.size() < 4) return;
    // Half the width plus a one-pixel margin keeps every sample with nonzero coverage inside the
    // box.
    const float reach = width / 2 + 1;
    float minX = points[0], maxX = points[0], minY = points[1], maxY = points[1];
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        minX = std::min(minX, points[i]), maxX = std::max(maxX, points[i]);
        minY = std::min(minY, points[i + 1]), maxY = std::max(maxY, points[i + 1]);
    }
    const int bx0 = std::max(0, int(std::floor(minX - reach)));
    const int by0 = std::max(0, int(std::floor(minY - reach)));
    const int bx1 = std::min(layer.width, int(std::ceil(maxX + reach)) + 1);
    const int by1 = std::min(layer.height, int(std::ceil(maxY + reach)) + 1);
    // A strand entirely off the layer leaves an empty box.
    if (bx0 >= bx1 || by0 >= by1) return;
    const int bw = bx1 - bx0, bh = by1 - by0;
    // The nearest distance to the polyline for every sample of the strand's box.
    std::vector<float> nearest(std::size_t(bw) * bh * kSub * kSub,
                               std::numeric_limits<float>::max());
    // Walks consecutive point pairs. A trailing odd float is ignored.
    for (std::size_t s = 0; s + 3 < points.size(); s += 2) {
        const float ax = points[s], ay = points[s + 1], cx = points[s + 2], cy = points[s + 3];
        const int x0 = std::max(bx0, int(std::floor(std::min(ax, cx) - reach)));
        const int x1 = std::min(bx1, int(std::ceil(std::max(ax, cx) + reach)) + 1);
        const int y0 = std::max(by0, int(std::floor(std::min(ay, cy) - reach)));
        const int y1 = std::min(by1, int(std::ceil(std::max(ay, cy) + reach)) + 1);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int j = 0; j < kSub; ++j)
                    for (int i = 0; i < kSub; ++i) {
                        // Samples are stored per pixel in row-major order, each pixel holding its
                        // kSub x kSub samples with j as the row.
                        float& n =
                            nearest[((std::size_t(y - by0) * bw + (x - bx0)) * kSub + j) * kSub +
                                    i];
                        n = std::min(n, segmentDistance(x + (i + 0.5f) * kSpacing,
                                                        y + (j + 0.5f) * kSpacing, ax, ay, cx, cy));
                    }
    }
    // Samples that no segment's box reached keep the float maximum and therefore contribute zero
    // coverage.
    for (int y = by0; y < by1; ++y)
        for (int x = bx0; x < bx1; ++x) {
            const float* n = &nearest[(std::size_t(y - by0) * bw + (x - bx0)) * kSub * kSub];
            float cover = 0;
            for (int k = 0; k < kSub * kSub; ++k)
                cover += strandCoverage(n[k], width);
            cover /= kSub * kSub;
            if (cover > 0) overPixel(layer.at(x, y), colour, cover * opacity);
        }
}

// Expects top to be premultiplied and at least as large as bottom, since both are indexed with
// bottom's size.
void over(Layer& bottom, const Layer& top) {
    for (std::size_t i = 0; i < bottom.px.size(); i += 4) {
        const float keep = 1.0f - top.px[i + 3];
        for (int k = 0; k < 4; ++k)
            bottom.px[i + k] = top.px[i + k] + bottom.px[i + k] * keep;
    }
}

// Horizontal box blur over length taps, starting at x - length/2. For length 4 it averages x-2 to
// x+1, repeating edge pixels. Each row is built in a buffer so reads never see already-blurred
// values.
void motionBlur(Layer& layer, int length) {
    if (length <= 1) return;
    std::vector<float> row(std::size_t(layer.width) * 4);
    for (int y = 0; y < layer.height; ++y) {
        for (int x = 0; x < layer.width; ++x)
            for (int k = 0; k < 4; ++k) {
                float sum = 0;
                for (int t = 0; t < length; ++t)
                    sum += layer.at(std::clamp(x + t - length / 2, 0, layer.width - 1), y)[k];
                row[std::size_t(x) * 4 + k] = sum / float(length);
            }
        std::copy(row.begin(), row.end(), layer.at(0, y));
    }
}

// Averages over the offsets inside a disc of the given radius: radius 1 gives 5 offsets, and
// radius 0 gives only (0,0), leaving the layer unchanged. Reads come from a copy so that results
// don't feed into later pixels.
void defocus(Layer& layer, float radius) {
    const int r = int(std::ceil(radius));
    std::vector<std::pair<int, int>> disc;
    for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i)
            if (float(i * i + j * j) <= radius * radius) disc.emplace_back(i, j);
    const Layer source = layer;
    for (int y = 0; y < layer.height; ++y)
        for (int x = 0; x < layer.width; ++x) {
            float sum[4] = {};
            for (auto [i, j] : disc) {
                const float* s = source.at(std::clamp(x + i, 0, layer.width - 1),
                                           std::clamp(y + j, 0, layer.height - 1));
                for (int k = 0; k < 4; ++k)
                    sum[k] += s[k];
            }
            for (int k = 0; k < 4; ++k)
                layer.at(x, y)[k] = sum[k] / float(disc.size());
        }
}

// splitmix64: each call advances the state, so a given seed yields a fixed sequence.
std::uint64_t Noise::next() {
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float Noise::uniform() {
    // Uses the top 24 bits, giving values in [0, 1) in steps of 2^-24.
    return float(next() >> 40) / float(1ull << 24);
}

float Noise::gaussian() {
    // Box–Muller transform using one of the pair. Clamping u keeps the log finite when uniform
    // returns 0.
    const float u = std::max(uniform(), 1e-7f), v = uniform();
    return std::sqrt(-2.0f * std::log(u)) * std::cos(6.2831853f * v);
}

ValueNoise::ValueNoise(std::uint64_t seed, float cell) : seed_(seed), cell_(cell) {}

float ValueNoise::lattice(int i, int j) const {
    // Seeds a fresh generator from the cell, with i in the high 32 bits and j in the low, so each
    // lattice point always gets the same value in [-1, 1).
    Noise n(seed_ ^ (std::uint64_t(std::uint32_t(i)) << 32 | std::uint32_t(j)));
    return n.uniform() * 2 - 1;
}

// Bilinear blend of the four surrounding lattice values with smoothstep weights. Floor keeps
// negative coordinates in the right cell.
float ValueNoise::operator()(float x, float y) const {
    const float fx = x / cell_, fy = y / cell_;
    const int i = int(std::floor(fx)), j = int(std::floor(fy));
    auto smooth = [](float t) { return t * t * (3 - 2 * t); };
    const float u = smooth(fx - i), v = smooth(fy - j);
    const float top = lattice(i, j) * (1 - u) + lattice(i + 1, j) * u;
    const float bottom = lattice(i, j + 1) * (1 - u) + lattice(i + 1, j + 1) * u;
    return top * (1 - v) + bottom * v;
}

// Negative inside and exact for a circle; for rx = ry = 10, a point 15 from the centre gives 5.
// For other ellipses it is an approximation scaled by the smaller radius.
float ellipse(float x, float y, float cx, float cy, float rx, float ry) {
    return (std::hypot((x - cx) / rx, (y - cy) / ry) - 1.0f) * std::min(rx, ry);
}

// hw and hh are half extents. At the centre the result is -min(hw, hh) whenever the radius does
// not exceed either half extent.
float roundedBox(float x, float y, float cx, float cy, float hw, float hh, float radius) {
    const float qx = std::fabs(x - cx) - hw + radius, qy = std::fabs(y - cy) - hh + radius;
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) -
           radius;
}

} // namespace quality
