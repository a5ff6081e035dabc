// The per-pixel keying rule: the eight specialised row routines, the generic single-pixel
// rule, and the float and 8-bit runs built on them.

#include "engine/keying.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry.h"
#include "engine/keying_impl.h"
#include "engine/keying_simd.h"
#include "engine/models/base.h"

using namespace vek_detail;

namespace {

// The backing as the row routines see it: truncated for integer arithmetic, as is for float.
template <bool FloatPath> struct Backing {
    // In the integer path, r, g and b hold the truncated backing as floats, so outer_point works
    // from whole numbers. For example, a backing red of 100.7 gives r = 100.0 and ir = 100. In the
    // float path, r stays 100.7.
    explicit Backing(const fixcoef* key)
        : r(FloatPath ? key->backing[0] : float(int(key->backing[0]))),
          g(FloatPath ? key->backing[1] : float(int(key->backing[1]))),
          b(FloatPath ? key->backing[2] : float(int(key->backing[2]))), ir(int(key->backing[0])),
          ig(int(key->backing[1])), ib(int(key->backing[2])), tol(key->center_tol),
          tol_i(key->center_tol_i) {}

    // Every channel within the near-backing tolerance.
    bool near(const pixeli& s) const {
        // The comparison is strict, so a tolerance of 0 makes no pixel near.
        if constexpr (FloatPath)
            return std::fabs(float(s.r) - r) < tol && std::fabs(float(s.g) - g) < tol &&
                   std::fabs(float(s.b) - b) < tol;
        else
            return std::abs(s.r - ir) < tol_i && std::abs(s.g - ig) < tol_i &&
                   std::abs(s.b - ib) < tol_i;
    }
    // The foreground test of a separate matte source: the pixel is the backing itself.
    bool equal(const pixeli& p) const {
        // The float path allows a difference under 1.0 per channel. The integer path needs exact
        // equality with the truncated backing. Neither uses the near tolerance.
        if constexpr (FloatPath)
            return std::fabs(float(p.r) - r) < 1.0f && std::fabs(float(p.g) - g) < 1.0f &&
                   std::fabs(float(p.b) - b) < 1.0f;
        else
            return p.r == ir && p.g == ig && p.b == ib;
    }
    // The argument types pick the getsegment overload. The integer path passes whole channel
    // values.
    int face(const pixeli& p, const fixcoef* key) const {
        if constexpr (FloatPath)
            return getsegment(float(p.r), float(p.g), float(p.b), key);
        else
            return getsegment(int(p.r), int(p.g), int(p.b), key);
    }

    float r, g, b;
    int ir, ig, ib;
    float tol;
    int tol_i;
};

// Colour where the ray from the backing k through p meets the outer surface.
template <bool FloatPath> inline float outer_point(uint16_t p, float k, float t_out) {
    // q = k + (p - k) * t_out. In the integer path, the result is truncated. For example, p = 201,
    // k = 100, t_out = 1.25 gives 226.25, which becomes 226.
    if constexpr (FloatPath)
        return (float(p) - k) * t_out + k;
    else
        return float(int((float(p) - k) * t_out + k));
}

// Key-only returns the surface point clamped. Otherwise the replacement channel r is blended
// toward q by l, with negative q raised to 0. For example, r = 0, q = 250, l = 0.5 gives 125.
template <bool FloatPath, bool KeyOnly>
inline uint16_t between_colour(float q, uint16_t r, float l) {
    if constexpr (KeyOnly) {
        return clamp16(q);
    } else if constexpr (FloatPath) {
        return clamp16(float(r) + (std::max(q, 0.0f) - float(r)) * l);
    } else {
        // The integer path truncates q to an int before the blend, and truncates the blend again
        // before clamping.
        const int qi = std::max(int(q), 0);
        return clamp16(int(float(r) + float(qi - int(r)) * l));
    }
}

// One pixel of a row routine. Separate: the matte source is a different array.
template <bool FloatPath, bool KeyOnly, bool Separate>
inline pixeli key_one(const pixeli& s, const pixeli& fg, const pixeli* repl,
                      const Backing<FloatPath>& k, const fixcoef* key) {
    // The matte source is tested first: a colour within the tolerance of the backing is cleared
    // before any face lookup. With a tolerance of 0, the strict comparison never holds, so nothing
    // is cleared here.
    if (k.near(s)) return kTransparent;
    // t_in of 1 or more places the matte colour inside the inner surface.
    int f = k.face(s, key);
    float t_in = vek_ratio_in(key, f, s.r, s.g, s.b);
    if (t_in >= 1.0f) return kTransparent;
    // With a separate matte source, the matte decides the first two clears. Then the foreground's
    // own face and t_in replace them, and they drive every later ratio.
    const pixeli& p = Separate ? fg : s;
    if constexpr (Separate) {
        if (k.equal(p)) return kTransparent;
        f = k.face(p, key);
        t_in = vek_ratio_in(key, f, p.r, p.g, p.b);
        if (t_in >= 1.0f) return kTransparent;
    }
    const float t_out = vek_ratio_out(key, f, p.r, p.g, p.b);
    // t_out of 1 or less puts the colour on or outside the outer surface, so it is kept unchanged
    // and opaque.
    if (t_out <= 1.0f) return {p.r, p.g, p.b, 65535};

    const float t_mid = vek_ratio_mid(key, f, p.r, p.g, p.b);
    // l runs from 0 at the inner surface to 1 at the outer surface. For example, t_in = 0.5 and
    // t_out = 2 give l = 0.5 / 1.5 = 1/3. Since t_in < 1 < t_out here, the divisor is positive.
    const float l = (1.0f - t_in) / (t_out - t_in);
    const float qr = outer_point<FloatPath>(p.r, k.r, t_out);
    const float qg = outer_point<FloatPath>(p.g, k.g, t_out);
    const float qb = outer_point<FloatPath>(p.b, k.b, t_out);
    // Without a replacement pixel, the blend goes toward kTransparent's channels.
    const pixeli r = repl ? *repl : kTransparent;
    return {between_colour<FloatPath, KeyOnly>(qr, r.r, l),
            between_colour<FloatPath, KeyOnly>(qg, r.g, l),
            between_colour<FloatPath, KeyOnly>(qb, r.b, l), ramp_alpha(t_in, t_mid)};
}

// Each template flag removes a runtime test. A mask pixel with full-scale green clears the output
// even when ExtMask is off. Only ExtMask with a mask also scales the alpha.
template <bool FloatPath, bool KeyOnly, bool ExtMask, bool HasMask, bool Separate>
void key_run(const pixeli* fg, const pixeli* matte, const pixeli* repl, const pixeli* mask,
             pixeli* out, int count, const fixcoef* key) {
    // The backing is converted once per run, not once per pixel.
    const Backing<FloatPath> k(key);
    for (int i = 0; i < count; ++i) {
        if constexpr (HasMask) {
            if (mask[i].g == 65535) {
                out[i] = kTransparent;
                continue;
            }
        }
        pixeli o = key_one<FloatPath, KeyOnly, Separate>(matte[i], fg[i],
                                                         KeyOnly ? nullptr : repl + i, k, key);
        if constexpr (ExtMask && HasMask) o.a = mask_alpha(o.a, mask[i].g);
        out[i] = o;
    }
}

// Hoists the mask and matte-source tests out of the pixel loop.
template <bool FloatPath, bool KeyOnly, bool ExtMask>
void row_routine(const pixeli* fg, const pixeli* matte, const pixeli* repl, const pixeli* mask,
                 pixeli* out, int count, const fixcoef* key) {
    // A null matte, or one equal to fg, means the foreground is its own matte source.
    const bool separate = matte && matte != fg;
#ifdef VELKEY_HAVE_AVX2
    // The AVX2 kernel handles only the float key-only case with no mask and no separate matte. It
    // keys the largest multiple of eight pixels and returns that count. The scalar loop then
    // finishes the remainder from the advanced pointers.
    if constexpr (FloatPath && KeyOnly) {
        if (!mask && !separate && avx2_available()) {
            const int done = key_float_key_only_avx2(fg, out, count, key);
            fg += done, out += done, count -= done;
            // matte must follow the advanced fg. Otherwise it would still point at the row start,
            // or stay null.
            matte = fg;
        }
    }
#endif
    if (!matte) matte = fg;
    // One of four instantiations is chosen per row, so the pixel loop has no mask or
    // separate-matte branches.
    if (mask) {
        if (separate)
            key_run<FloatPath, KeyOnly, ExtMask, true, true>(fg, matte, repl, mask, out, count,
                                                             key);
        else
            key_run<FloatPath, KeyOnly, ExtMask, true, false>(fg, matte, repl, mask, out, count,
                                                              key);
    } else {
        if (separate)
            key_run<FloatPath, KeyOnly, ExtMask, false, true>(fg, matte, repl, mask, out, count,
                                                              key);
        else
            key_run<FloatPath, KeyOnly, ExtMask, false, false>(fg, matte, repl, mask, out, count,
                                                               key);
    }
}

} // namespace

