#pragma once
// What a render reads of the parameter set, the keying state and the host, derived once per
// render: the render pipelines and the source-area query both read it, so they agree on every
// margin and on the foreground's placement.

#include "framework/host/host_object.h"
#include "framework/host/rect.h"
#include "framework/param/parameters.h"
#include "plugin/bridge/wrapper.h"

#include <array>
#include <cstdint>

struct RenderSettings {
    bool interactive = false;      // the editing window's preview, not a batch
    double scale = 1.0;            // the host's image scale (1 when it is not positive)
    Nw::Host::VRect pictureBounds; // the whole picture at that scale
    int maskMode = 0; // 0 composite, 1 matte, 2 foreground, 3 background; batch 0 (1: matte export)
    int transparency = 0;          // 0 opaque, 1 transparent, 2 split
    bool transparentBatch = false; // a batch writing the keyed subject with its matte as alpha
    int backgroundMode = 0;        // the preview's background choice; batch 0 (the colour)
    std::array<std::uint16_t, 4> backgroundColour{}; // the key's replacement colour, opaque
    double lightWrapReach = 0; // light-wrap radius at the scale; 0 when not wrapped
    int lightWrapBlendMode = 0;
    float lightWrapBrightness = 1.0f;
    float whiteLevel = 1.0f;    // white of float images
    int softenMargin = 0;       // how far the soften matte and the light wrap reach
    double backdropBlur = 0;    // percent, 0..100
    int backdropBlurMargin = 0; // how far the backdrop blur and the light wrap reach
    bool adjustLighting = false;
    bool estimateEdges = false; // mixed pixels take the estimated subject colour
    bool transformed = false;   // the foreground transform is not the identity
    Transform placement{};      // the foreground's placement at the scale
};

// The settings of a render over pictureBounds. transparentOutput asks a batch for the keyed
// subject with its matte instead of the composite, the host's matte export the matte; the
// preview takes its transparency and mask modes.
RenderSettings renderSettings(const Nw::Host::Aperture::Host& host,
                              const Nw::Host::Param::Parameters& set, const VelkeyWrapper& state,
                              const Nw::Host::VRect& pictureBounds, bool transparentOutput);

// The source area a render of output region r needs: r widened by the soften margin, mapped
// back through the foreground placement when the foreground is transformed, clipped to the
// picture.
Nw::Host::VRect sourceRegion(const RenderSettings& settings, const Nw::Host::VRect& r);
