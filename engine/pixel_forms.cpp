// Single-pixel keying forms and the diagnostic status forms.

#include <cmath>
#include <cstdlib>

#include "engine/geometry.h"
#include "engine/keying.h"
#include "engine/keying_impl.h"
#include "engine/models/base.h"

using namespace vek_detail;

// The pixel serves as its own foreground and matte source. Under VEK_KEY_ONLY it is also its own
// replacement; otherwise the record's repl_color is used.
void key_npm_procd(const pixeli* p, pixeli* out, const fixcoef* key) {
    const pixeli repl = (key->flags & VEK_KEY_ONLY) ? *p : key->repl_color;
    key_pixel(p, p, &repl, out, key);
}

void key_npm_procd_nm(const pixeli* p, pixeli* out, const fixcoef* key) {
    key_npm_procd(p, out, key);
}

void vekproc_procd(const pixeli* row, pixeli* out, int count, const fixcoef* key) {
    for (int i = 0; i < count; ++i)
        key_npm_procd(row + i, out + i, key);
}

// For this call the flags become exactly VEK_KEY_ONLY, which drops the model, mask and float-path
// bits, and the saved flags are restored afterwards. This is why key is not const here.
void vekproc_procd_nm(const pixeli* row, pixeli* out, int count, fixcoef* key) {
    const int32_t saved = key->flags;
    key->flags = VEK_KEY_ONLY;
    vekproc(row, nullptr, row, row, nullptr, out, count, key);
    key->flags = saved;
}

namespace {

// The classic model's view of one pixel: near the backing, inside the inner surface, outside
// the outer surface, or between with its ratios.
enum class Zone { Clear, Opaque, Between };

// Every channel must lie strictly within tol of the backing for the pixel to count as Clear. With
// the default tolerance of 1, only an exact match counts. with_flag picks crosspoint, whose mid
// output is discarded, over Ecrosspoint.
Zone classify(const pixeli* p, float t[3], const fixcoef* key, bool with_flag) {
    const int kr = int(key->backing[0]), kg = int(key->backing[1]), kb = int(key->backing[2]);
    const int tol = key->center_tol_i;
    if (std::abs(p->r - kr) < tol && std::abs(p->g - kg) < tol && std::abs(p->b - kb) < tol)
        return Zone::Clear;
    const int face = getsegment(p, key);
    if (with_flag) {
        int mid;
        crosspoint(p, t, &mid, face, key);
    } else {
        Ecrosspoint(p, t, face, key);
    }
    if (t[0] >= 1.0f) return Zone::Clear;
    return t[1] <= 1.0f ? Zone::Opaque : Zone::Between;
}

// NaN gives 0.
float clamp01(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

bool uses_model(const fixcoef* key) {
    return key->flags & (VEK_USE_RTPLUS | VEK_USE_RT);
}

pixelf as_float(const pixeli& p) {
    return {float(p.r), float(p.g), float(p.b), float(p.a)};
}

// A model's float result as 16-bit: +0.5, then clamped and truncated.
pixeli rounded(const pixelf& p) {
    return {clamp16(p.r + 0.5f), clamp16(p.g + 0.5f), clamp16(p.b + 0.5f), clamp16(p.a + 0.5f)};
}

} // namespace

// In model mode the record's private tuner computes the status. When there is no tuner, status is
// left unwritten.
void key_npm_status(const pixeli* p, pixeli* status, const fixcoef* key) {
    if (uses_model(key)) {
        if (!key->tuner) return;
        const pixelf f = as_float(*p);
        pixelf s;
        key->tuner->status_pixelproc(&f, &f, &f, &s, key);
        *status = rounded(s);
        return;
    }
    float t[3];
    switch (classify(p, t, key, true)) {
    case Zone::Clear:
        *status = kTransparent;
        return;
    case Zone::Opaque:
        *status = {0, 65535, 65535, 65535};
        return;
    case Zone::Between:
        *status = {0, 0, clamp16((1.0f - t[0]) / (t[1] - t[0]) * 65535.0f), ramp_alpha(t[0], t[2])};
        return;
    }
}

void vekstatproc(const pixeli* row, const pixeli*, const pixeli*, const pixeli*, pixeli* status,
                 int count, const fixcoef* key) {
    for (int i = 0; i < count; ++i)
        key_npm_status(row + i, status + i, key);
}

// Unlike the status form, the classic path here classifies with Ecrosspoint.
void key_npm3(const pixeli* p, pixeli* colour, pixeli* status, const fixcoef* key) {
    if (uses_model(key)) {
        if (!key->tuner) return;
        const pixelf f = as_float(*p);
        pixelf c, s;
        key->tuner->pixelproc(&f, &f, &f, &c, key);
        key->tuner->status_pixelproc(&f, &f, &f, &s, key);
        *colour = rounded(c);
        *status = rounded(s);
        return;
    }
    float t[3];
    switch (classify(p, t, key, false)) {
    case Zone::Clear:
        *colour = *status = kTransparent;
        return;
    case Zone::Opaque:
        *colour = {p->r, p->g, p->b, 65535};
        *status = {0, 0, 65535, 65535};
        return;
    case Zone::Between: {
        const float t_in = t[0], t_out = t[1], t_mid = t[2];
        // clamp01 keeps a non-finite ratio, such as one from t_mid equal to t_in, inside 0..1.
        const uint16_t alpha = uint16_t(clamp01((1.0f - t_in) / (t_mid - t_in)) * 65535.0f);
        *status = {0, 0, uint16_t(clamp01((1.0f - t_in) / (t_out - t_in)) * 65535.0f), alpha};
        const float* k = key->backing;
        *colour = {clamp16((p->r - k[0]) * t_out + k[0]), clamp16((p->g - k[1]) * t_out + k[1]),
                   clamp16((p->b - k[2]) * t_out + k[2]), alpha};
        return;
    }
    }
}
