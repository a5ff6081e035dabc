#pragma once
// Keys made on the first picture of a `velkey key` run before the run starts: sampling strokes
// given on the command line (--pick-backing, --remove, --keep, --stroke), applied in the order
// given as the editing window applies the same strokes, and the parameters --save-preset keeps.

#include <filesystem>
#include <string>
#include <vector>

#include "framework/host/image_buffer.h"
#include "hostapp/key_settings.h"
#include "plugin/object/picture_strokes.h"
#include "plugin/velkey_plugin.h"

// The strokes of args: "--pick-backing X,Y[,W,H]" (select), "--remove X,Y,W,H" (cleanBG),
// "--keep X,Y,W,H" (cleanFG), "--stroke TOOL:X,Y[,W,H]" (any sampling tool by its label).
// Throws Nw::Exception naming the option when a value is malformed.
std::vector<PictureStroke> parseStrokes(const std::vector<StrokeArg>& args);

// Makes the run's key on picture: the set's key (with the automatic mask's, while enabled),
// then the strokes in order; the key they make is written into the set's key texts and the
// automatic mask is switched off, so every picture of the run is keyed with it. Throws
// Nw::Exception naming the stroke that lies outside the picture.
void keyWithStrokes(VelkeyPlugin<Nw::Host::Aperture::Host>& effect,
                    Nw::Host::Aperture::Parameters& set, const Nw::Host::ImageBuffer& picture,
                    const std::vector<StrokeArg>& args, const std::vector<PictureStroke>& strokes);

// Saves the set with the key the bridge holds (the first picture's) and the automatic mask
// switched off, so that the preset keys a series with that one key. set is not changed.
void saveKeyPreset(VelkeyPlugin<Nw::Host::Aperture::Host>& effect,
                   const Nw::Host::Aperture::Parameters& set, const std::filesystem::path& file);
