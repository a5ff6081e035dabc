// The common frame of the fine-tuning models: colour coordinates, grey-backing detection, the
// fixed-point ramp form, and the sampling tools the editing entry points drive.

#include "engine/models/base.h"

#include <algorithm>
#include <cmath>

#include "engine/keying_impl.h"

using vek_detail::kNorm16;

// Six hundredths, a step of 0.06.
int VelkeyBase::spill_sponge_step_int = 6;

float VelkeyBase::backing_chroma(const fixcoef* key, float* h, float* k) {
    const float r = key->backing[0] * kNorm16, g = key->backing[1] * kNorm16,
                b = key->backing[2] * kNorm16;
    // A grey backing r = g = b cancels both terms, so d is 0; a pure green backing (0, 1, 0) gives
    // c1 = 0.408, c2 = -0.707, d = 0.816 and (h, k) = (-0.5, 0.866).
    const float c1 = kC1r * r + kC1gb * g + kC1gb * b, c2 = -kC2 * g + kC2 * b;
    const float d = std::sqrt(c1 * c1 + c2 * c2);
    if (d < 1e-5f) {
        *h = *k = 0.0f;
    } else {
        *h = -c1 / d;
        *k = -c2 / d;
    }
    return d;
}

float VelkeyBase::center_backing(float r, float g, float b, fixcoef* key, double* G) {
    // The backing is stored first because regist_bw reads it back from the record.
    key->backing[0] = r;
    key->backing[1] = g;
    key->backing[2] = b;
    regist_bw(key);
    float h, k;
    *G = key->backing[1] * kNorm16;
    return backing_chroma(key, &h, &k);
}

void VelkeyBase::regist_bw(const fixcoef* key) {
    float h, k;
    const double d = backing_chroma(key, &h, &k);
    // Example: a normalised backing of (0.5, 0.5, 0.52) has d of about 0.016, so it counts as
    // grey, and with green not below 0.5 it gets mode 2.
    if (d > 0.05)
        bw_mode = 0;
    else
        bw_mode = key->backing[1] * kNorm16 < 0.5f ? 1 : 2;
}

void VelkeyBase::set_chroma_transfer(const fixcoef* key) {
    regist_bw(key);
    float h, k;
    const float d = backing_chroma(key, &h, &k);
    const float r = key->backing[0] * kNorm16, g = key->backing[1] * kNorm16,
                b = key->backing[2] * kNorm16;
    lum_gain = 0.57735026f;
    // lum is the offset along the grey axis from the backing's level (gain 1/sqrt(3)), so it is 0
    // at the backing.
    lum_offset = -0.57735026f * (r + g + b);
    // cross_axis gives k c1 - h c2, the chroma across the backing direction; with h = k = 0 it is
    // all zero.
    cross_axis[0] = kC1r * k;
    cross_axis[1] = kC1gb * k + kC2 * h;
    cross_axis[2] = kC1gb * k - kC2 * h;
    // dist_axis gives h c1 + k c2; for the backing itself that is -d, which dist_offset cancels.
    dist_axis[0] = kC1r * h;
    dist_axis[1] = kC1gb * h - kC2 * k;
    dist_axis[2] = kC1gb * h + kC2 * k;
    dist_offset = d;
}

void VelkeyBase::transfer(float r, float g, float b, float* x, float* y, float* z) const {
    const float lum = lum_gain * (r + g + b) + lum_offset;
    const float dist = dist_axis[0] * r + dist_axis[1] * g + dist_axis[2] * b + dist_offset;
    *y = 0.5f * (cross_axis[0] * r + cross_axis[1] * g + cross_axis[2] * b);
    // A chromatic backing measures radii along chroma distance; a grey one, with no chroma
    // direction, measures them along luminance and puts the chroma distance in x.
    if (bw_mode == 0) {
        *x = 0.5f * lum;
        *z = dist;
    } else {
        *x = 0.5f * dist;
        *z = lum;
    }
}

void VelkeyBase::transfer16(const pixeli& s, float* x, float* y, float* z) const {
    transfer(s.r * kNorm16, s.g * kNorm16, s.b * kNorm16, x, y, z);
}

void VelkeyBase::float_to_fix(float& out, float value, bool fixed) {
    if (!fixed) {
        out = value;
        return;
    }
    // A NaN (a 0/0 ramp) has no meaningful fixed form; it becomes 0.
    if (std::isnan(value)) {
        out = 0.0f;
        return;
    }
    // Examples: 1.5 gives 98304, -0.25 gives -16384, 5000 saturates to 268435456 (4096 * 65536);
    // the sign is applied before the int cast, which truncates toward zero.
    const float a = std::fabs(value);
    const float s = value < 0.0f ? -1.0f : 1.0f;
    out = float(int(s * (a > 4096.0f ? 268435456.0f : a * 65536.0f)));
}

