// Simulated foreground and background entry points: the pass with the record's settings, its
// float forms through 16-bit scratch images, and the correction from a given clean plate.

#include <cmath>

#include "engine/lighting.h"
#include "engine/lighting/lighting_impl.h"
#include "engine/memory.h"

using namespace vek_detail;

namespace {

// Runs the shared pass with the grid and threshold stored in the key record; the wrappers below
// pass mode 0 for foreground and 1 for background, and a null record gives -2.
int pass_with_key(const pixeli* src, pixeli* dst, int width, int height, const fixcoef* key,
                  pixeli* gridOut, int mode) {
    if (!key) return -2;
    return adjust_lighting_pass(src, dst, width, height, key->light_grid, key->light_thresh, key,
                                gridOut, mode);
}

// The float image scaled to 16 bits (every channel times 65535/white, clamped, truncated), the
// pass on it, and the result scaled back by white/65535.
int float_pass(const pixelf* src, pixelf* dst, int width, int height, const fixcoef* key,
               pixeli* gridOut, float white, int mode) {
    // One of dst and gridOut may be null, not both; white must be finite and positive since it
    // divides 65535.
    if (!src || !key || (!dst && !gridOut) || !light_size_ok(width, height) ||
        !std::isfinite(white) || white <= 0.0f)
        return -2;
    const size_t count = size_t(width) * height;
    try {
        // vek_malloc's std::bad_alloc is caught below as -2, and each scratch image is released on
        // every way out.
        VekScratch<pixeli> in(count);
        const float to16 = 65535.0f / white;
        // With white 1.0, to16 is 65535 and a channel of 0.5 becomes 32767.5, stored as 32767.
        for (size_t i = 0; i < count; ++i)
            in[i] = {clamp16(src[i].r * to16), clamp16(src[i].g * to16), clamp16(src[i].b * to16),
                     clamp16(src[i].a * to16)};
        // Only the grid is wanted here, so no output scratch image is allocated.
        if (!dst) return pass_with_key(in.get(), nullptr, width, height, key, gridOut, mode);
        VekScratch<pixeli> out(count);
        const int rc = pass_with_key(in.get(), out.get(), width, height, key, gridOut, mode);
        // A failed pass leaves dst untouched.
        if (rc < 0) return rc;
        // Scaling back, 32767 gives about 0.49999, so a round trip can lose up to one 16-bit step.
        const float back = white / 65535.0f;
        for (size_t i = 0; i < count; ++i)
            dst[i] = {float(out[i].r) * back, float(out[i].g) * back, float(out[i].b) * back,
                      float(out[i].a) * back};
        return rc;
    } catch (...) {
        return -2;
    }
}

} // namespace

int generateAdjustLightingSimulatedFG(const pixeli* src, pixeli* dst, int width, int height,
                                      const fixcoef* key, pixeli* gridOut) {
    return pass_with_key(src, dst, width, height, key, gridOut, 0);
}

int generateAdjustLightingSimulatedBG(const pixeli* src, pixeli* dst, int width, int height,
                                      const fixcoef* key, pixeli* gridOut) {
    return pass_with_key(src, dst, width, height, key, gridOut, 1);
}

int generateAdjustLightingSimulatedFG_Float(const pixelf* src, pixelf* dst, int width, int height,
                                            const fixcoef* key, pixeli* gridOut, float white) {
    return float_pass(src, dst, width, height, key, gridOut, white, 0);
}

int generateAdjustLightingSimulatedBG_Float(const pixelf* src, pixelf* dst, int width, int height,
                                            const fixcoef* key, pixeli* gridOut, float white) {
    return float_pass(src, dst, width, height, key, gridOut, white, 1);
}

int generateDiffKeyBasedAdjustLightingSimulatedFG(const pixeli* src, const pixeli* plate,
                                                  pixeli* dst, int width, int height,
                                                  const float* backing) {
    // plate must be aligned pixel for pixel with src.
    if (!src || !plate || !dst || !backing || !light_size_ok(width, height)) return -2;
    int k[3];
    truncated_backing(backing, k);
    const LightWeight weight(k);
    const size_t count = size_t(width) * height;
    for (size_t i = 0; i < count; ++i) {
        const int l[3] = {plate[i].r, plate[i].g, plate[i].b};
        // Each output pixel uses only the same pixel of src and plate, with the plate's red, green
        // and blue passed as l; the plate's alpha is not read.
        dst[i] = light_pixel(src[i], weight(src[i]), l, k, 0);
    }
    // Past validation the pass cannot fail and always reports 1.
    return 1;
}
