// Whole-shape operations: resets, the nesting repair and interpolation between two keys.

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/models/base.h"
#include "engine/tools.h"

void makesmallestshape(fixcoef* key) {
    std::fill_n(key->rad_in, VEK_NUM_AXES, 1.0f);
    std::fill_n(key->rad_mid, VEK_NUM_AXES, 1.0f);
    std::fill_n(key->rad_out, VEK_NUM_AXES, 1.0f);
}

void makesphereshape(int radius, int which, fixcoef* key) {
    float* radii = which == 0 ? key->rad_in : which == 1 ? key->rad_mid : key->rad_out;
    std::fill_n(radii, VEK_NUM_AXES, float(radius));
}

// The surface the caller just edited wins; the others give way to it.
void remove_inconsistence(int type, fixcoef* key) {
    float* in = key->rad_in;
    float* mid = key->rad_mid;
    float* out = key->rad_out;
    for (int a = 0; a < VEK_NUM_AXES; ++a) {
        switch (type) {
        case 0: // inner grew
            mid[a] = std::max(mid[a], in[a]);
            out[a] = std::max(out[a], mid[a]);
            break;
        case 1: // middle moved
            in[a] = std::min(in[a], mid[a]);
            out[a] = std::max(out[a], mid[a]);
            break;
        case 2: // outer shrank
            mid[a] = std::min(mid[a], out[a]);
            in[a] = std::min(in[a], mid[a]);
            break;
        default:
            return;
        }
    }
}

namespace {

template <std::size_t N>
void lerp(float (&out)[N], const float (&a)[N], const float (&b)[N], float x, float y) {
    for (std::size_t i = 0; i < N; ++i)
        out[i] = a[i] * y + b[i] * x;
}

// Interpolated integer, clamped to the type's range, then truncated.
template <class T> T lerp_trunc(T a, T b, float x, float y) {
    const double v = double(a) * y + double(b) * x;
    return T(std::clamp(v, double(std::numeric_limits<T>::min()),
                        double(std::numeric_limits<T>::max())));
}

} // namespace

// Every field is computed from a and b before out's copy is written, so out may be a or b.
void weightave(fixcoef* out, const fixcoef* a, const fixcoef* b, float x) {
    const float y = 1.0f - x;
    lerp(out->backing, a->backing, b->backing, x, y);
    out->flags = 0;
    out->user_int1 = a->user_int1;
    out->user_int2 = a->user_int2;
    std::memmove(out->name1, a->name1, sizeof out->name1);
    std::memmove(out->name2, a->name2, sizeof out->name2);
    out->repl_color.r = lerp_trunc(a->repl_color.r, b->repl_color.r, x, y);
    out->repl_color.g = lerp_trunc(a->repl_color.g, b->repl_color.g, x, y);
    out->repl_color.b = lerp_trunc(a->repl_color.b, b->repl_color.b, x, y);
    lerp(out->rad_in, a->rad_in, b->rad_in, x, y);
    lerp(out->rad_mid, a->rad_mid, b->rad_mid, x, y);
    lerp(out->rad_out, a->rad_out, b->rad_out, x, y);
    lerp(out->fg_ccparam, a->fg_ccparam, b->fg_ccparam, x, y);
    lerp(out->bg_ccparam, a->bg_ccparam, b->bg_ccparam, x, y);
    for (int i = 0; i < 12; ++i)
        out->garb_wipe[i] = lerp_trunc(a->garb_wipe[i], b->garb_wipe[i], x, y);
    vek_shared_model_rtplus()->weightave(out, a, b, x);
    vek_shared_model_rt()->weightave(out, a, b, x);
    out->grain_type = a->grain_type;
    out->grain_tol = a->grain_tol * y + b->grain_tol * x;
}