void VelkeyBase::order_obey_base(float* t) {
    // Each rule changes two entries in turn, the second seeing the first's result: {0.3, 0.2, 0.1}
    // becomes {0.3, 0.3, 0.3}.
    t[1] = std::max(t[0], t[1]);
    t[2] = std::max(t[1], t[2]);
}

void VelkeyBase::order_obey_key(float* t) {
    // Here {0.3, 0.2, 0.1} becomes {0.2, 0.2, 0.2}.
    t[0] = std::min(t[1], t[0]);
    t[2] = std::max(t[1], t[2]);
}

void VelkeyBase::order_obey_col(float* t) {
    t[1] = std::min(t[2], t[1]);
    t[0] = std::min(t[1], t[0]);
}

void VelkeyBase::initialize(fixcoef* key) {
    // The virtual setter reruns on the record's own backing before translate.
    set_center_backing(key->backing[0], key->backing[1], key->backing[2], key);
    translate(key);
}

void VelkeyBase::status_pixelproc(const pixelf* fg, const pixelf* matte, const pixelf* repl,
                                  pixelf* out, const fixcoef* key) const {
    pixelproc(fg, matte, repl, out, key);
    // Clear black, opaque white, anything between blue with the alpha's level.
    const float a = float(vek_detail::clamp16(out->a));
    const bool solid = a == 0.0f || a == 65535.0f;
    out->r = out->g = solid ? a : 0.0f;
    out->b = a;
}

// --- Tools -------------------------------------------------------------------------------------

int VelkeyBase::cleanBGColor(const pixeli* samples, int count, fixcoef* key) {
    // A count below 1 returns -1 before the record is touched; the same check opens every tool
    // here.
    if (count < 1) return -1;
    csm_jut_base(samples, count, key);
    csm_remove_inconsistency_obey_base(key);
    return 1;
}

int VelkeyBase::cleanFGColor(const pixeli* samples, int count, fixcoef* key) {
    if (count < 1) return -1;
    csm_dent_col(samples, count, key);
    csm_remove_inconsistency_obey_col(key);
    return 1;
}

int VelkeyBase::selectBGColor(const pixeli* samples, int count, fixcoef* key) {
    if (count < 1) return -1;
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < count; ++i) {
        sum[0] += samples[i].r;
        sum[1] += samples[i].g;
        sum[2] += samples[i].b;
    }
    const float n = float(count);
    // The mean of the samples becomes the new backing, and the same samples then feed csm_jut_base
    // against it; unlike cleanBGColor no consistency pass follows.
    set_center_backing(sum[0] / n, sum[1] / n, sum[2] / n, key);
    csm_jut_base(samples, count, key);
    return 1;
}

int VelkeyBase::matteSponge(const pixeli* samples, int count, fixcoef* key) {
    if (count < 1) return -1;
    csm_dent_key(samples, count, key);
    csm_remove_inconsistency_obey_key(key);
    return 1;
}

int VelkeyBase::restoreDetail(const pixeli* samples, int count, fixcoef* key) {
    if (count < 1) return -1;
    csm_dent_base(samples, count, key);
    return 1;
}

int VelkeyBase::makeFGTrans(const pixeli* samples, int count, fixcoef* key) {
    if (count < 1) return -1;
    csm_jut_in_out(samples, count, key);
    return 1;
}

int VelkeyBase::popDecolor(const pixeli* samples, int count, fixcoef* key) {
    if (count < 1) return -1;
    csm_jut_out(samples, count, key);
    return 1;
}

int VelkeyBase::spillSponge(const pixeli* samples, int count, fixcoef* key) {
    if (count < 1) return -1;
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < count; ++i) {
        sum[0] += samples[i].r;
        sum[1] += samples[i].g;
        sum[2] += samples[i].b;
    }
    // The samples collapse to one opaque pixel, their per-channel mean truncated (100 and 101 give
    // 100), so csm_ljut_out sees a single sample whatever the count.
    const pixeli mean{uint16_t(sum[0] / count), uint16_t(sum[1] / count), uint16_t(sum[2] / count),
                      65535};
    csm_ljut_out(&mean, 1, key);
    return 1;
}
