#pragma once
// Settings given on the command line of `velkey key`, put into a parameter set: the named
// options photographers change most, each mapped onto the parameter table, then any
// `--set NAME=VALUE`, in the order given. Values are read and range-checked as preset lines are
// (Nw::Host::Param::parseValueText), choices also by their item label.

#include "framework/param/parameters.h"

#include <optional>
#include <string>
#include <vector>

// One stroke option as given: its name and its value ("--remove", "10,10,40,40"); the strokes
// are made on the first picture (hostapp/first_picture_key.h).
struct StrokeArg {
    std::string option;
    std::string value;
};

struct KeySettings {
    // "#rrggbb" or "r,g,b" (0-255 each): "BG color", "background mode" 0, no backdrop
    // pictures. Anything else is a picture file: "Backdrop files", "background mode" 1,
    // "Scale To Fit" on.
    std::optional<std::string> background;
    std::optional<std::string> overlay;        // "Overlay files"
    std::optional<std::string> soften;         // "Soften Matte", "enable soften matte" on
    std::optional<std::string> shrink;         // "Shrink Matte", "enable soften matte" on
    std::optional<std::string> lightWrap;      // "lightwrap radius", "enable LightWrap" on
    std::optional<std::string> spill;          // "spill mode": index, item label, or its last word
    std::optional<std::string> adjustLighting; // "adjust lighting" on; "adjust lighting grid"
                                               // unless "true" (the bare flag)
    std::optional<std::string> automaskRadius; // "automask radius", "enable automask" on,
                                               // "automask method" classic
    std::vector<std::string> assignments;      // NAME=VALUE, applied last
    std::vector<StrokeArg> strokes;            // in the order given

    bool empty() const;
};

// Applies settings to set's values (no change hooks run). Throws Nw::Exception naming the
// option or the parameter and what is wrong with the value; set may then be half changed.
void applyKeySettings(Nw::Host::Param::Parameters& set, const KeySettings& settings);

// A picture list text ("Backdrop files", "Overlay files") holding the one path, quoted so that
// white space, quotes and backslashes in it survive.
std::string pictureListOf(const std::string& path);
