// The RT fine-tuning model: one radius triple, linear matte and spill ramps in z.

#include "engine/models/rt.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/keying_impl.h"

using vek_detail::clamp16;
using vek_detail::kNorm16;

// Shared model for the RT row routines; vek_shared_rt creates it on first request while holding
// g_create, and vek_shared_model_rt returns the same object.
VelkeyRT* g_vekRt = nullptr;

namespace {

std::mutex g_create; // rows may reach the shared instance first from several workers

constexpr double kStep = 0.04; // step tools, in normalised units

// Clamp to 0..65535 without truncating; NaN gives 0.
float clamp_level(float v) {
    // Both comparisons are false for NaN, so NaN falls to the outer branch and becomes 0; other
    // values keep their fraction, e.g. 12.7 stays 12.7.
    return v > 0.0f ? (v < 65535.0f ? v : 65535.0f) : 0.0f;
}

float stepped(float radius, double delta) {
    // Adds in double and rounds once to float, with no lower bound: 0.02 - 0.04 gives -0.02,
    // whereas detailPlus clamps at 0.
    return float(double(radius) + delta);
}

// A slider value v (0.5 = the saved radius) applied to a saved radius, never below 0.
float slid(float value, float saved) {
    // Example: value 0.7 on saved 0.3 gives 0.5; value 0.1 on saved 0.3 gives max(0, -0.1) = 0;
    // value 0.5 returns the saved radius.
    return float(std::max(0.0, double(value) - 0.5 + double(saved)));
}

// Ramp from lo (0) to hi (1): gain and offset, in 16.16 fixed form when the two coincide.
void ramp(float lo, float hi, float& gain, float& offset) {
    // gain = 1 / diff and offset = -lo / diff make gain·z + offset run from 0 at lo to 1 at hi;
    // e.g. lo 0.05 and hi 0.45 give gain 2.5 and offset -0.125, so z 0.25 maps to 0.5. translate
    // later scales only the offset by 65535.
    const float diff = hi - lo;
    const bool fixed = std::fabs(diff) <= 1e-7;
    VelkeyBase::float_to_fix(gain, 1.0f / diff, fixed);
    VelkeyBase::float_to_fix(offset, -lo / diff, fixed);
}

// A box test: every channel must differ from the backing by strictly less than tol, so a pixel far
// off in one channel alone is not near.
template <class P> bool near_backing(const P& p, const float* k, float tol) {
    return std::fabs(float(p.r) - k[0]) < tol && std::fabs(float(p.g) - k[1]) < tol &&
           std::fabs(float(p.b) - k[2]) < tol;
}

// The distance value V and matte A of the pixel that colours the output. False when the pixel
// keys to transparent: the matte source (then, when separate, the foreground with tolerance 1)
// is near the backing or has matte 0.
template <class P>
bool matte_of(const VelkeyRT& m, const P& fg, const P& matte, bool separate, const fixcoef* key,
              float* V, float* A) {
    // The first pass tests the matte source with center_tol. When that is a separate array, a
    // second pass tests the foreground with tolerance 1 and recomputes V and A from it, so the
    // output's alpha comes from the foreground. At most two passes run, because the second ends at
    // p == &fg.
    const P* p = &matte;
    float tol = key->center_tol;
    for (;;) {
        *V = m.pix_dist[0] * float(p->r) + m.pix_dist[1] * float(p->g) +
             m.pix_dist[2] * float(p->b) + m.pix_dist[3];
        *A = clamp_level(m.alpha_gain * *V + m.alpha_offset);
        // A is compared with exactly 0; clamp_level maps negative and NaN ramps to 0, so when key
        // > base any pixel at or below base keys to transparent.
        if (near_backing(*p, key->backing, tol) || *A == 0.0f) return false;
        if (!separate || p == &fg) return true;
        p = &fg;
        tol = 1.0f;
    }
}

// Spill weight as a fraction: 1 at base, 0 from col on (S / 65535 in double, then float).
float spill_fraction(const VelkeyRT& m, float V) {
    // After translate, spill_gain·V + spill_offset is 65535·(z - base) / (col - base): 0 at base
    // and 65535 at col. Subtracting from 65536 and clamping gives S 65535 at base, 1 at col and 0
    // beyond. Halfway, the ramp 32767.5 gives S 32768.5, a fraction of about 0.50002.
    const float S = clamp_level(65536.0f - (m.spill_gain * V + m.spill_offset));
    return float(double(S) / 65535.0);
}

// The fill colour comes from the record with VEK_KEY_ONLY or VEK_SOLID_REPL (or no
// replacement), else from the replacement pixel.
bool fills_from_record(const fixcoef* key, const void* repl) {
    // Either flag on its own is enough; with neither flag set, a null repl still selects the
    // record's repl_color.
    return (key->flags & (VEK_KEY_ONLY | VEK_SOLID_REPL)) || !repl;
}

template <bool Masked>
void key_row(const VelkeyRT& m, const pixeli* fg, const pixeli* matte, const pixeli* repl,
             const pixeli* mask, pixeli* out, const fixcoef* key, int count) {
    // A null matte source becomes the foreground before separate is decided, so such a row never
    // gets the second foreground test.
    if (!matte) matte = fg;
    const bool separate = matte != fg;
    const bool own_fill = fills_from_record(key, repl);
    for (int i = 0; i < count; ++i) {
        float V, A;
        if (!matte_of(m, fg[i], matte[i], separate, key, &V, &A)) {
            // A transparent pixel skips the spill step and never reads its fill, so repl[i] is
            // read only for kept pixels.
            out[i] = vek_detail::kTransparent;
            continue;
        }
        const float s = spill_fraction(m, V);
        const pixeli& fill = own_fill ? key->repl_color : repl[i];
        const pixeli& src = fg[i];
        pixeli o;
        // Each channel moves by the fill's difference from the backing times the spill fraction.
        // Example: green 50000 with backing green 60000, fill green 0 and s 0.5 gives 50000 -
        // 30000 = 20000; s 0 keeps the source.
        o.r = clamp16(float(src.r) + (float(fill.r) - key->backing[0]) * s);
        o.g = clamp16(float(src.g) + (float(fill.g) - key->backing[1]) * s);
        o.b = clamp16(float(src.b) + (float(fill.b) - key->backing[2]) * s);
        if constexpr (Masked)
            o.a = clamp16(float(65535 - mask[i].g) * A * (1.0f / 65535.0f));
        else
            o.a = clamp16(A);
        out[i] = o;
    }
}

} // namespace

