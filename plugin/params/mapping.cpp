// The two-way mapping between the parameters and the bridge's keying state. Parameters hold
// user units; the state holds the engine's (value x step), so stored values do not depend on
// the engine's internal scales.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "plugin/keytext.h"
#include "plugin/parameters.h"
#include "plugin/transform_text.h"

namespace {

using Nw::Host::Param::Index;
using Nw::Host::Param::Parameters;

// The spill bits a spill mode may touch: mode 2 clears both, mode 1 sets the solid bit and clears
// the key-only bit, and mode 0 sets the key-only bit without clearing the other.
constexpr int32_t kSpillFlags = VEK_KEY_ONLY | VEK_SOLID_REPL;

// f on the main, edge and body key records.
template <class F> void forEachKey(VelkeyWrapper& state, F f) {
    VelkeyKeySet& ks = state.keySet;
    // The list holds pointers, so f changes the records inside the state and not copies of them;
    // they are visited main, edge, body.
    for (fixcoef* k : {&ks.mainKey, &ks.edgeKey, &ks.bodyKey})
        f(*k);
}

// The value inside the parameter's hard bounds; NaN takes the lower bound.
double bounded(const Parameters& set, Index index) {
    const auto& p = set.param(index);
    const double v = set.getFloat(index);
    // The NaN test must come first because std::clamp gives no meaningful order for NaN; with
    // bounds 0..100, NaN gives 0 and 150 gives 100.
    if (std::isnan(v)) return p.minValue.real();
    return std::clamp(v, p.minValue.real(), p.maxValue.real());
}

// User units -> working units.
double working(const Parameters& set, Index index) {
    // With step 0.5, a user value of 40 gives 20 working units.
    return bounded(set, index) * set.param(index).step;
}

// Working units -> user units.
void setFromWorking(Parameters& set, Index index, double v) {
    // The inverse of working: 20 working units at step 0.5 store 40. Nothing is bounded on this
    // side.
    set.setFloat(v / set.param(index).step, index);
}

// 0..1 -> 16 bits, clamped first, then truncated.
uint16_t to16(double c) {
    // !(c > 0) sends negatives and NaN to 0. Then 0.5 gives 32767.5, truncated to 32767, and 1.2
    // is held at 65535.
    if (!(c > 0)) return 0;
    return uint16_t(std::min(65535.0 * c, 65535.0));
}

// The key record of edge or body data: an empty text stands for the main key's text.
void applySecondaryKey(const Parameters& set, Index index, fixcoef& key) {
    const std::string& text = set.getText(index);
    // The fallback reads the main key's parameter text, not the state's main record, so it does
    // not matter whether the main key was applied first.
    readKeyText(text.empty() ? set.getText(kParamKeyData) : text, key);
}

void captureSecondaryKey(Parameters& set, Index index, const fixcoef& key, const fixcoef& main) {
    std::string text = writeKeyText(key);
    // A secondary key whose text equals the main key's text is stored as empty, so after a round
    // trip through applySecondaryKey it keeps following the main key's text.
    set.setText(text == writeKeyText(main) ? std::string() : std::move(text), index);
}

// A switch with a newly-switched-on flag: raised only when the switch goes from off to on.
void applySwitch(bool on, bool& sw, bool& justOn) {
    // Off to on raises justOn; any off clears it; on to on leaves it as it was.
    if (!on)
        justOn = false;
    else if (!sw)
        justOn = true;
    sw = on;
}

void applySoften(const Parameters& set, VelkeyKeySet& ks) {
    const bool on = set.getBool(kParamSoftenEnable);
    // Adding 0.5 before the cast rounds a non-negative amount to the nearest whole: 20.4 gives 20
    // and 20.5 gives 21.
    ks.softenAmount = on ? int32_t(working(set, kParamSoftenMatte) + 0.5) : 0;
}

void applyShrink(const Parameters& set, VelkeyKeySet& ks) {
    const bool on = set.getBool(kParamSoftenEnable);
    // Kept as a float without rounding, but gated by the same soften switch as the soften amount.
    ks.shrinkAmount = on ? float(working(set, kParamShrinkMatte)) : 0.0f;
}

Index transformLayer(Index index) {
    // Backdrop maps to layer 0. This relies on the foreground and overlay transform indices
    // following the backdrop's directly and in that order.
    return index - kParamBackdropTransform;
}

} // namespace

