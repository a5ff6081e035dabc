#pragma once
// Whether an 8-bit RGBA picture holds premultiplied colour: true exactly when no pixel has a
// colour channel above its alpha (so every opaque picture counts as premultiplied).

#include <cstdint>

#include "plugin/filters/image.h"

// Throws Nw::Exception (context "isPremultiplied") for a view that is not four channels or
// cannot address its bounds. An empty picture counts as premultiplied.
bool isPremultiplied(FilterImage<const uint8_t> rgba);