// This is the scalar form of the AVX2 kernel's case, with the same template flags and fg as its
// own matte. It is kept to match the vector results.
void vek_detail::key_float_key_only_scalar(const pixeli* fg, pixeli* out, int count,
                                           const fixcoef* key) {
    key_run<true, true, false, false, false>(fg, fg, nullptr, nullptr, out, count, key);
}

// The digits map in order to FloatPath, KeyOnly and ExtMask of row_routine.
void vekproc_0_0_0(const pixeli* f, const pixeli* s, const pixeli* r, const pixeli* m, pixeli* o,
                   int n, const fixcoef* k) {
    row_routine<false, false, false>(f, s, r, m, o, n, k);
}
void vekproc_0_0_1(const pixeli* f, const pixeli* s, const pixeli* r, const pixeli* m, pixeli* o,
                   int n, const fixcoef* k) {
    row_routine<false, false, true>(f, s, r, m, o, n, k);
}
void vekproc_0_1_0(const pixeli* f, const pixeli* s, const pixeli* r, const pixeli* m, pixeli* o,
                   int n, const fixcoef* k) {
    row_routine<false, true, false>(f, s, r, m, o, n, k);
}
void vekproc_0_1_1(const pixeli* f, const pixeli* s, const pixeli* r, const pixeli* m, pixeli* o,
                   int n, const fixcoef* k) {
    row_routine<false, true, true>(f, s, r, m, o, n, k);
}
void vekproc_1_0_0(const pixeli* f, const pixeli* s, const pixeli* r, const pixeli* m, pixeli* o,
                   int n, const fixcoef* k) {
    row_routine<true, false, false>(f, s, r, m, o, n, k);
}
void vekproc_1_0_1(const pixeli* f, const pixeli* s, const pixeli* r, const pixeli* m, pixeli* o,
                   int n, const fixcoef* k) {
    row_routine<true, false, true>(f, s, r, m, o, n, k);
}
void vekproc_1_1_0(const pixeli* f, const pixeli* s, const pixeli* r, const pixeli* m, pixeli* o,
                   int n, const fixcoef* k) {
    row_routine<true, true, false>(f, s, r, m, o, n, k);
}
void vekproc_1_1_1(const pixeli* f, const pixeli* s, const pixeli* r, const pixeli* m, pixeli* o,
                   int n, const fixcoef* k) {
    row_routine<true, true, true>(f, s, r, m, o, n, k);
}

