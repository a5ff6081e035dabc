#pragma once
// The parameters a keying run without a window starts from, shared by `velkey key` and
// `velkey layer`, so that the same preset keys the same picture into the same pixels.

#include <filesystem>
#include <optional>

#include "framework/host/edit_manager.h"
#include "plugin/object/velkey_edit_plugin.h"

// Puts into set the preset's values, else the user defaults it already holds; started from
// the parameter defaults (no preset, no stored user defaults), the run keys with the guided
// automatic mask and the estimated edge colour. Presets and user defaults keep what they hold.
// Throws Nw::Exception naming the preset when it cannot be read.
void startRunParameters(Nw::Host::Aperture::Parameters& set,
                        Nw::Host::Aperture::EditManager& library,
                        const std::optional<std::filesystem::path>& preset);

// Reads the backdrops and overlays set names, on the main thread; says each that cannot be
// read and gives false then.
bool loadRunPictures(VelkeyApertureEditPlugin::Effect& effect,
                     const Nw::Host::Aperture::Parameters& set);
