// Keying 16-bit and float images with the key set, and softening the matte afterwards.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "engine/drivers.h"
#include "engine/filters.h"
#include "engine/lighting.h"
#include "plugin/bridge/wrapper.h"

namespace {

// Hybrid matte: the core key's matte is softened with this radius and lifted by this level.
constexpr float kHybridLevel = 0.5f;
// Used only on the hybrid path, together with kHybridLevel, with edgeKey and bodyKey.
constexpr int kHybridRadius = 20;

// Multiplying in size_t keeps large frames from overflowing int, for example 50000 x 50000.
size_t pixel_count(int width, int height) {
    return size_t(width) * size_t(height);
}

// int(amount * scale + 0.5); 0 for a negative or undefined product, capped to int.
int soften_radius(int32_t amount, double scale) {
    // Worked example: amount 10 at scale 0.25 gives 3.0, so radius 3. Amount 1 at scale 0.4 gives
    // 0.9, so radius 0 and no softening.
    const double r = amount * scale + 0.5;
    // The negated test also sends NaN to 0, which a plain r < 1.0 would let through.
    if (!(r >= 1.0)) return 0;
    // The cap avoids converting an out-of-range double to int, which is undefined.
    return r >= double(INT_MAX) ? INT_MAX : int(r);
}

// Keys with the records of keys: the hybrid pair or the main record.
int process(VelkeyKeySet& keys, const pixeli* fg, pixeli* out, const pixeli* bg, const pixeli* mask,
            int width, int height) {
    // The hybrid path keys with edgeKey and bodyKey, and mainKey is not read. Both paths share the
    // crop margins.
    if (keys.hybrid)
        return doHybridVekProc(fg, out, bg, mask, width, height, kHybridLevel, &keys.edgeKey,
                               &keys.bodyKey, &keys.cropMargins, kHybridRadius);
    return doVekProc(fg, out, bg, mask, width, height, &keys.mainKey, &keys.cropMargins);
}

} // namespace

int VelkeyWrapper::process16(const pixeli* fg, pixeli* out, const pixeli* bg, const pixeli* mask,
                             int width, int height) {
    return process(keySet, fg, out, bg, mask, width, height);
}

int VelkeyWrapper::key16(const pixeli* fg, const pixeli* bg, pixeli* out, int width, int height) {
    return key16(keySet, fg, bg, out, width, height);
}

int VelkeyWrapper::key16(VelkeyKeySet& keys, const pixeli* fg, const pixeli* bg, pixeli* out,
                         int width, int height) const {
    // No mask is given here. The source alpha is applied afterwards, and only when the driver
    // reports 1; any other result returns with out unscaled.
    const int rc = process(keys, fg, out, bg, nullptr, width, height);
    if (rc != 1) return rc;
    for (size_t i = 0, n = pixel_count(width, height); i < n; ++i)
        out[i].a = uint16_t(uint32_t(fg[i].a) * out[i].a / 65535);
    return rc;
}

int VelkeyWrapper::keyFloat(pixelf* fg, pixelf* bg, pixelf* out, int width, int height) {
    return keyFloat(keySet, fg, bg, out, width, height);
}

int VelkeyWrapper::keyFloat(VelkeyKeySet& keys, pixelf* fg, pixelf* bg, pixelf* out, int width,
                            int height) const {
    // Only mainKey is used here, whatever keys.hybrid says.
    const int rc = doVekProc_Float(fg, out, bg, nullptr, width, height, whiteLevel, &keys.mainKey,
                                   &keys.cropMargins);
    if (rc != 1) return rc;
    for (size_t i = 0, n = pixel_count(width, height); i < n; ++i) {
        pixelf& o = out[i];
        o.a = o.a * fg[i].a / 65535.0f;
        // Negative values are set to 0, alpha included; nothing is capped above.
        for (float* c : {&o.r, &o.g, &o.b, &o.a})
            if (*c < 0.0f) *c = 0.0f;
    }
    return rc;
}

void VelkeyWrapper::softenMatte16(pixeli* matte, int width, int height, double scale) const {
    // A radius of 0 skips the filter entirely, so the matte is left untouched.
    const int radius = soften_radius(keySet.softenAmount, scale);
    if (radius != 0)
        doDefocusMask(matte, width, height, radius, keySet.blurInward, keySet.shrinkAmount);
}

void VelkeyWrapper::softenMatteFloat(pixelf* matte, int width, int height, double scale) const {
    const int radius = soften_radius(keySet.softenAmount, scale);
    // The float filter also takes whiteLevel, the same white as keyFloat's images.
    if (radius != 0)
        doDefocusMask_float(matte, width, height, radius, keySet.blurInward, whiteLevel,
                            keySet.shrinkAmount);
}