void key_pixel(const pixeli* fg, const pixeli* matte, const pixeli* repl, pixeli* out,
               const fixcoef* key) {
    // With either RT flag set, the tuner does the whole pixel. If no tuner is set, out is not
    // written.
    if (key->flags & (VEK_USE_RTPLUS | VEK_USE_RT)) {
        if (key->tuner) key->tuner->pixelproc(fg, matte, repl, out, key);
        return;
    }
    // The backing is truncated, so these tests use whole-number differences.
    const int kr = int(key->backing[0]), kg = int(key->backing[1]), kb = int(key->backing[2]);
    const int tol = key->center_tol_i;
    const pixeli& s = *matte;
    if (std::abs(s.r - kr) < tol && std::abs(s.g - kg) < tol && std::abs(s.b - kb) < tol) {
        *out = kTransparent;
        return;
    }
    float t[3];
    int mid;
    // crosspoint fills t with the inner, outer and middle ratios, read below as t_in, t_out and
    // t_mid.
    crosspoint(&s, t, &mid, getsegment(&s, key), key);
    if (t[0] >= 1.0f) {
        *out = kTransparent;
        return;
    }
    const pixeli& p = *fg;
    if (fg != matte) {
        // A separate foreground is cleared only on exact equality with the truncated backing. Its
        // ratios then overwrite the matte's.
        if (p.r == kr && p.g == kg && p.b == kb) {
            *out = kTransparent;
            return;
        }
        crosspoint(&p, t, &mid, getsegment(&p, key), key);
        if (t[0] >= 1.0f) {
            *out = kTransparent;
            return;
        }
    }
    const float t_in = t[0], t_out = t[1], t_mid = t[2];
    if (t_out <= 1.0f) {
        *out = {p.r, p.g, p.b, 65535};
        return;
    }
    const float l = (1.0f - t_in) / (t_out - t_in);
    const pixeli r = repl ? *repl : kTransparent;
    const bool key_only = key->flags & VEK_KEY_ONLY;
    // The surface point is always truncated as in the integer path, whatever VEK_FLOAT_PATH says.
    // VEK_KEY_ONLY is checked per pixel, not through a template.
    auto channel = [&](uint16_t pc, float k, uint16_t rc) {
        const float q = float(int((float(pc) - k) * t_out + k));
        return key_only ? between_colour<false, true>(q, rc, l)
                        : between_colour<false, false>(q, rc, l);
    };
    *out = {channel(p.r, key->backing[0], r.r), channel(p.g, key->backing[1], r.g),
            channel(p.b, key->backing[2], r.b), ramp_alpha(t_in, t_mid)};
}