VelkeyRT* vek_shared_rt() {
    // The lock covers both the test and the allocation, so two rows arriving first together still
    // create a single instance; it is taken on every call.
    std::lock_guard lock(g_create);
    if (!g_vekRt) g_vekRt = new VelkeyRT;
    return g_vekRt;
}

VelkeyBase* vek_shared_model_rt() {
    return vek_shared_rt();
}

// --- Coefficients ------------------------------------------------------------------------------

void VelkeyRT::set_center_backing(float r, float g, float b, fixcoef* key) {
    double G;
    // center_backing returns d and writes G, and only bw_mode 0 uses d. Base starts at 0.05 while
    // key and col start equal, e.g. bw_mode 1 with G 0.2 gives key = col = 0.8 × 1.732 = 1.3856.
    const float d = center_backing(r, g, b, key, &G);
    float* radii = key->rt_radii;
    radii[0] = 0.05f;
    radii[1] = radii[2] = bw_mode == 0   ? d
                          : bw_mode == 1 ? float((1.0 - G) * 1.732)
                                         : float(G * 1.732);
}

void VelkeyRT::translate(fixcoef* key) {
    // set_chroma_transfer runs first; dist_axis and dist_offset, copied into pix_dist below, are
    // read only after it.
    set_chroma_transfer(key);
    const float* radii = key->rt_radii;
    // Both ramps start at base: the matte ends at key and the spill at col. V is already on the
    // 16-bit scale, so only the offsets are multiplied by 65535 below, which keeps gain·V + offset
    // at 65535 times the normalised ramp.
    ramp(radii[0], radii[1], alpha_gain, alpha_offset);
    ramp(radii[0], radii[2], spill_gain, spill_offset);
    std::copy_n(dist_axis, 3, pix_dist);
    pix_dist[3] = dist_offset * 65535.0f;
    spill_offset *= 65535.0f;
    alpha_offset *= 65535.0f;
    // A black backing keys nothing: every pixel opaque and unchanged.
    if (key->backing[0] == 0.0f && key->backing[1] == 0.0f && key->backing[2] == 0.0f) {
        // With gains 0 and offsets 65535, A is 65535 for any V and S = 65536 - 65535 = 1. The
        // spill fraction is then 1/65535, which moves a channel by at most one level.
        alpha_gain = spill_gain = 0.0f;
        alpha_offset = spill_offset = 65535.0f;
    }
}

// --- Pixels ------------------------------------------------------------------------------------

void VelkeyRT::pixelproc(const pixeli* fg, const pixeli* matte, const pixeli* repl, pixeli* out,
                         const fixcoef* key, int count) const {
    key_row<false>(*this, fg, matte, repl, nullptr, out, key, count);
}

