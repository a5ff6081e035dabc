/*
 * Derives a RenderSettings from the host, the parameter set and the keying state, and answers
 * which source area an output region needs. The fields are filled in dependency order: maskMode
 * before the light-wrap reach, and the reach before both margins, which add it. sourceRegion reads
 * only the soften margin, the placement and the picture bounds of a finished settings value.
 */
#include "plugin/render/render_settings.h"

#include "plugin/parameters.h"
#include "plugin/pictures/placement.h"
#include "plugin/render/regions.h"

#include <algorithm>

RenderSettings renderSettings(const Nw::Host::Aperture::Host& host,
                              const Nw::Host::Param::Parameters& set, const VelkeyWrapper& state,
                              const Nw::Host::VRect& pictureBounds, bool transparentOutput) {
    RenderSettings s;
    s.interactive = host.interactive();
    s.scale = host.scale() > 0 ? host.scale() : 1.0;
    s.pictureBounds = pictureBounds;
    if (s.interactive) {
        s.maskMode = std::clamp(set.getInt(kParamMaskMode), 0, 3);
        s.transparency = std::clamp(set.getInt(kParamTransparencyMode), 0, 2);
        s.backgroundMode = set.getInt(kParamBackgroundMode);
    } else {
        // A batch reads no mask or background parameter: it keeps maskMode 0, so the light wrap
        // can apply, unless the host exports the matte.
        s.transparency = transparentOutput ? 1 : 0;
        s.transparentBatch = transparentOutput;
        if (host.matteExport()) s.maskMode = 1;
    }
    const pixeli& bg = state.keySet.mainKey.repl_color;
    s.backgroundColour = {bg.r, bg.g, bg.b, 65535};

    // This must follow the maskMode choice, because any mask mode other than 0 turns the reach to
    // 0 and so shrinks both margins below.
    s.lightWrapReach = lightWrapReach(state, s.maskMode, s.scale);
    s.lightWrapBlendMode = set.getInt(kParamLightWrapBlendMode);
    s.lightWrapBrightness = state.lightWrapBrightness;
    s.whiteLevel = state.whiteLevel;
    s.softenMargin = softenMargin(state, s.lightWrapReach);
    s.backdropBlur = std::clamp(set.getFloat(kParamBackdropBlur), 0.0, 100.0);
    s.backdropBlurMargin =
        backdropBlurMargin(s.backdropBlur, double(pictureBounds.width()), s.lightWrapReach);
    s.adjustLighting = set.getBool(kParamAdjustLighting);
    // The estimate replaces straight subject colours: only when the key leaves them so.
    s.estimateEdges = set.getInt(kParamEdgeColour) == 1 && s.maskMode != 1 &&
                      (state.keySet.mainKey.flags & VEK_KEY_ONLY) != 0;

    const Transform& f = state.transforms[kForegroundLayer];
    s.transformed = f != kIdentityTransform;
    s.placement = foregroundPlacement(f, s.scale, double(pictureBounds.width()),
                                      double(pictureBounds.height()));
    return s;
}

Nw::Host::VRect sourceRegion(const RenderSettings& settings, const Nw::Host::VRect& r) {
    // Widening happens in output space before mapping back. For r = (100, 100, 200, 200) with
    // margin 26, the mapped box is that of (74, 74, 226, 226). A singular placement gives an empty
    // rectangle before the clip.
    Nw::Host::VRect e = widenRect(r, settings.softenMargin);
    if (settings.transformed) {
        Transform inverse;
        e = invertTransform(settings.placement, inverse) ? mappedBox(e, inverse)
                                                         : Nw::Host::VRect{};
    }
    return e.intersect(settings.pictureBounds);
}
