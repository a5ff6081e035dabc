// The outer-shape tuning slider: the outer surface's counterpart of velkey_modify_low and
// velkey_modify_high, always starting again from the radii registered with the face.

#include <algorithm>

#include "engine/colcor.h"
#include "engine/models/base.h"
#include "engine/tools.h"

void velkey_modify_color(fixcoef* key, int apply, float value) {
    if (!key) return;
    vek_for_each_model(key, [&](VelkeyBase& m) { m.modify_col(value, key); });
    const VekTuneState& tune = velkey_tune_state();
    if (apply != 1 || !tune.valid) return;
    const float d = (value - 0.5f) * 2.0f * 65535.0f;
    for (int i = 0; i < 3; ++i)
        key->rad_out[tune.axes[i]] = std::max(tune.weights[i] * d + tune.rad_out[i], 1.0f);
    remove_inconsistence(1, key); // rad_in <= rad_mid <= rad_out around the unchanged middle
}