void VelkeyRT::pixelproc_mask(const pixeli* fg, const pixeli* matte, const pixeli* repl,
                              const pixeli* mask, pixeli* out, const fixcoef* key,
                              int count) const {
    // A null mask falls back to the unmasked row, so the masked template never reads mask[i]
    // through a null pointer.
    if (mask)
        key_row<true>(*this, fg, matte, repl, mask, out, key, count);
    else
        key_row<false>(*this, fg, matte, repl, nullptr, out, key, count);
}

void VelkeyRT::pixelproc(const pixeli* fg, const pixeli* matte, const pixeli* repl, pixeli* out,
                         const fixcoef* key) const {
    // A single pixel goes through the row path, so one pixel and a row of pixels give identical
    // results.
    pixelproc(fg, matte, repl, out, key, 1);
}

void VelkeyRT::super_pixelproc(const pixelf* fg, const pixelf* matte, const pixelf* repl,
                               pixelf* out, const fixcoef* key) const {
    // Follows key_row for one float pixel: the same transparency test, spill fraction and fill
    // choice, but with no mask and no colour clamp. A transparent result is written as four zeros,
    // and the fill's alpha of 0 is never used because out->a is A.
    if (!matte) matte = fg;
    float V, A;
    if (!matte_of(*this, *fg, *matte, matte != fg, key, &V, &A)) {
        *out = {0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    const float s = spill_fraction(*this, V);
    const pixeli& rc = key->repl_color;
    const pixelf fill =
        fills_from_record(key, repl) ? pixelf{float(rc.r), float(rc.g), float(rc.b), 0.0f} : *repl;
    out->r = fg->r + (fill.r - key->backing[0]) * s;
    out->g = fg->g + (fill.g - key->backing[1]) * s;
    out->b = fg->b + (fill.b - key->backing[2]) * s;
    out->a = A;
}

void VelkeyRT::pixelproc(const pixelf* fg, const pixelf* matte, const pixelf* repl, pixelf* out,
                         const fixcoef* key) const {
    super_pixelproc(fg, matte, repl, out, key);
    // Only the colour is clamped, since the alpha already comes from clamp_level.
    out->r = std::clamp(out->r, 0.0f, 65535.0f);
    out->g = std::clamp(out->g, 0.0f, 65535.0f);
    out->b = std::clamp(out->b, 0.0f, 65535.0f);
}

// --- Sampling tools ----------------------------------------------------------------------------

float VelkeyRT::extreme_z(const pixeli* samples, int count, fixcoef* key, bool largest) {
    // translate runs first, so the coefficients that transfer16 reads belong to this record. With
    // count 0 the start value remains: largest gives max(0, -6400) = 0 and smallest gives 6400.
    // Example: z 0.2 and 0.35 give 0.35 as the largest and 0.2 as the smallest; a negative
    // smallest becomes 0.
    translate(key);
    float e = largest ? -6400.0f : 6400.0f;
    for (int i = 0; i < count; ++i) {
        float x, y, z;
        transfer16(samples[i], &x, &y, &z);
        if (largest ? z > e : z < e) e = z;
    }
    return std::max(0.0f, e);
}

void VelkeyRT::csm_jut_base(const pixeli* samples, int count, fixcoef* key) {
    const float z = extreme_z(samples, count, key, true);
    // max means a jut never lowers base, and count 0 (result 0) leaves a non-negative base
    // unchanged. No ordering pass follows here or in csm_jut_out.
    key->rt_radii[0] = std::max(key->rt_radii[0], z);
}

void VelkeyRT::csm_jut_in_out(const pixeli* samples, int count, fixcoef* key) {
    const float z = extreme_z(samples, count, key, true);
    key->rt_radii[1] = std::max(key->rt_radii[1], z);
    csm_remove_inconsistency_obey_key(key);
}

void VelkeyRT::csm_jut_out(const pixeli* samples, int count, fixcoef* key) {
    const float z = extreme_z(samples, count, key, true);
    key->rt_radii[2] = std::max(key->rt_radii[2], z);
}

void VelkeyRT::csm_dent_base(const pixeli* samples, int count, fixcoef* key) {
    const float z = extreme_z(samples, count, key, false);
    // A dent only lowers; with count 0 the result 6400 leaves base unchanged.
    key->rt_radii[0] = std::min(key->rt_radii[0], z);
}

void VelkeyRT::csm_dent_key(const pixeli* samples, int count, fixcoef* key) {
    const float z = extreme_z(samples, count, key, false);
    key->rt_radii[1] = std::min(key->rt_radii[1], z);
    csm_remove_inconsistency_obey_key(key);
}

void VelkeyRT::csm_dent_col(const pixeli* samples, int count, fixcoef* key) {
    const float z = extreme_z(samples, count, key, false);
    key->rt_radii[2] = std::min(key->rt_radii[2], z);
    csm_remove_inconsistency_obey_col(key);
}

// Widens the spill band by the spill-sponge step, up to 1; the samples are not looked at.
void VelkeyRT::csm_ljut_out(const pixeli*, int, fixcoef* key) {
    translate(key);
    float& col = key->rt_radii[2];
    // Example: spill_sponge_step_int 5 takes col from 0.40 to 0.45, and col 0.98 stops at 1.
    col = float(std::min(1.0, double(col) + spill_sponge_step_int / 100.0));
}

void VelkeyRT::csm_remove_inconsistency(fixcoef* key) {
    // The plain form and obey_base both call order_obey_base on the single triple.
    order_obey_base(key->rt_radii);
}
void VelkeyRT::csm_remove_inconsistency_obey_base(fixcoef* key) {
    order_obey_base(key->rt_radii);
}
void VelkeyRT::csm_remove_inconsistency_obey_key(fixcoef* key) {
    order_obey_key(key->rt_radii);
}
void VelkeyRT::csm_remove_inconsistency_obey_col(fixcoef* key) {
    order_obey_col(key->rt_radii);
}

// --- Step and slider tools ---------------------------------------------------------------------

int VelkeyRT::spillMinus(const pixeli*, int count, fixcoef* key) {
    // The samples are not read; count only gates the step, and count < 1 returns -1 with the
    // radius unchanged. spillMinus raises col by 0.04 (0.30 becomes 0.34) with no ordering pass.
    if (count < 1) return -1;
    key->rt_radii[2] = stepped(key->rt_radii[2], kStep);
    return 1;
}

int VelkeyRT::spillPlus(const pixeli*, int count, fixcoef* key) {
    if (count < 1) return -1;
    // col falls by 0.04, then order_obey_key reconciles the triple.
    key->rt_radii[2] = stepped(key->rt_radii[2], -kStep);
    csm_remove_inconsistency_obey_key(key);
    return 1;
}

int VelkeyRT::matteMinus(const pixeli*, int count, fixcoef* key) {
    if (count < 1) return -1;
    key->rt_radii[1] = stepped(key->rt_radii[1], kStep);
    csm_remove_inconsistency_obey_key(key);
    return 1;
}

int VelkeyRT::mattePlus(const pixeli*, int count, fixcoef* key) {
    if (count < 1) return -1;
    key->rt_radii[1] = stepped(key->rt_radii[1], -kStep);
    csm_remove_inconsistency_obey_base(key);
    return 1;
}

int VelkeyRT::detailMinus(const pixeli*, int count, fixcoef* key) {
    if (count < 1) return -1;
    key->rt_radii[0] = stepped(key->rt_radii[0], kStep);
    csm_remove_inconsistency_obey_base(key);
    return 1;
}

int VelkeyRT::detailPlus(const pixeli*, int count, fixcoef* key) {
    if (count < 1) return -1;
    // Unlike the other steps, base is clamped at 0 (0.03 becomes 0), and no ordering pass runs.
    key->rt_radii[0] = float(std::max(0.0, double(key->rt_radii[0]) - kStep));
    return 1;
}

int VelkeyRT::registerTuneColor(pixeli, fixcoef* key) {
    // The colour is unused in this model; only the current radii are snapshotted for the sliders.
    regist_offset_shape(key);
    return 1;
}

void VelkeyRT::regist_offset_shape(fixcoef* key) {
    saved_base = key->rt_radii[0];
    saved_key = key->rt_radii[1];
    saved_col = key->rt_radii[2];
}

void VelkeyRT::modify_col(float value, fixcoef* key) {
    // Slider values always apply to the snapshot rather than the current radius, so repeated moves
    // don't accumulate.
    key->rt_radii[2] = slid(value, saved_col);
    csm_remove_inconsistency_obey_key(key);
}

void VelkeyRT::modify_key(float value, fixcoef* key) {
    key->rt_radii[1] = slid(value, saved_key);
    csm_remove_inconsistency_obey_base(key);
}

void VelkeyRT::modify_base(float value, fixcoef* key) {
    key->rt_radii[0] = slid(value, saved_base);
    csm_remove_inconsistency_obey_key(key);
}

void VelkeyRT::weightave(fixcoef* out, const fixcoef* a, const fixcoef* b, float t) {
    // t 0 gives a and t 1 gives b; t 0.25 between 0.2 and 0.6 gives 0.3. t is not clamped, and out
    // may be a or b because each element is read before it is written.
    for (int i = 0; i < 3; ++i)
        out->rt_radii[i] = (1.0f - t) * a->rt_radii[i] + t * b->rt_radii[i];
}
