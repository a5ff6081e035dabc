// Choosing the backing colour: the initial shape around it, cut back around synthetic subject
// colours so that a key works before the user has sampled anything.

#include <algorithm>

#include "engine/keying_impl.h"
#include "engine/models/base.h"
#include "engine/tools.h"
#include "engine/tools/tools_impl.h"

using namespace vek_detail;

namespace {

constexpr int kFakeCount = 10000;            // two lattices of 50 x 100 colours
constexpr float kOpenRadius = 130560.0f;     // beyond any colour: the surface before shaping
constexpr float kGreyOuterRadius = 32640.0f; // outer surface when there are no fake colours

// Hexcone hue (sextants, 0 <= h < 6), saturation and value.
struct Hsv {
    float h, s, v;
};

Hsv to_hsv(float r, float g, float b) {
    const float v = std::max({r, g, b});
    const float delta = v - std::min({r, g, b});
    Hsv out{0.0f, v > 0.0f ? delta / v : 0.0f, v};
    if (delta > 0.0f) {
        if (v == r)
            out.h = (g - b) / delta;
        else if (v == g)
            out.h = 2.0f + (b - r) / delta;
        else
            out.h = 4.0f + (r - g) / delta;
        if (out.h < 0.0f) out.h += 6.0f;
    }
    return out;
}

void from_hsv(const Hsv& c, float rgb[3]) {
    const int i = std::min(int(c.h), 5);
    const float f = c.h - float(i);
    const float p = c.v * (1.0f - c.s), q = c.v * (1.0f - c.s * f);
    const float t = c.v * (1.0f - c.s * (1.0f - f));
    const float table[6][3] = {{c.v, t, p}, {q, c.v, p}, {p, c.v, t},
                               {p, q, c.v}, {t, p, c.v}, {c.v, p, q}};
    std::copy_n(table[i], 3, rgb);
}

Hsv backing_hsv(const float backing[3]) {
    return to_hsv(backing[0] / 65535.0f, backing[1] / 65535.0f, backing[2] / 65535.0f);
}

// A lattice colour turned by the backing's hue.
pixeli rotated(int r, int g, int b, float hue) {
    Hsv c = to_hsv(float(r) * kNorm16, float(g) * kNorm16, float(b) * kNorm16);
    if (c.s < 1e-5f) {
        const uint16_t grey = clamp16(c.v * 65535.0f);
        return {grey, grey, grey, 65535};
    }
    c.h += hue;
    if (c.h >= 6.0f) c.h -= 6.0f;
    c.s = std::min(c.s, 1.0f);
    float rgb[3];
    from_hsv(c, rgb);
    return {clamp16(rgb[0] * 65535.0f), clamp16(rgb[1] * 65535.0f), clamp16(rgb[2] * 65535.0f),
            65535};
}

// Two lattices of 50 rows (t) by 100 columns (u), rows and columns each running from the middle
// of their range up, then from the middle down. Where t >= u the first holds (u - x, u, t) and
// the second (u - x, t, u), x = 65535 offset: bluish and greenish colours leaning off grey;
// elsewhere white.
// Every colour is then turned by the backing's hue, which lands the lattices around the hues
// opposite the backing.
void synthetic_subject_colours(pixeli* out, const float backing[3], float offset) {
    const Hsv k = backing_hsv(backing);
    const float top = k.v;
    const float bottom =
        k.s < 1e-5f ? top : std::min({backing[0], backing[1], backing[2]}) / 65535.0f;
    offset = std::max(offset, 0.1f - (top - bottom));
    const double x = -65535.0 * double(offset);
    for (int row = 0; row < 50; ++row) {
        const double t = (row < 25 ? 25 + row : 49 - row) * 1337.449;
        for (int col = 0; col < 100; ++col) {
            const double u = (col < 50 ? 50 + col : 99 - col) * 661.9697;
            pixeli& first = out[row * 100 + col];
            pixeli& second = out[kFakeCount / 2 + row * 100 + col];
            if (t >= u) {
                const int r = std::max(0, int(x + u)), lo = int(u), hi = int(t);
                first = rotated(r, lo, hi, k.h);
                second = rotated(r, hi, lo, k.h);
            } else {
                first = second = rotated(65535, 65535, 65535, k.h);
            }
        }
    }
}

// Backings too grey, too dark or too bright for their hue to mean anything get no list.
bool has_subject_colours(const float backing[3]) {
    const float top = std::max({backing[0], backing[1], backing[2]}) / 65535.0f;
    if (top <= 0.0f) return false;
    const float s = backing_hsv(backing).s;
    return !(s < 0.1f || (s < 0.6f && (top < 0.07f || top > 0.93f)));
}

// Backing c with the inner surface collapsed onto it and the others wide open.
void open_shape(const pixeli& c, fixcoef* key) {
    setcentercolor(&c, key);
    std::fill_n(key->rad_in, VEK_NUM_AXES, 1.0f);
    std::fill_n(key->rad_mid, VEK_NUM_AXES, kOpenRadius);
    std::fill_n(key->rad_out, VEK_NUM_AXES, kOpenRadius);
}

void shrink_outer_to(const VekScratch<pixeli>& colours, fixcoef* key) {
    reshape_surface(colours.get(), kFakeCount, key->rad_out, false, key);
}

} // namespace

int generate_fakefg(pixeli** list, const float* backing) {
    if (!list) return 0;
    *list = static_cast<pixeli*>(vek_malloc(kFakeCount * sizeof(pixeli)));
    if (!backing || !has_subject_colours(backing)) return 0;
    synthetic_subject_colours(*list, backing, 0.1f);
    return kFakeCount;
}

int generate_fakefg2(pixeli** list, const float* backing, float offset) {
    if (!list) return 0;
    *list = static_cast<pixeli*>(vek_malloc(kFakeCount * sizeof(pixeli)));
    if (!backing) return 0;
    synthetic_subject_colours(*list, backing, offset);
    return kFakeCount;
}

void setcentercolor(const pixeli* colour, fixcoef* key) {
    if (!colour) return;
    key->backing[0] = colour->r;
    key->backing[1] = colour->g;
    key->backing[2] = colour->b;
}

void velkey_select_bg(const pixeli* colour, fixcoef* key) {
    if (!colour) return;
    open_shape(*colour, key);
    if (has_subject_colours(key->backing)) {
        VekScratch<pixeli> colours(kFakeCount);
        synthetic_subject_colours(colours.get(), key->backing, 0.1f);
        shrink_outer_to(colours, key);
    } else {
        std::fill_n(key->rad_mid, VEK_NUM_AXES, kGreyOuterRadius);
        std::fill_n(key->rad_out, VEK_NUM_AXES, kGreyOuterRadius);
    }
    remove_inconsistence(2, key);
    vek_for_each_model(key, [&](VelkeyBase& m) { m.selectBGColor(colour, 1, key); });
}

void velkey_select_bg_chromascreen(const pixeli* colour, fixcoef* key) {
    if (!colour) return;
    open_shape(*colour, key);
    VekScratch<pixeli> colours(kFakeCount);
    synthetic_subject_colours(colours.get(), key->backing, 0.1f);
    shrink_outer_to(colours, key);
    remove_inconsistence(2, key);
}
