// The six block tools: each sample moves the three corner radii of its face just far enough to
// put it inside (jut) or outside (dnt) one surface, found by a halving search on one scale.

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/composite.h"
#include "engine/models/base.h"
#include "engine/tools.h"
#include "engine/tools/tools_impl.h"

using namespace vek_detail;

namespace {

constexpr double kMaxScale = 3.0 * 65535.0; // upper end of the face-scale search

// Where the ray from the backing through p meets the plane through the corners
// backing + axis * radius, as a multiple of |p - backing|, with the keying's own arithmetic so
// that the tools and the row routines agree on which side a colour lies. 0 when parallel.
float face_ratio(const pixeli& p, const int axes[3], const float radii[3], const fixcoef* key) {
    float corners[9], n[3], np0, nbk;
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            corners[3 * i + c] = key->backing[c] + vek_axis[axes[i]][c] * radii[i];
    getnormal(n, corners);
    pr_naiseki(n, corners, &np0);
    pr_naiseki(n, key->backing, &nbk);
    const float plane[4] = {n[0], n[1], n[2], -np0};
    return vek_ratio(plane, nbk, -(nbk + plane[3]), p.r, p.g, p.b);
}

bool inside_face(const pixeli& p, const int axes[3], const float radii[3], const fixcoef* key) {
    return face_ratio(p, axes, radii, key) > 1.0f;
}

double distance_from_backing(const pixeli& p, const fixcoef* key) {
    const float d[3] = {p.r - key->backing[0], p.g - key->backing[1], p.b - key->backing[2]};
    return std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2]);
}

// Push (Grow false) or swell (Grow true) one face. The corners are placed on one scale A:
// radius 65535 / (w A) for a push, w A for a swell, never past the current radius in the
// wrong direction. A binary search on A (step halved each round) finds the face that just
// puts the sample on the wanted side.
template <bool Grow>
int move_face(const pixeli& p, const int axes[3], const float w[3], float radii[3],
              const fixcoef* key) {
    for (int i = 0; i < 3; ++i) {
        if (w[i] > 0.999f) { // on a corner's own axis: place that corner just past the sample
            radii[i] = float(distance_from_backing(p, key) * (Grow ? 1.01 : 0.99));
            return 1;
        }
    }
    auto candidates = [&](double a, float out[3]) {
        for (int i = 0; i < 3; ++i) {
            if (w[i] <= 0.0f) {
                out[i] = radii[i];
            } else if constexpr (Grow) {
                out[i] = std::max(float(w[i] * a), radii[i]);
            } else {
                out[i] = std::min(float(65535.0 / (w[i] * a)), radii[i]);
            }
        }
    };
    double a = kMaxScale, step = kMaxScale;
    float cand[3];
    for (;;) {
        candidates(a, cand);
        step *= 0.5;
        // A larger scale grows a swelled face and shrinks a pushed one.
        a += inside_face(p, axes, cand, key) != Grow ? step : -step;
        if (a < 0.0 || a > kMaxScale) return -1;
        if (step <= (Grow ? 1.0 : 0.1)) break;
    }
    candidates(a, cand);
    std::copy_n(cand, 3, radii);
    return 1;
}

// The sample moved 10 % further from the backing, clamped to 16 bits.
pixeli extrapolated(const pixeli& p, const fixcoef* key) {
    auto away = [key](uint16_t v, int c) {
        const double k = key->backing[c];
        return uint16_t(std::clamp(k + (v - k) * 1.1, 0.0, 65535.0));
    };
    return {away(p.r, 0), away(p.g, 1), away(p.b, 2), p.a};
}

template <bool Grow> void reshape_one(const pixeli& p, float* radii, fixcoef* key) {
    const int face = tool_face(p, key);
    const int* axes = vek_face[face];
    float r[3] = {radii[axes[0]], radii[axes[1]], radii[axes[2]]};
    if (inside_face(p, axes, r, key) == Grow) return; // already on the wanted side
    float w[3];
    if (face_contrib(p, face, w, key) < 0) return;
    if (move_face<Grow>(p, axes, w, r, key) < 0) return;
    for (int i = 0; i < 3; ++i) {
        float& radius = radii[axes[i]];
        radius = Grow ? std::max(radius, r[i]) : std::min(radius, r[i]);
    }
}

using ModelTool = int (VelkeyBase::*)(const pixeli*, int, fixcoef*);

// The frame of a block tool: median pre-filter, the models, then the polyhedra. in_place, when
// given, is the caller's block (jut_out): its samples are first moved 10 % further from the
// backing, in the caller's block or in the filtered copy.
void block_tool(const pixeli* samples, int width, int height, fixcoef* key, float* radii, bool grow,
                ModelTool model_tool, pixeli* in_place = nullptr) {
    pixeli* filtered;
    const int count = vek_median_samples(samples, width, height, key, &filtered);
    const std::unique_ptr<pixeli, VekFree> owned(filtered);
    if (count <= 0) return;
    const pixeli* use = filtered ? filtered : samples;
    vek_for_each_model(key, [&](VelkeyBase& m) { (m.*model_tool)(use, count, key); });
    if (in_place) {
        pixeli* block = filtered ? filtered : in_place;
        for (int i = 0; i < count; ++i)
            block[i] = extrapolated(block[i], key);
    }
    reshape_surface(use, count, radii, grow, key);
}

} // namespace

void vek_detail::reshape_surface(const pixeli* samples, int count, float* radii, bool grow,
                                 fixcoef* key) {
    for (int i = 0; i < count; ++i) {
        if (grow)
            reshape_one<true>(samples[i], radii, key);
        else
            reshape_one<false>(samples[i], radii, key);
    }
}

int push_plane(const pixeli* sample, const int axes[3], const float contrib[3], float radii[3],
               const fixcoef* key) {
    return sample ? move_face<false>(*sample, axes, contrib, radii, key) : -1;
}

int swell_plane(const pixeli* sample, const int axes[3], const float contrib[3], float radii[3],
                const fixcoef* key) {
    return sample ? move_face<true>(*sample, axes, contrib, radii, key) : -1;
}

void jut_in(const pixeli* samples, int width, int height, fixcoef* key) {
    block_tool(samples, width, height, key, key->rad_in, true, &VelkeyBase::cleanBGColor);
}

void jut_mid(const pixeli* samples, int width, int height, fixcoef* key) {
    block_tool(samples, width, height, key, key->rad_mid, true, &VelkeyBase::makeFGTrans);
}

void jut_out(pixeli* samples, int width, int height, fixcoef* key) {
    block_tool(samples, width, height, key, key->rad_out, true, &VelkeyBase::spillSponge, samples);
}

void dnt_in(const pixeli* samples, int width, int height, fixcoef* key) {
    block_tool(samples, width, height, key, key->rad_in, false, &VelkeyBase::restoreDetail);
}

void dnt_mid(const pixeli* samples, int width, int height, fixcoef* key) {
    block_tool(samples, width, height, key, key->rad_mid, false, &VelkeyBase::matteSponge);
}

void dnt_out(const pixeli* samples, int width, int height, fixcoef* key) {
    block_tool(samples, width, height, key, key->rad_out, false, &VelkeyBase::cleanFGColor);
}