void vekproc(const pixeli* fg, const pixeli*, const pixeli* matte, const pixeli* repl,
             const pixeli* mask, pixeli* out, int count, const fixcoef* key) {
    // A set pixproc takes over the whole run, mask handling included. The background pointer is
    // never read.
    if (key->pixproc) {
        key->pixproc(fg, matte, repl, mask, out, count, key);
        return;
    }
    if (!matte) matte = fg;
    // Mask handling needs both the flag and a mask array.
    const bool ext = (key->flags & VEK_EXTMASK) && mask;
    for (int i = 0; i < count; ++i) {
        const pixeli* r = repl ? repl + i : nullptr;
        if (!ext) {
            key_pixel(fg + i, matte + i, r, out + i, key);
            continue;
        }
        const uint16_t m = mask[i].g;
        // Mask green 0 skips the pixel: out[i] is not written and keeps what the caller put there.
        if (m == 0) continue;
        if (m == 65535) {
            out[i] = kTransparent;
            continue;
        }
        key_pixel(fg + i, matte + i, r, out + i, key);
        // Between the extremes, the keyed alpha is scaled by the mask green through mask_alpha.
        out[i].a = mask_alpha(out[i].a, m);
    }
}

namespace {

// Float colour to a 16-bit channel: +0.5, truncated, clamped.
inline uint16_t round16(float v) {
    // For example, 1.4 becomes 1 and 1.5 becomes 2. Out-of-range values are handled by clamp16.
    return clamp16(v + 0.5f);
}

} // namespace

