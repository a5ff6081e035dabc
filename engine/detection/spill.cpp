// Spill: whether a colour is dominated by the backing's strongest channel, and how far from the
// backing such a colour can be pushed while it stays dominated and bright.

#include <cmath>

#include "engine/detection.h"
#include "engine/keying_impl.h"

using vek_detail::clamp16;

namespace {

constexpr float kMinSpillSum = 30720.0f;

bool spill_at(const float p[3], const pixeli& backing, float f) {
    for (int k = 0; k < 3; ++k)
        if (!(p[k] >= 0.0f && p[k] <= 65535.0f)) return false;
    return p[0] + p[1] + p[2] >= kMinSpillSum && spill_dominance(p[0], p[1], p[2], backing, f);
}

} // namespace

bool spill_dominance(float r, float g, float b, const pixeli& backing, float f) {
    const int kr = backing.r, kg = backing.g, kb = backing.b;
    if (kb > kg && kb > kr) return b > f * g && b > f * r;
    if (kg > kb && kg > kr) return g > 2.0f * b ? 1.2f * g > r : g > f * b && g > f * r;
    return r > b && r > g;
}

pixeli spill_boundary(const pixeli& pixel, const pixeli& backing, float spillPush,
                      float spillFactor) {
    const float start[3] = {float(pixel.r), float(pixel.g), float(pixel.b)};
    float dir[3] = {start[0] - backing.r, start[1] - backing.g, start[2] - backing.b};
    const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    if (len == 0.0f) return {pixel.r, pixel.g, pixel.b, 0};
    for (float& d : dir)
        d /= len;

    // Binary search along the ray: 15 halving steps from 32768 down to 2 units.
    float pos[3] = {start[0], start[1], start[2]};
    bool passed = true;
    for (float step = 32768.0f; step >= 2.0f; step *= 0.5f) {
        const float s = passed ? step : -step;
        for (int k = 0; k < 3; ++k)
            pos[k] += s * dir[k];
        passed = spill_at(pos, backing, spillFactor);
    }
    return {clamp16(start[0] + (pos[0] - start[0]) * spillPush),
            clamp16(start[1] + (pos[1] - start[1]) * spillPush),
            clamp16(start[2] + (pos[2] - start[2]) * spillPush), 0};
}
