#pragma once
// The render pipelines: one output region of the keyed, composited picture or of a diagnostic
// view ("mask mode"), from the source, the parameter set and the background layer.
//
// The caller has prefilled the output (the layer picture for the composite and the background
// view, the source for the foreground view). Stages run in order on the calling thread, each
// spread over the job runner's slices; Nw::Interrupted from a progress point ends the call with
// the output partly written. Adjust lighting is not applied here: the source is keyed as is.

#include <vector>

#include "framework/host/host.h"
#include "framework/param/parameters.h"
#include "plugin/bridge/bridge.h"
#include "plugin/pictures/loader.h"

struct RenderContext {
    Nw::Host::Aperture::Host& host; // job runner, progress, image scale, interactive flag
    CVelkeyBridge& bridge;          // keys, soften and light-wrap settings, layer transforms
    const Nw::Host::Param::Parameters& set;
    const std::vector<PictureEntry>& backdropPictures;
    const std::vector<PictureEntry>& overlayPictures;
    Nw::Host::VRect pictureBounds; // the whole picture at the current scale
};

// The 16-bit pipeline: a 16-bit output of 3 or 4 channels over region (clipped to the output),
// a 16-bit source of 3 or 4 channels. Nothing happens for an empty region or output; throws
// Nw::Exception (context "render16") for any other format.
void render16(const RenderContext& context, const Nw::Host::ImageBuffer& source,
              Nw::Host::ImageBuffer& output, const Nw::Host::VRect& region,
              const Nw::Host::Aperture::Layers& layers);