// The near and inside tests use 16-bit rounded copies of the pixels. The output colour is computed
// from the unrounded floats and is not clamped.
void super_key_npm(const pixelf* fg, const pixelf* matte, const pixelf* repl, pixelf* out,
                   const fixcoef* key) {
    if (key->flags & (VEK_USE_RTPLUS | VEK_USE_RT)) {
        if (key->tuner) key->tuner->super_pixelproc(fg, matte, repl, out, key);
        return;
    }
    const int kr = int(key->backing[0]), kg = int(key->backing[1]), kb = int(key->backing[2]);
    const int tol = key->center_tol_i;
    auto near = [&](const pixeli& s) {
        return std::abs(s.r - kr) < tol && std::abs(s.g - kg) < tol && std::abs(s.b - kb) < tol;
    };
    auto ratios = [&](const pixeli& s, float t[3]) {
        int mid;
        crosspoint(int(s.r), int(s.g), int(s.b), t, &mid,
                   getsegment(int(s.r), int(s.g), int(s.b), key), key);
    };
    const pixelf zero{0, 0, 0, 0};
    float t[3];
    const pixeli s{round16(matte->r), round16(matte->g), round16(matte->b), 0};
    if (near(s)) {
        *out = zero;
        return;
    }
    ratios(s, t);
    if (t[0] >= 1.0f) {
        *out = zero;
        return;
    }
    // Unlike key_pixel, a separate foreground is cleared by the tolerance test, not by exact
    // equality.
    if (fg != matte) {
        const pixeli p{round16(fg->r), round16(fg->g), round16(fg->b), 0};
        if (near(p)) {
            *out = zero;
            return;
        }
        ratios(p, t);
        if (t[0] >= 1.0f) {
            *out = zero;
            return;
        }
    }
    const float t_in = t[0], t_out = t[1], t_mid = t[2];
    if (t_out <= 1.0f) {
        *out = {fg->r, fg->g, fg->b, 65535.0f};
        return;
    }
    // backing_copy, not the truncated backing, gives the point on the outer surface.
    const float* kc = key->backing_copy;
    const float q[3] = {(fg->r - kc[0]) * t_out + kc[0], (fg->g - kc[1]) * t_out + kc[1],
                        (fg->b - kc[2]) * t_out + kc[2]};
    // t_mid of 1 or less gives full alpha. For example, t_in = 0.5 and t_mid = 1.5 give 0.5 *
    // 65535 = 32767.5, kept fractional.
    const float alpha = t_mid > 1.0f ? (1.0f - t_in) / (t_mid - t_in) * 65535.0f : 65535.0f;
    // A missing replacement behaves like VEK_KEY_ONLY.
    if ((key->flags & VEK_KEY_ONLY) || !repl) {
        *out = {q[0], q[1], q[2], alpha};
        return;
    }
    const float l = (1.0f - t_in) / (t_out - t_in);
    *out = {(q[0] - repl->r) * l + repl->r, (q[1] - repl->g) * l + repl->g,
            (q[2] - repl->b) * l + repl->b, alpha};
}

// pixproc is never consulted here; every pixel goes through super_key_npm. The background is
// ignored.
void super_vekproc(const pixelf* fg, const pixelf*, const pixelf* matte, const pixelf* repl,
                   const pixelf* mask, pixelf* out, int count, const fixcoef* key) {
    if (!matte) matte = fg;
    const bool ext = (key->flags & VEK_EXTMASK) && mask;
    for (int i = 0; i < count; ++i) {
        super_key_npm(fg + i, matte + i, repl ? repl + i : nullptr, out + i, key);
        // Full-scale mask green drives the alpha to 0. Unlike vekproc, a mask of 0 does not skip
        // the pixel.
        if (ext) out[i].a = (65535.0f - mask[i].g) * out[i].a * kNorm16;
    }
}

namespace {

// Multiplying by 257 maps 0..255 onto 0..65535, so 255 becomes 65535 and 128 becomes 32896.
inline pixeli widen(const pixel_bgr8& p) {
    return {uint16_t(p.r * 257), uint16_t(p.g * 257), uint16_t(p.b * 257), 65535};
}

} // namespace

// Every pixel goes through key_pixel, so pixproc is ignored. The colour is written in B, G, R
// order and alpha goes to its own array.
void vekproc_8(const pixel_bgr8* fg, const pixel_bgr8*, const pixel_bgr8* matte,
               const pixel_bgr8* repl, const pixel_bgr8* mask, pixel_bgr8* out, uint8_t* alpha,
               int count, const fixcoef* key) {
    const bool ext = (key->flags & VEK_EXTMASK) && mask;
    for (int i = 0; i < count; ++i) {
        const pixeli f = widen(fg[i]);
        // As in row_routine, the matte counts as separate only when it is non-null and differs
        // from fg.
        const pixeli s = (matte && matte != fg) ? widen(matte[i]) : f;
        const pixeli r = repl ? widen(repl[i]) : kTransparent;
        pixeli o;
        key_pixel(&f, (matte && matte != fg) ? &s : &f, &r, &o, key);
        // The high byte inverts widen: 32896 >> 8 = 128.
        out[i] = {uint8_t(o.b >> 8), uint8_t(o.g >> 8), uint8_t(o.r >> 8)};
        // Alpha is scaled by (255 - mask green) * kNorm8, so mask 255 gives 0. There is no skip or
        // clear for mask values of 0 or 255.
        alpha[i] =
            ext ? uint8_t(float(o.a >> 8) * (float(255 - mask[i].g) * kNorm8)) : uint8_t(o.a >> 8);
    }
}
