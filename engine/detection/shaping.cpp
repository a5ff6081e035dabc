// Histogram shaping: every sample is projected onto the backing's chroma direction, the
// projections are histogrammed (bin 128 at the backing, lower bins toward grey and beyond) and
// the histogram's rising and falling slopes choose the samples that go to the editing tools.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/detection.h"
#include "engine/keying_impl.h"
#include "engine/memory.h"
#include "engine/tools.h"

using vek_detail::clamp16;

namespace {

constexpr int kBins = 256;
constexpr int kBackingBin = 128;
constexpr int kInnerTop = 131;  // default upper bin of the inner stage
constexpr int kSlopeBase = 132; // slope searches start half way from grey to here
constexpr size_t kCap = 10000;  // sampled form: samples per tool call
constexpr int kMinSpillSum = 30720;

// The backing's unit chroma direction (w, v) toward grey and its chroma c in 0..1 units.
struct Direction {
    float w, v, c;
};

Direction backing_direction(const pixeli& k) {
    const float r = k.r, g = k.g, b = k.b;
    const float a = (-0.81649655f * r + 0.40824828f * g + 0.40824828f * b) / 65535.0f;
    const float bb = (-0.70710677f * g + 0.70710677f * b) / 65535.0f;
    const float c = std::sqrt(a * a + bb * bb);
    if (c < 1e-5f) return {0.0f, 1.0f, c};
    return {-a / c, -bb / c, c};
}

// Histogram bin of a projection.
int bin_of(int32_t p) {
    return p > 0 ? (1024 - (p >> 6)) >> 3 : kBackingBin;
}

struct Stages {
    bool inner, middle, spill, skipInner, midSponge;
};

struct Shaping {
    const pixeli& backing;
    fixcoef* key;
    float innerWiden, middleWiden, spillPush, spillFactor;
    bool cap; // sampled form: at most kCap samples per tool call
};

// The samples whose bin lies in [lo, hi] and that pass `keep`, in order; capped to kCap evenly
// spaced entries when asked.
template <class Keep>
VekScratch<pixeli> select(const pixeli* samples, const int16_t* bins, size_t n, int lo, int hi,
                          bool cap, size_t& count, Keep keep) {
    count = 0;
    for (size_t i = 0; i < n; ++i)
        if (bins[i] >= lo && bins[i] <= hi && keep(samples[i])) ++count;
    VekScratch<pixeli> list(count);
    size_t j = 0;
    for (size_t i = 0; i < n; ++i)
        if (bins[i] >= lo && bins[i] <= hi && keep(samples[i])) list[j++] = samples[i];
    if (cap && count > kCap) {
        const size_t step = count / kCap;
        for (size_t k = 0; k < kCap; ++k)
            list[k] = list[k * step];
        count = kCap;
    }
    return list;
}

bool any_sample(const pixeli&) {
    return true;
}

// Projection bins of the samples on their mean offset from the backing, and the smoothed,
// normalised histogram of the bins; en is the weight of E in that mean direction.
struct Projected {
    VekScratch<int16_t> bins;
    hgram hist{kBins};
    float en = 1.0f;
};

Projected project_samples(const pixeli& backing, const pixeli* samples, size_t n) {
    // E (along the backing's chroma direction) and D (across it) of each sample.
    float a[4], b[4];
    pix_backcolor_proc(&backing, a, b);
    auto project = [&a, &b](const pixeli& p, float& e, float& d) {
        const float r = p.r, g = p.g, bl = p.b;
        e = a[0] * r + a[1] * g + a[2] * bl + a[3];
        d = b[0] * r + b[1] * g + b[2] * bl + b[3];
    };

    // Mean offset of the samples from the backing, as a unit direction.
    double sum_e = 0.0, sum_d = 0.0;
    for (size_t i = 0; i < n; ++i) {
        float e, d;
        project(samples[i], e, d);
        sum_e += e, sum_d += d;
    }
    const float mean_d = float(int32_t(sum_d / double(n)));
    const float mean_e = float(int32_t(sum_e / double(n)));
    const float len = std::sqrt(mean_d * mean_d + mean_e * mean_e);
    const float dn = len < 1e-5f ? 0.0f : mean_d / len;

    Projected out;
    out.en = len < 1e-5f ? 1.0f : mean_e / len;
    out.bins = VekScratch<int16_t>(n);
    for (size_t i = 0; i < n; ++i) {
        float e, d;
        project(samples[i], e, d);
        const int bin = bin_of(int32_t(e * out.en + d * dn));
        out.bins[i] = int16_t(bin);
        if (bin >= 0 && bin < kBins) ++out.hist.entries[bin];
    }
    out.hist.normalize_180x120();
    for (int k = 0; k < 4; ++k)
        out.hist.smooth();
    return out;
}

// The bin ranges of the stages.
struct Ranges {
    int grey, g0;       // grey's bin, and the default slope half way from it to bin 132
    int in_lo, in_hi;   // inner stage
    int mid_lo, mid_hi; // middle stages
};

// Finds the slopes of the histogram (consumed: replaced by its differences) and widens the
// ranges; drops the stages whose range came out empty.
Ranges find_ranges(hgram& hist, float chroma, float en, const Shaping& s, Stages& st) {
    Ranges r;
    r.grey = bin_of(int32_t(float(int32_t(65535.0f * chroma)) * en));
    const int half = (kSlopeBase - r.grey) / 2;
    r.g0 = kSlopeBase - half;
    int32_t lo_count, hi_count;
    int lowest, highest;
    hist.get_info(lo_count, hi_count, lowest, highest);
    hist.diff();
    r.in_lo = hist.diff_detect_forward_increase_from(kSlopeBase - half);
    if (r.in_lo < 0) r.in_lo = r.g0;
    r.mid_hi = hist.diff_detect_reverse_increase_from(kSlopeBase - half);
    if (r.mid_hi < 0) r.mid_hi = r.g0;
    r.mid_lo = hist.diff_detect_forward_increase_from(lowest);
    if (r.mid_lo < 0) r.mid_lo = lowest;

    r.in_hi = kInnerTop;
    if (st.inner && r.in_lo <= kInnerTop && s.innerWiden != 0.0f) {
        const float w1 = float(kInnerTop - r.in_lo + 1) * s.innerWiden;
        r.in_hi = int32_t(w1 + float(kInnerTop));
        r.in_lo = int32_t(float(r.in_lo) - w1);
    }
    if (r.in_lo > r.in_hi) st.inner = false;
    if (r.mid_hi >= r.mid_lo && (st.middle || st.spill) && s.middleWiden != 0.0f) {
        const float w2 = float(r.mid_hi - r.mid_lo + 1) * s.middleWiden;
        r.mid_hi = int32_t(float(r.mid_hi) + w2);
        r.mid_lo = int32_t(float(r.mid_lo) - w2);
    }
    if (r.mid_hi < r.mid_lo) st.middle = st.spill = false;
    return r;
}

int shape(const Shaping& s, const pixeli* samples, size_t n, Stages st) {
    if (n == 0) return 0;
    Projected p = project_samples(s.backing, samples, n);
    const Ranges r = find_ranges(p.hist, backing_direction(s.backing).c, p.en, s, st);
    const int16_t* bins = p.bins.get();
    bool fed = false;
    size_t count = 0;

    // Inner: clear the backing side one sample at a time.
    if (st.inner && !st.skipInner) {
        VekScratch<pixeli> list =
            select(samples, bins, n, r.in_lo, r.in_hi, s.cap, count, any_sample);
        for (size_t i = 0; i < count; ++i) {
            jut_in(&list[i], 1, 1, s.key);
            remove_inconsistence(0, s.key);
        }
        fed |= count > 0;
    }

    // Middle: make the subject side opaque (mid sponge) and keep it (out).
    const bool clear_of_inner = !st.inner || r.mid_hi < r.in_lo;
    const int out_hi = std::min(r.mid_hi, r.grey);
    if (st.middle && clear_of_inner) {
        if (st.midSponge) {
            VekScratch<pixeli> list =
                select(samples, bins, n, r.mid_lo, r.mid_hi, s.cap, count, any_sample);
            if (count > 0) {
                dnt_mid(list.get(), int(count), 1, s.key);
                remove_inconsistence(2, s.key);
                fed = true;
            }
        }
        VekScratch<pixeli> list =
            select(samples, bins, n, r.mid_lo, out_hi, s.cap, count, any_sample);
        if (count > 0) {
            dnt_out(list.get(), int(count), 1, s.key);
            remove_inconsistence(2, s.key);
            fed = true;
        }
    }

    // Spill: grow the outer surface to the spill boundary of bright, dominated colours between
    // grey and the backing.
    if (st.spill && (!st.inner || !st.middle || r.mid_hi < r.in_lo)) {
        const pixeli& k = s.backing;
        const float f = s.spillFactor;
        auto spilled = [&k, f](const pixeli& c) {
            return int(c.r) + c.g + c.b >= kMinSpillSum && spill_dominance(c.r, c.g, c.b, k, f);
        };
        VekScratch<pixeli> list =
            select(samples, bins, n, out_hi, (r.g0 + r.grey) / 2, s.cap, count, spilled);
        for (size_t i = 0; i < count; ++i)
            list[i] = spill_boundary(list[i], k, s.spillPush, s.spillFactor);
        if (count > 0) {
            jut_out(list.get(), int(count), 1, s.key);
            remove_inconsistence(2, s.key);
            fed = true;
        }
    }
    return fed ? 1 : 0;
}

bool usable(const pixeli* backing, const pixeli* image, int width, int height, const fixcoef* key) {
    return backing && image && key && width > 0 && height > 0;
}

} // namespace

