// Backing colour detection: a hue histogram of the saturated pixels, its peaks between magenta
// and yellow as candidates, the best by size, compactness and chroma, averaged in RGB.

#include <cmath>
#include <cstdint>

#include "engine/detection.h"
#include "engine/memory.h"

namespace {

constexpr int kHueBins = 256;  // histogram size; hues fill bins 0..127
constexpr int kFirstPeak = 24; // scan start: just past magenta
constexpr int kLastPeak = 100; // a peak beyond this (yellow and red) ends the scan
constexpr int kWindow = 3;     // a candidate's pixels: bins peak - 3 .. peak + 3
constexpr int kMaxCandidates = 20;
constexpr int64_t kMinChroma2 = 3000 * 3000; // counted pixels: chroma above 3000
constexpr double kMinFraction = 0.05;

// Chroma (u, v) of a pixel, truncated to 16-bit units.
struct Chroma {
    int32_t u, v;
};

Chroma chroma_of(const pixeli& p) {
    const float r = p.r, g = p.g, b = p.b;
    return {int32_t(g * 0.40824828f + r * -0.81649655f + b * 0.40824828f),
            int32_t(b * 0.70710677f - g * 0.70710677f)};
}

// Chroma and hue bin (0..127) of a pixel; bin -1 when it is too grey to count.
struct Hue {
    int32_t u, v, bin;
};

Hue hue_of(const pixeli& p) {
    const Chroma c = chroma_of(p);
    Hue h{c.u, c.v, -1};
    if (int64_t(h.u) * h.u + int64_t(h.v) * h.v <= kMinChroma2) return h;
    double angle = std::atan2(double(h.u), double(h.v)) + 1.5708;
    if (angle < 0.0) angle += 6.2832;
    h.bin = int32_t(angle / 6.2832 * 128.0);
    return h;
}

// Per hue bin: pixel count and sums of chroma and colour.
struct BinSums {
    int64_t count = 0;
    int64_t u = 0, v = 0;
    int64_t rgb[3] = {0, 0, 0};
};

struct Candidate {
    int peak;
    double fraction, chroma, compactness;
    double mean_u, mean_v; // chroma centre of the peak's pixels
    int64_t pixels;
};

bool in_window(int bin, int peak) {
    return bin >= peak - kWindow && bin <= peak + kWindow;
}

// Index of the candidate with a large enough share and the largest score, or -1.
int best_candidate(const Candidate* c, int n) {
    int best = -1;
    double best_score = 0.0;
    for (int i = 0; i < n; ++i) {
        if (!(c[i].fraction > kMinFraction)) continue;
        const double score = c[i].fraction * c[i].compactness * c[i].chroma;
        if (best < 0 || score > best_score) best = i, best_score = score;
    }
    return best;
}

bool within_bounds(const pixeli& c, const int32_t* lower, const int32_t* upper) {
    const int32_t rgb[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k) {
        if (lower && !(rgb[k] > lower[k])) return false;
        if (upper && !(rgb[k] < upper[k])) return false;
    }
    return true;
}

} // namespace

int autodetection_bgcolor(const pixeli* image, int width, int height, pixeli* out,
                          const int32_t* lower, const int32_t* upper) {
    if (!image || !out || width < 1 || height < 1) return -1;
    const size_t total = size_t(width) * size_t(height);

    // Hue histogram and per-bin sums of the saturated pixels; each pixel's bin kept (-1 for
    // too grey) for the compactness pass.
    BinSums bins[kHueBins];
    hgram hist(kHueBins);
    VekScratch<int8_t> pixel_bin(total);
    for (size_t i = 0; i < total; ++i) {
        const Hue h = hue_of(image[i]);
        pixel_bin[i] = int8_t(h.bin);
        if (h.bin < 0) continue;
        BinSums& s = bins[h.bin];
        ++s.count, s.u += h.u, s.v += h.v;
        s.rgb[0] += image[i].r, s.rgb[1] += image[i].g, s.rgb[2] += image[i].b;
        ++hist.entries[h.bin];
    }
    for (int k = 0; k < 4; ++k)
        hist.smooth();

    // Candidates: the peaks from magenta up to just short of yellow.
    Candidate cand[kMaxCandidates];
    int n = 0;
    for (int s = kFirstPeak; n < kMaxCandidates;) {
        const int p = hist.search_pinnacle_from(s);
        if (p < 0 || p > kLastPeak) break;
        Candidate& c = cand[n++];
        c = Candidate{p, 0.0, 0.0, 0.0, 0.0, 0.0, 0};
        int64_t su = 0, sv = 0;
        for (int b = p - kWindow; b <= p + kWindow; ++b)
            c.pixels += bins[b].count, su += bins[b].u, sv += bins[b].v;
        if (c.pixels > 0) {
            c.fraction = double(c.pixels) / double(total);
            c.mean_u = double(su) / double(c.pixels);
            c.mean_v = double(sv) / double(c.pixels);
            c.chroma = std::sqrt(c.mean_u * c.mean_u + c.mean_v * c.mean_v) / 65535.0;
        }
        s = p + 1;
    }

    // Compactness: how tightly each peak's pixels gather around their chroma centre.
    if (n > 0) {
        double spread[kMaxCandidates] = {};
        for (size_t i = 0; i < total; ++i) {
            const int bin = pixel_bin[i];
            if (bin < 0) continue;
            const Chroma c = chroma_of(image[i]);
            for (int k = 0; k < n; ++k)
                if (in_window(bin, cand[k].peak))
                    spread[k] += std::hypot(c.u - cand[k].mean_u, c.v - cand[k].mean_v);
        }
        for (int k = 0; k < n; ++k)
            if (cand[k].pixels > 0)
                cand[k].compactness = (65535.0 - spread[k] / double(cand[k].pixels)) / 65535.0;
    }

    // The best candidate inside the bounds; its colour is the mean of its pixels.
    for (int best; (best = best_candidate(cand, n)) >= 0;) {
        const Candidate& c = cand[best];
        int64_t sum[3] = {0, 0, 0};
        for (int b = c.peak - kWindow; b <= c.peak + kWindow; ++b)
            for (int k = 0; k < 3; ++k)
                sum[k] += bins[b].rgb[k];
        pixeli colour = *out;
        colour.r = uint16_t(double(sum[0]) / double(c.pixels));
        colour.g = uint16_t(double(sum[1]) / double(c.pixels));
        colour.b = uint16_t(double(sum[2]) / double(c.pixels));
        if (within_bounds(colour, lower, upper)) {
            *out = colour;
            return 1;
        }
        cand[best].fraction = 0.0;
    }
    return -1;
}