// Copies one value from the state into one parameter. Indices without a case leave the parameter
// as it is.
void captureVelkeyParam(Parameters& set, const VelkeyWrapper& state, Index index) {
    const VelkeyKeySet& ks = state.keySet;
    const fixcoef& main = ks.mainKey;
    switch (index) {
    case kParamKeyData:
        set.setText(writeKeyText(main), index);
        break;
    case kParamEdgeData:
        captureSecondaryKey(set, index, ks.edgeKey, main);
        break;
    case kParamBodyData:
        captureSecondaryKey(set, index, ks.bodyKey, main);
        break;
    case kParamSpillMode:
        // Read from the main key only, and the key-only bit wins: both bits give 0, only the solid
        // bit gives 1, neither gives 2.
        set.setInt((main.flags & VEK_KEY_ONLY) ? 0 : (main.flags & VEK_SOLID_REPL) ? 1 : 2, index);
        break;
    case kParamBgColor:
        // 65535 becomes 1.0; the replacement colour's alpha is not carried into the parameter.
        set.setColor(
            {main.repl_color.r / 65535.0, main.repl_color.g / 65535.0, main.repl_color.b / 65535.0},
            index);
        break;
    // While softening is switched off the state holds 0 for both amounts, not the user's
    // values: keep the parameters so that switching it on again restores them.
    case kParamSoftenMatte:
        if (set.getBool(kParamSoftenEnable)) setFromWorking(set, index, ks.softenAmount);
        break;
    case kParamShrinkMatte:
        if (set.getBool(kParamSoftenEnable)) setFromWorking(set, index, ks.shrinkAmount);
        break;
    case kParamBlurInward:
        set.setBool(ks.blurInward != 0, index);
        break;
    case kParamGrainType:
        set.setInt(main.grain_type, index);
        break;
    case kParamGrainTolerance:
        // Only the main key's tolerance is read back, although applying the parameter writes all
        // three keys.
        setFromWorking(set, index, main.grain_tol);
        break;
    case kParamAutomaskEnable:
        set.setBool(state.autoMaskOn, index);
        break;
    case kParamAutomaskRadius:
        // The radius and the brightness are kept in user units, matching apply, which bounds them
        // but does not multiply by the step.
        set.setFloat(state.autoMaskRadius, index);
        break;
    case kParamLightWrapEnable:
        set.setBool(state.lightWrapOn, index);
        break;
    case kParamLightWrapRadius:
        setFromWorking(set, index, state.lightWrapRadius);
        break;
    case kParamLightWrapBrightness:
        set.setFloat(state.lightWrapBrightness, index);
        break;
    case kParamBackdropTransform:
    case kParamForegroundTransform:
    case kParamOverlayTransform:
        set.setText(writeTransformText(state.transforms[transformLayer(index)]), index);
        break;
    case kParamScaleToFit:
        set.setBool(state.fitOn, index);
        break;
    default:
        break;
    }
}

