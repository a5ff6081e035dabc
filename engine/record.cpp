/*
 * Sets up and tears down the fixcoef key record. The init functions write defaults, and init_KEYp
 * also has the shared RTPlus and RT models initialise their parts of the record. vekcoef_begin
 * must then run before processing: it derives the centre tolerances, picks the row routine, copies
 * the backing, derives the face planes and, when a model flag is set, makes a private model in
 * tuner. vekcoef_finish deletes that model afterwards.
 */
#include "engine/record.h"

#include <algorithm>
#include <cstring>

#include "engine/geometry.h"
#include "engine/keying.h"
#include "engine/models/rows.h"
#include "engine/models/rt.h"
#include "engine/models/rtplus.h"

// The plain fields are reset first, then the two shared models initialise the record. repl_color's
// alpha is not touched. Always returns 1.
int init_KEYp(fixcoef* key) {
    std::fill_n(key->backing, 3, 0.0f);
    key->flags = 0;
    key->user_int1 = 0;
    key->user_int2 = 5;
    key->repl_color.r = key->repl_color.g = key->repl_color.b = 0;
    std::fill_n(key->rad_in, VEK_NUM_AXES, 0.0f);
    std::fill_n(key->rad_mid, VEK_NUM_AXES, 0.0f);
    std::fill_n(key->rad_out, VEK_NUM_AXES, 0.0f);
    key->tuner = nullptr;
    key->grain_type = 0;
    key->grain_tol = 0.0f;
    key->ext_shapes = nullptr;
    key->obey_shapes = nullptr;
    key->light_grid = 12;
    key->light_thresh = 2550;
    vek_shared_model_rtplus()->initialize(key);
    vek_shared_model_rt()->initialize(key);
    return 1;
}

int init_garbwipe(fixcoef* key) {
    // Only indices 0, 2, 4, 6, 7, 8 and 10 of garb_wipe are written. The other entries keep their
    // values.
    for (int i : {0, 2, 4, 8, 10})
        key->garb_wipe[i] = -1;
    key->garb_wipe[6] = key->garb_wipe[7] = 999999;
    return 1;
}

namespace {
void identity_colour_correction(float cc[12]) {
    const float identity[12] = {0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    std::copy_n(identity, 12, cc);
}
} // namespace

int init_fg_col(fixcoef* key) {
    identity_colour_correction(key->fg_ccparam);
    return 1;
}

int init_bg_col(fixcoef* key) {
    identity_colour_correction(key->bg_ccparam);
    return 1;
}

int initialize_data(fixcoef* key) {
    init_KEYp(key);
    init_garbwipe(key);
    init_fg_col(key);
    init_bg_col(key);
    return 1;
}

// This is a raw byte copy, so dst ends up holding the same tuner, ext_shapes and obey_shapes
// pointers as src.
fixcoef* copyKEYp(fixcoef* dst, const fixcoef* src) {
    std::memcpy(static_cast<void*>(dst), src, sizeof(fixcoef));
    return dst;
}

int vekcoef_begin(fixcoef* key) {
    key->tuner = nullptr;

    key->center_tol = 1.0f;
    key->center_tol_i = 1;
    key->center_tol8 = 1.0f;
    key->center_tol8_i = 1;
    // With grain, the tolerance grows with grain_tol. For example, 0.01 gives center_tol 656.35
    // (integer 656) and center_tol8 3.55 (integer 3). Without grain the integer tolerance of 1
    // makes the strict test in classify match only the exact backing colour.
    if (key->grain_type != 0) {
        const float f = key->grain_tol;
        key->center_tol = 65535.0f * f + 1.0f;
        key->center_tol_i = int32_t(key->center_tol);
        key->center_tol8 = 255.0f * f + 1.0f;
        key->center_tol8_i = int32_t(key->center_tol8);
    }

    key->pixproc = vek_select_row_routine(key->flags);
    key->pixproc8 = nullptr;

    std::copy_n(key->backing, 3, key->backing_copy);
    vek_derive_planes(key);

    // The shared models follow the record; the record gets a private instance of its own.
    // With both model flags the RTPlus instance is kept, as its row routine is the one chosen.
    try {
        // Each shared model translates the record before the private instance is made and
        // translated. An exception from either step ends up in the catch below.
        if (key->flags & VEK_USE_RTPLUS) {
            vek_shared_rtplus()->translate(key);
            key->tuner = new VelkeyRTPlus;
            key->tuner->translate(key);
        }
        if (key->flags & VEK_USE_RT) {
            vek_shared_rt()->translate(key);
            if (!key->tuner) {
                key->tuner = new VelkeyRT;
                key->tuner->translate(key);
            }
        }
    } catch (...) {
        // Without a private model the single-pixel forms write nothing; rows still key.
    }
    return 1;
}

int vekcoef_finish(fixcoef* key) {
    // The tuner is deleted only while a model flag is still set. The pointer is cleared either
    // way.
    if (key->flags & (VEK_USE_RTPLUS | VEK_USE_RT)) delete key->tuner;
    key->tuner = nullptr;
    return 1;
}

VekRowProc vek_select_row_routine(int32_t flags) {
    const bool ext = flags & VEK_EXTMASK;
    if (flags & VEK_USE_RTPLUS) return ext ? vekproc_rtplus_extmask : vekproc_rtplus;
    if (flags & VEK_USE_RT) return ext ? vekproc_rt_extmask : vekproc_rt;
    // The index is built from three bits. For example, float path plus mask without key-only gives
    // 4 + 0 + 1 = 5, which selects vekproc_1_0_1.
    static constexpr VekRowProc routines[8] = {vekproc_0_0_0, vekproc_0_0_1, vekproc_0_1_0,
                                               vekproc_0_1_1, vekproc_1_0_0, vekproc_1_0_1,
                                               vekproc_1_1_0, vekproc_1_1_1};
    const int x = (flags & VEK_FLOAT_PATH) ? 4 : 0;
    const int y = (flags & VEK_KEY_ONLY) ? 2 : 0;
    const int z = (flags & VEK_EXTMASK) ? 1 : 0;
    return routines[x + y + z];
}
