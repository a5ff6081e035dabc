#pragma once
// The adjust-lighting stage of the render pipelines: a foreground whose backing is pulled
// towards the key's ideal backing colour wherever the lighting made it drift.
//
// When the source holds the whole picture, the engine's simulated foreground of the whole
// source is used. Otherwise (a tile, a zoomed view) the engine's simulated background (a clean
// plate) of the reduced analysis image is brought to the region's scale, and each pixel moves
// by the plate's error weighted by how transparent the main key finds it:
//   corrected = source + (backing - plate) (1 - matte / 65535), clamped to 0..white.
// The foreground keeps the source's alpha. The engine result is cached between renders and
// computed again only when the keys, the mode, the picture it came from or the format change.

#include <cstdint>

#include "engine/types.h"
#include "framework/host/host_object.h"
#include "framework/host/image_buffer.h"
#include "framework/host/rect.h"
#include "plugin/bridge/key_set.h"

// What the adjust-lighting result of a whole picture was computed from; the plug-in object owns
// it and beginBatch resets it. The owner resets it whenever the picture itself changes.
struct LightingCache {
    Nw::Host::ImageBuffer image; // working format RGBA; empty when there was nothing to correct
    bool valid = false;
    fixcoef keys[3]{};     // main, and edge/body when hybrid (zeros otherwise); derived fields zero
    std::uint8_t mode = 0; // 0 simulated foreground of the whole source, 1 simulated background
                           // of the analysis image
    Nw::Host::VRect extent; // bounds of the picture the result was computed from
    float white = 0.0f;     // white level of a float result; 0 for a 16-bit one

    void reset(); // releases the image, valid = false
};

struct LightingInput {
    Nw::Host::Aperture::Host& host;        // job runner (parallel rows), cancellation, scaleImage
    const VelkeyKeySet& keys;              // mainKey (and hybrid, edgeKey, bodyKey for the cache)
    const Nw::Host::ImageBuffer& source;   // 3 or 4 channels; holds the foreground's bounds
    const Nw::Host::VRect& pictureBounds;  // the whole picture P at the current scale
    const Nw::Host::ImageBuffer& analysis; // reduced copy of the whole picture (8/16-bit or
                                           // float, 3 or 4 channels); may be empty
};

// Fills `foreground` (16-bit RGBA; its bounds are the work region, inside the source's bounds)
// with the lighting-corrected source. The source may have any depth; it is converted as the
// pipeline's working conversion does. Nothing to correct (the key's light_grid is 0, no part of
// the picture looks like backing, or a tile without analysis image) gives a copy of the source.
// Throws Nw::Exception for bad formats or regions, std::bad_alloc when memory runs out and
// Nw::Interrupted when cancelled; the cache is then left invalid or as it was.
void adjustLighting16(const LightingInput& in, LightingCache& cache,
                      Nw::Host::ImageBuffer& foreground);

// The same on float RGBA: a float source in 0..white (the bridge's whiteLevel), an integer
// analysis image taken as 0..white too.
void adjustLightingFloat(const LightingInput& in, float white, LightingCache& cache,
                         Nw::Host::ImageBuffer& foreground);
