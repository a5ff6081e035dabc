// The hybrid matte: a second, harder key gives a softened core matte; the main key runs with
// that core masked out and the core is laid over its result. 16-bit and float forms share the
// steps below; the float forms work in the 0..65535 scale.

#include <algorithm>

#include "engine/detection.h"
#include "engine/drivers.h"
#include "engine/filters.h"
#include "engine/keying_impl.h"
#include "engine/lighting.h"
#include "engine/lighting/lighting_impl.h"
#include "engine/memory.h"
#include "engine/record.h"

using namespace vek_detail;

namespace {

constexpr float kWhite = 65535.0f; // scale of the float forms
constexpr int kChoke = 1;

bool same_radii(const fixcoef* a, const fixcoef* b) {
    return std::equal(a->rad_in, a->rad_in + VEK_NUM_AXES, b->rad_in) &&
           std::equal(a->rad_mid, a->rad_mid + VEK_NUM_AXES, b->rad_mid) &&
           std::equal(a->rad_out, a->rad_out + VEK_NUM_AXES, b->rad_out);
}

// A key whose radii are still the reference's (the user has not edited it) gets its middle and
// outer surfaces shaped from the image's histogram; an edited key is left alone.
void refine_unedited(const pixeli* fg, int w, int h, const fixcoef* reference, fixcoef* key) {
    if (!same_radii(key, reference)) return;
    const pixeli k{clamp16(key->backing[0]), clamp16(key->backing[1]), clamp16(key->backing[2]),
                   65535};
    const float middle_widen = (key->flags & VEK_ADJ_LIGHT) ? 1.0f : 0.0f;
    histogram_proc(&k, fg, w, h, key, 0, 1, 0, 1, 1, 0.0f, middle_widen, 1.0f, 1.0f);
}

void refine_unedited(const pixelf* fg, int w, int h, const fixcoef* reference, fixcoef* key) {
    if (same_radii(key, reference)) select_fg_histogram(kWhite, fg, w, h, key, true);
}

int key_image(const pixeli* fg, pixeli* out, const pixeli* bg, const pixeli* mask, int w, int h,
              fixcoef* key, const VekMargins* margins) {
    return doVekProc(fg, out, bg, mask, w, h, key, margins);
}

int key_image(pixelf* fg, pixelf* out, pixelf* bg, pixelf* mask, int w, int h, fixcoef* key,
              const VekMargins* margins) {
    return doVekProc_Float(fg, out, bg, mask, w, h, kWhite, key, margins);
}

void soften(pixeli* matte, int w, int h, int radius, float level) {
    doDefocusMask(matte, w, h, radius, kChoke, level);
}

void soften(pixelf* matte, int w, int h, int radius, float level) {
    doDefocusMask_float(matte, w, h, radius, kChoke, kWhite, level);
}

// C laid over out: transparent C leaves out, opaque C replaces it, otherwise a mix by C's
// alpha v with out's alpha taking the rest (1 - v).
void blend(const pixeli& c, pixeli& out) {
    if (c.a == 0) return;
    if (c.a == 65535) {
        out = {c.r, c.g, c.b, 65535};
        return;
    }
    const float v = float(c.a) * kNorm16, rest = 1.0f - v;
    out.r = clamp16(float(out.r) * rest + float(c.r) * v);
    out.g = clamp16(float(out.g) * rest + float(c.g) * v);
    out.b = clamp16(float(out.b) * rest + float(c.b) * v);
    out.a = uint16_t(std::min(65535, int(float(c.a) + float(out.a) * rest)));
}

void blend(const pixelf& c, pixelf& out) {
    if (c.a <= 0.0f) return;
    if (c.a >= 65535.0f) {
        out = {c.r, c.g, c.b, 65535.0f};
        return;
    }
    const float v = c.a * kNorm16, rest = 1.0f - v;
    out = {out.r * rest + c.r * v, out.g * rest + c.g * v, out.b * rest + c.b * v,
           std::min(65535.0f, c.a + out.a * rest)};
}

// The core matte: the key prepared, run and finished, its alpha softened and choked.
template <class In, class Px>
int soft_matte(In* fg, Px* matte, In* bg, In* mask, int w, int h, float level, fixcoef* key,
               const VekMargins* margins, int radius) {
    vekcoef_begin(key);
    const int rc = key_image(fg, matte, bg, mask, w, h, key, margins);
    vekcoef_finish(key);
    if (rc == 1) soften(matte, w, h, radius, level);
    return rc;
}

bool bad_input(const void* fg, const void* out, const fixcoef* a, const fixcoef* b, int w, int h) {
    return !fg || !out || !a || !b || !light_size_ok(w, h);
}

template <class In, class Px>
int hybrid_matte(In* fg, Px* matte, In* bg, In* mask, int w, int h, float level,
                 const fixcoef* reference, fixcoef* key, const VekMargins* margins, int radius) {
    if (bad_input(fg, matte, reference, key, w, h)) return -2;
    try {
        refine_unedited(fg, w, h, reference, key);
        const int rc = soft_matte(fg, matte, bg, mask, w, h, level, key, margins, radius);
        if (rc != 1) return rc;
        const size_t count = size_t(w) * h;
        for (size_t i = 0; i < count; ++i)
            matte[i].r = matte[i].g = matte[i].b = matte[i].a;
        return rc;
    } catch (...) {
        return -2;
    }
}

template <class In, class Px>
int hybrid_key(In* fg, Px* out, In* bg, In* mask, int w, int h, float level, fixcoef* main,
               fixcoef* core, const VekMargins* margins, int radius) {
    if (bad_input(fg, out, main, core, w, h)) return -2;
    try {
        const size_t count = size_t(w) * h;
        refine_unedited(fg, w, h, main, core);
        VekScratch<Px> c(count);
        int rc = soft_matte(fg, c.get(), bg, mask, w, h, level, core, margins, radius);
        if (rc != 1) return rc;

        // The core's opaque pixels are masked out of the main key's run.
        VekScratch<Px> m(count);
        if (mask)
            std::copy_n(mask, count, m.get());
        else
            std::fill_n(m.get(), count, Px{});
        for (size_t i = 0; i < count; ++i)
            if (c[i].a == 65535) m[i] = {65535, 65535, 65535, 65535};
        rc = key_image(fg, out, bg, m.get(), w, h, main, margins);
        if (rc != 1) return rc;

        for (size_t i = 0; i < count; ++i)
            blend(c[i], out[i]);
        return rc;
    } catch (...) {
        return -2;
    }
}

} // namespace

