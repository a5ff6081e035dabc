// The automatic mask on the plug-in's key records: spill adjustment and the shared backing.

#include "engine/velkey.h"
#include "plugin/automask.h"
#include "plugin/automask/regions.h"

bool applyAutoMask(const pixeli* image, int width, int height, const Lirra_Environ& env,
                   VelkeyKeySet& keys, const AutoMaskSettings& settings, bool* adjustLighting) {
    pixeli colour{};
    bool uneven = false;
    const bool keyed =
        settings.method == AutoMaskMethod::kGuided
            ? guidedKey(image, width, height, &colour, &keys.mainKey, &uneven)
            : autoKey(image, width, height, env, &colour, &keys.mainKey, settings.radius);
    if (!keyed) return false;
    if (adjustLighting) *adjustLighting = uneven;
    // Spill adjustment needs a coloured backing; its result does not decide success.
    if (settings.easeBleach > 0.0f && !automask_impl::isGrey(colour))
        autocompute_pixel_spill(image, width, height, &colour, &keys.mainKey, 0.0f, 0.0f,
                                settings.easeBleach, 2.0f - settings.colorCorrection);
    for (fixcoef* key : {&keys.mainKey, &keys.edgeKey, &keys.bodyKey}) {
        key->backing[0] = colour.r;
        key->backing[1] = colour.g;
        key->backing[2] = colour.b;
    }
    copyKEYp(&keys.edgeKey, &keys.mainKey);
    copyKEYp(&keys.bodyKey, &keys.mainKey);
    return true;
}
