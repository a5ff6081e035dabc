// The backing found on the frame, its region grown inwards, and the sure classes.

#include "plugin/automask/layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace automask_impl {

namespace {

constexpr int kRing = 3;               // frame ring width in pixels
constexpr float kMinSaturation = 0.2f; // (max - min) / max of a backing candidate
constexpr int kChromaBins = 32;        // per axis of the r, g chromaticity histogram
constexpr uint16_t kFar = 0xFFFF;

float saturation(const pixeli& c) {
    const int max = std::max({c.r, c.g, c.b}), min = std::min({c.r, c.g, c.b});
    return max > 0 ? float(max - min) / float(max) : 0.0f;
}

int32_t largestChange(const pixeli& a, const pixeli& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

template <class T> T median(std::vector<T>& v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Chessboard distance from every pixel to the nearest pixel where source is true, capped at
// kFar - 1; two sweeps.
void distanceFrom(const std::vector<bool>& source, int w, int h, std::vector<uint16_t>& d) {
    d.assign(std::size_t(w) * h, kFar);
    for (std::size_t i = 0; i < d.size(); ++i)
        if (source[i]) d[i] = 0;
    auto relax = [&](int x, int y, int dx, int dy) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) return;
        uint16_t& here = d[std::size_t(y) * w + x];
        const uint16_t there = d[std::size_t(ny) * w + nx];
        if (there < kFar - 1 && there + 1 < here) here = uint16_t(there + 1);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            relax(x, y, -1, 0), relax(x, y, 0, -1), relax(x, y, -1, -1), relax(x, y, 1, -1);
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x)
            relax(x, y, 1, 0), relax(x, y, 0, 1), relax(x, y, 1, 1), relax(x, y, -1, 1);
}

// How far the backing's strongest channel stands above the other two in the colour.
int32_t screenExcess(const pixeli& c, int channel) {
    const int32_t v[3] = {c.r, c.g, c.b};
    return v[channel] - std::max(v[(channel + 1) % 3], v[(channel + 2) % 3]);
}

// Whether the colour at (x, y) lies between the backing and a colour near it, as a pixel of a
// soft edge, a strand or a blur does: at 2, 4, 8 and 16 pixels along eight directions, nearest
// first, the first neighbour q (among those accepted) with p - backing = t (q - backing), t
// between 0.05 and 0.9, within the noise. Gives t (the share of q in p), or a negative value.
template <class Accept>
float blendOfNeighbour(const pixeli* image, int width, int height, int x, int y,
                       const float backing[3], float noise, Accept accept) {
    const pixeli& pc = image[std::size_t(y) * width + x];
    const float p[3] = {pc.r - backing[0], pc.g - backing[1], pc.b - backing[2]};
    static const int dirs[8][2] = {{1, 0}, {-1, 0},  {0, 1},  {0, -1},
                                   {1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    for (int reach = 2; reach <= 16; reach *= 2)
        for (const auto& d : dirs) {
            const int qx = x + d[0] * reach, qy = y + d[1] * reach;
            if (qx < 0 || qy < 0 || qx >= width || qy >= height) continue;
            const std::size_t qi = std::size_t(qy) * width + qx;
            if (!accept(qi)) continue;
            const pixeli& qc = image[qi];
            const float q[3] = {qc.r - backing[0], qc.g - backing[1], qc.b - backing[2]};
            const float qq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
            if (qq <= 0) continue;
            const float t = (p[0] * q[0] + p[1] * q[1] + p[2] * q[2]) / qq;
            if (t < 0.05f || t > 0.9f) continue;
            float off = 0;
            for (int c = 0; c < 3; ++c)
                off = std::max(off, std::fabs(p[c] - t * q[c]));
            if (off < noise) return t;
        }
    return -1.0f;
}

} // namespace

Chroma chroma(const pixeli& c) {
    const float sum = float(c.r) + float(c.g) + float(c.b);
    if (sum <= 0) return {1.0f / 3, 1.0f / 3, 1.0f / 3};
    return {c.r / sum, c.g / sum, c.b / sum};
}

float screenShare(const pixeli& c, const FrameBacking& backing) {
    return backing.excess > 0 ? float(screenExcess(c, backing.strongest)) / float(backing.excess)
                              : 0.0f;
}

float chromaDistance(const Chroma& a, const Chroma& b) {
    return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}

bool frameBacking(const pixeli* image, int width, int height, FrameBacking* out) {
    // The ring's coloured pixels, and the most common chromaticity among them.
    std::vector<std::size_t> ring;
    std::vector<int> histogram(kChromaBins * kChromaBins, 0);
    auto bin = [](const Chroma& c) {
        const int i = std::min(int(c.r * kChromaBins), kChromaBins - 1);
        const int j = std::min(int(c.g * kChromaBins), kChromaBins - 1);
        return j * kChromaBins + i;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x >= kRing && y >= kRing && x < width - kRing && y < height - kRing) continue;
            const std::size_t i = std::size_t(y) * width + x;
            if (saturation(image[i]) < kMinSaturation) continue;
            ring.push_back(i);
            ++histogram[std::size_t(bin(chroma(image[i])))];
        }
    if (ring.empty()) return false;
    const int mode = int(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    const Chroma centre{(mode % kChromaBins + 0.5f) / kChromaBins,
                        (mode / kChromaBins + 0.5f) / kChromaBins, 0};

    // Frame pixels near the mode: their medians, their spread and their neighbour steps.
    std::vector<uint16_t> channel[3];
    std::vector<float> cr, cg, cb;
    std::vector<int32_t> steps;
    for (std::size_t i : ring) {
        const Chroma c = chroma(image[i]);
        if (std::fabs(c.r - centre.r) > 1.5f / kChromaBins ||
            std::fabs(c.g - centre.g) > 1.5f / kChromaBins)
            continue;
        channel[0].push_back(image[i].r), channel[1].push_back(image[i].g);
        channel[2].push_back(image[i].b);
        cr.push_back(c.r), cg.push_back(c.g), cb.push_back(c.b);
        if (i % std::size_t(width) + 1 < std::size_t(width))
            steps.push_back(largestChange(image[i], image[i + 1]));
    }
    if (cr.empty()) return false;
    FrameBacking b;
    b.colour = {median(channel[0]), median(channel[1]), median(channel[2]), 65535};
    b.chromatic = {median(cr), median(cg), median(cb)};
    std::vector<float> spread;
    for (std::size_t k = 0; k < cr.size(); ++k)
        spread.push_back(chromaDistance({cr[k], cg[k], cb[k]}, b.chromatic));
    std::nth_element(spread.begin(), spread.begin() + std::ptrdiff_t(spread.size() * 9 / 10),
                     spread.end());
    b.tolerance = std::max(0.05f, 2.0f * spread[spread.size() * 9 / 10]);
    b.step = std::max<int32_t>(600, steps.empty() ? 0 : 6 * median(steps));
    const pixeli& c = b.colour;
    b.strongest = c.g >= c.r && c.g >= c.b ? 1 : c.b >= c.r ? 2 : 0;
    b.excess = screenExcess(c, b.strongest);
    *out = b;
    return true;
}

void classifyLayout(const pixeli* image, int width, int height, const FrameBacking& backing,
                    int radius, int margin, uint8_t* classes, uint16_t* alpha) {
    const std::size_t n = std::size_t(width) * height;
    std::vector<bool> like(n), region(n, false);
    for (std::size_t i = 0; i < n; ++i)
        like[i] = chromaDistance(chroma(image[i]), backing.chromatic) < backing.tolerance;

    // The backing region: from backing-like frame pixels over backing-like pixels, each step a
    // small change of colour.
    std::vector<std::size_t> queue;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x > 0 && y > 0 && x < width - 1 && y < height - 1) continue;
            const std::size_t i = std::size_t(y) * width + x;
            if (like[i] && !region[i]) region[i] = true, queue.push_back(i);
        }
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::size_t i = queue[head];
        const int x = int(i % std::size_t(width)), y = int(i / std::size_t(width));
        const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || ny[k] < 0 || nx[k] >= width || ny[k] >= height) continue;
            const std::size_t j = std::size_t(ny[k]) * width + nx[k];
            if (region[j] || !like[j] || largestChange(image[i], image[j]) >= backing.step)
                continue;
            region[j] = true;
            queue.push_back(j);
        }
    }

    const pixeli& bc = backing.colour;
    std::vector<bool> outside(n);
    for (std::size_t i = 0; i < n; ++i)
        outside[i] = !region[i];
    std::vector<uint16_t> toOutside, toLike;
    distanceFrom(outside, width, height, toOutside);
    distanceFrom(like, width, height, toLike);
    const float centre[3] = {float(bc.r), float(bc.g), float(bc.b)};
    const float noise = float(backing.step) / 2;
    const auto any = [](std::size_t) { return true; };
    for (std::size_t i = 0; i < n; ++i) {
        const int x = int(i % std::size_t(width)), y = int(i / std::size_t(width));
        classes[i] = kUnsure;
        if (region[i] && toOutside[i] > margin) {
            classes[i] = kSureBacking;
        } else if (!region[i] && toLike[i] > radius &&
                   blendOfNeighbour(image, width, height, x, y, centre, noise, any) < 0) {
            const float share = screenShare(image[i], backing);
            if (share < 0.5f) {
                classes[i] = kSureSubject;
            } else if (share < 0.9f) {
                classes[i] = kTranslucent;
                alpha[i] = uint16_t((1.0f - share) * 65535.0f);
            }
        }
    }
    // Blends of the backing with sure subject near them: their share of it is their alpha.
    const auto subject = [&](std::size_t q) { return classes[q] == kSureSubject; };
    for (std::size_t i = 0; i < n; ++i) {
        if (region[i] || classes[i] != kUnsure) continue;
        const int x = int(i % std::size_t(width)), y = int(i / std::size_t(width));
        const float t = blendOfNeighbour(image, width, height, x, y, centre, noise, subject);
        if (t < 0) continue;
        classes[i] = kTranslucent;
        alpha[i] = uint16_t(t * 65535.0f);
    }
}

} // namespace automask_impl