void pix_backcolor_proc(const pixeli* backing, float a[4], float b[4]) {
    if (!backing || !a || !b) return;
    const Direction d = backing_direction(*backing);
    a[0] = -0.81649655f * d.w;
    a[1] = 0.40824828f * d.w - 0.70710677f * d.v;
    a[2] = 0.40824828f * d.w + 0.70710677f * d.v;
    a[3] = 65535.0f * d.c;
    b[0] = -0.81649655f * d.v;
    b[1] = 0.40824828f * d.v + 0.70710677f * d.w;
    b[2] = 0.40824828f * d.v - 0.70710677f * d.w;
    b[3] = 0.0f;
}

int histogram_proc(const pixeli* backing, const pixeli* image, int width, int height, fixcoef* key,
                   bool doInner, bool doMiddle, float innerWiden, float middleWiden, bool skipInner,
                   bool doMidSponge, int stepX, int stepY, float spillPush, float spillFactor) {
    if (!usable(backing, image, width, height, key)) return 0;
    stepX = std::max(stepX, 1);
    stepY = std::max(stepY, 1);
    const size_t cols = size_t(width - 1) / size_t(stepX) + 1;
    const size_t rows = size_t(height - 1) / size_t(stepY) + 1;
    VekScratch<pixeli> grid;
    const pixeli* samples = image;
    if (stepX > 1 || stepY > 1) {
        grid = VekScratch<pixeli>(cols * rows);
        for (size_t y = 0; y < rows; ++y)
            for (size_t x = 0; x < cols; ++x)
                grid[y * cols + x] = image[y * stepY * size_t(width) + x * stepX];
        samples = grid.get();
    }
    const Shaping s{*backing, key, innerWiden, middleWiden, spillPush, spillFactor, true};
    return shape(s, samples, cols * rows, {doInner, doMiddle, doMiddle, skipInner, doMidSponge});
}

