#pragma once
// The render pipelines: one output region of the keyed, composited picture or of a diagnostic
// view ("mask mode"), from the source, the render's settings and the background layer.
//
// The caller has prefilled the output (the layer picture for the composite and the background
// view, the source for the foreground view). Stages run in order on the calling thread, each
// spread over the job runner's slices; Nw::Interrupted from a progress point ends the call with
// the output partly written. Every buffer is per call except the adjust-lighting cache and the
// edge colour stage's working memory.
//
// Three pipelines with the same stages, chosen by the output's depth: 16-bit and 8-bit key and
// composite in 16-bit RGBA buffers (8-bit writes the high bytes), float in float RGBA buffers
// in 0..1 with the bridge's white level handed to the engine.

#include <vector>

#include "framework/host/host.h"
#include "plugin/bridge/bridge.h"
#include "plugin/edge_colour.h"
#include "plugin/pictures/loader.h"
#include "plugin/render/adjust_lighting.h"
#include "plugin/render/render_settings.h"

struct RenderContext {
    Nw::Host::Aperture::Host& host; // job runner, progress, scaleImage
    CVelkeyBridge& bridge;          // the key records and the matte filters
    RenderSettings settings;        // everything else the render reads of the set and bridge
    const std::vector<PictureEntry>& backdropPictures;
    const std::vector<PictureEntry>& overlayPictures;
    LightingCache& lightingCache;          // adjust lighting's result, kept between calls
    EdgeColourMemory& edgeColourMemory;    // the edge colour stage's memory, kept between calls
    const Nw::Host::ImageBuffer& analysis; // reduced whole picture for adjust lighting in tiles
};

// Renders region (clipped to the output) by the output's depth: 16 the 16-bit pipeline, 32 the
// float pipeline, 8 the 8-bit pipeline. Output and source have 3 or 4 channels and the same
// depth; the source may be empty (nothing to key). Nothing happens for an empty region or
// output; throws Nw::Exception (context "render") for any other format.
void renderPipeline(const RenderContext& context, const Nw::Host::ImageBuffer& source,
                    Nw::Host::ImageBuffer& output, const Nw::Host::VRect& region,
                    const Nw::Host::Aperture::Layers& layers);
