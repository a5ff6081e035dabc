#pragma once
// The keyers the quality benchmark compares: the plug-in's batch render with given parameter
// settings (as `velkey key --transparent` renders a picture), and results of outside tools read
// back from raw files.

#include <functional>
#include <string>

#include "bench/quality/scenes.h"
#include "bench/quality/score.h"
#include "framework/param/parameters.h"

namespace quality {

// Adjusts a fresh parameter set (its defaults) before the render.
using Settings = std::function<void(Nw::Host::Param::Parameters&)>;

// The plug-in's batch render of the scene's picture at its depth, in 1024-pixel tiles, with
// the keyed subject and its matte as straight alpha.
Keyed keyWithPlugin(const Scene& scene, const Settings& settings);

// Writes the scene's picture as raw little-endian RGBA 16-bit; false when the file failed.
bool writeRaw(const Scene& scene, const std::string& path);
// Reads a raw little-endian RGBA 16-bit result of the scene's size; throws std::runtime_error
// naming the file when it is missing or of the wrong size.
Keyed readRaw(const Scene& scene, const std::string& path);

} // namespace quality