int histogram_proc(const pixeli* backing, const pixeli* image, int width, int height, fixcoef* key,
                   int doInner, int doMiddle, int doSpill, int skipInner, int doMidSponge,
                   float innerWiden, float middleWiden, float spillPush, float spillFactor) {
    if (!usable(backing, image, width, height, key)) return 0;
    const Shaping s{*backing, key, innerWiden, middleWiden, spillPush, spillFactor, false};
    return shape(s, image, size_t(width) * size_t(height),
                 {doInner != 0, doMiddle != 0, doSpill != 0, skipInner != 0, doMidSponge != 0});
}

int select_fg_histogram(const pixeli* image, int width, int height, fixcoef* key, int flag) {
    if (!key) return 0;
    const pixeli backing{clamp16(key->backing[0]), clamp16(key->backing[1]),
                         clamp16(key->backing[2]), 65535};
    const float widen = (key->flags & VEK_ADJ_LIGHT) ? 1.0f : 0.0f;
    return histogram_proc(&backing, image, width, height, key, 0, 1, 0, flag, 1, 0.0f, widen, 1.0f,
                          1.0f);
}

int select_fg_histogram(float white, const pixelf* image, int width, int height, fixcoef* key,
                        bool flag) {
    if (!image || !key || width < 1 || height < 1 || !(white > 0.0f)) return 0;
    const size_t n = size_t(width) * size_t(height);
    const float scale = 65535.0f / white;
    VekScratch<pixeli> copy(n);
    for (size_t i = 0; i < n; ++i)
        copy[i] = {clamp16(image[i].r * scale), clamp16(image[i].g * scale),
                   clamp16(image[i].b * scale), clamp16(image[i].a * scale)};
    return select_fg_histogram(copy.get(), width, height, key, flag ? 1 : 0);
}