int doHybridMatte(const pixeli* fg, pixeli* matte, const pixeli* bg, const pixeli* mask, int width,
                  int height, float level, const fixcoef* reference, fixcoef* key,
                  const VekMargins* margins, int radius) {
    return hybrid_matte(fg, matte, bg, mask, width, height, level, reference, key, margins, radius);
}

int doHybridVekProc(const pixeli* fg, pixeli* out, const pixeli* bg, const pixeli* mask, int width,
                    int height, float level, fixcoef* main, fixcoef* core,
                    const VekMargins* margins, int radius) {
    return hybrid_key(fg, out, bg, mask, width, height, level, main, core, margins, radius);
}

int doHybridMatte_Float(pixelf* fg, pixelf* matte, pixelf* bg, pixelf* mask, int width, int height,
                        float level, const fixcoef* reference, fixcoef* key,
                        const VekMargins* margins, int radius) {
    return hybrid_matte(fg, matte, bg, mask, width, height, level, reference, key, margins, radius);
}

int doHybridVekProc_Float(pixelf* fg, pixelf* out, pixelf* bg, pixelf* mask, int width, int height,
                          float level, fixcoef* main, fixcoef* core, const VekMargins* margins,
                          int radius) {
    return hybrid_key(fg, out, bg, mask, width, height, level, main, core, margins, radius);
}