// Writes one parameter into the state, after bounding or converting to working units. Indices
// without a case change nothing.
void applyVelkeyParam(const Parameters& set, VelkeyWrapper& state, Index index) {
    VelkeyKeySet& ks = state.keySet;
    switch (index) {
    case kParamKeyData:
        readKeyText(set.getText(index), ks.mainKey);
        break;
    case kParamEdgeData:
        applySecondaryKey(set, index, ks.edgeKey);
        break;
    case kParamBodyData:
        applySecondaryKey(set, index, ks.bodyKey);
        break;
    case kParamSpillMode: {
        // The mode is bounded and then truncated, so it follows the parameter's range. Any mode
        // other than 0 or 1 acts like 2 and clears both spill bits.
        const int mode = int(bounded(set, index));
        const int32_t on = mode == 0 ? VEK_KEY_ONLY : mode == 1 ? VEK_SOLID_REPL : 0;
        const int32_t off = mode == 0 ? 0 : kSpillFlags & ~on;
        forEachKey(state, [&](fixcoef& k) { k.flags = (k.flags & ~off) | on; });
        break;
    }
    case kParamBgColor: {
        const Nw::Host::Param::Color c = set.getColor(index);
        // The same opaque colour goes to all three keys, because the capture side reads only the
        // main key.
        const pixeli repl{to16(c.red), to16(c.green), to16(c.blue), 0xFFFF};
        forEachKey(state, [&](fixcoef& k) { k.repl_color = repl; });
        break;
    }
    case kParamSoftenEnable:
        // Switching re-derives both amounts from their own parameters, which is why
        // captureVelkeyParam keeps those parameters while softening is off.
        applySoften(set, ks);
        applyShrink(set, ks);
        break;
    case kParamSoftenMatte:
        applySoften(set, ks);
        break;
    case kParamShrinkMatte:
        applyShrink(set, ks);
        break;
    case kParamBlurInward:
        ks.blurInward = set.getBool(index) ? 1 : 0;
        break;
    case kParamGrainType: {
        const int32_t type = int32_t(bounded(set, index));
        // The grain size goes to the main key only, but the degrain bit is set on all three keys
        // whenever the type is not 0.
        ks.mainKey.grain_type = type;
        forEachKey(state, [&](fixcoef& k) {
            k.flags = type != 0 ? (k.flags | VEK_DEGRAIN) : (k.flags & ~VEK_DEGRAIN);
        });
        break;
    }
    case kParamGrainTolerance: {
        const float tol = float(working(set, index));
        forEachKey(state, [&](fixcoef& k) { k.grain_tol = tol; });
        break;
    }
    case kParamAdjustLighting: // the render recomputes the lighting pass whatever the value
        forEachKey(state, [](fixcoef& k) { k.flags &= ~VEK_ADJ_LIGHT; });
        break;
    case kParamAdjustLightingGrid:
        // Bounded, then truncated toward zero, and stored on the main key only.
        ks.mainKey.light_grid = int32_t(bounded(set, index));
        break;
    case kParamAutomaskEnable:
        applySwitch(set.getBool(index), state.autoMaskOn, state.autoMaskJustOn);
        break;
    case kParamAutomaskRadius:
        state.autoMaskRadius = float(bounded(set, index));
        break;
    case kParamLightWrapEnable:
        state.lightWrapOn = set.getBool(index);
        break;
    case kParamLightWrapRadius:
        state.lightWrapRadius = float(working(set, index));
        break;
    case kParamLightWrapBrightness:
        state.lightWrapBrightness = float(bounded(set, index));
        break;
    case kParamBackdropTransform:
    case kParamForegroundTransform:
    case kParamOverlayTransform:
        // The whole transform of that layer is replaced by whatever the text parses to.
        state.transforms[transformLayer(index)] = readTransformText(set.getText(index));
        break;
    case kParamScaleToFit:
        applySwitch(set.getBool(index), state.fitOn, state.fitJustOn);
        break;
    default:
        break;
    }
}

void resetVelkeyAutomaskParams(Parameters& set) {
    // Resets values only, walking the indices in order from automask enable through automask
    // colour correction inclusive. It stops early on a set with fewer parameters and leaves the
    // state untouched.
    for (Index i = kParamAutomaskEnable; i <= kParamAutomaskColorCorrection && i < set.size(); ++i)
        set.param(i).value = set.param(i).defaultValue;
}
