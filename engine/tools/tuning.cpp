// The tuning sliders: a colour registers its face once, then each slider position moves that
// face's corners from the radii they had at registration, so slider moves never accumulate.

#include <algorithm>

#include "engine/models/base.h"
#include "engine/tools.h"

namespace {

VekTuneState g_tune{};

// Moves the registered corners of one surface to weight * (value - 0.5) * 2 * 65535 from their
// registered radii, at least 1, then repairs the nesting around that surface.
void slide(fixcoef* key, float value, float* radii, const float* registered, int repair) {
    if (!g_tune.valid) return;
    const float s = (value - 0.5f) * 2.0f * 65535.0f;
    for (int i = 0; i < 3; ++i)
        radii[g_tune.axes[i]] = std::max(g_tune.weights[i] * s + registered[i], 1.0f);
    remove_inconsistence(repair, key);
}

} // namespace

const VekTuneState& velkey_tune_state() {
    return g_tune;
}

int velkey_registtuneaxis(pixeli colour, fixcoef* key) {
    vek_for_each_model(key, [&](VelkeyBase& m) { m.registerTuneColor(colour, key); });
    VekTuneState next{};
    if (getcontrib(&colour, next.axes, next.weights, key) < 0) {
        g_tune.valid = false;
        return -1;
    }
    for (int i = 0; i < 3; ++i) {
        next.rad_in[i] = key->rad_in[next.axes[i]];
        next.rad_mid[i] = key->rad_mid[next.axes[i]];
        next.rad_out[i] = key->rad_out[next.axes[i]];
    }
    next.valid = true;
    g_tune = next;
    return 1;
}

void velkey_modify_low(fixcoef* key, int mode, float value) {
    vek_for_each_model(key, [&](VelkeyBase& m) { m.modify_base(value, key); });
    if (mode == 1) slide(key, value, key->rad_in, g_tune.rad_in, 0);
}

void velkey_modify_high(fixcoef* key, int mode, float value) {
    vek_for_each_model(key, [&](VelkeyBase& m) { m.modify_key(value, key); });
    if (mode == 1) slide(key, value, key->rad_mid, g_tune.rad_mid, 1);
}
