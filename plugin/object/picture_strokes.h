#pragma once
// Sampling strokes on a whole picture, for keys made without a window: a point or a box in
// picture pixels is sampled and handed to the bridge's tool exactly as the preview hands its
// strokes over (a point: one pick and the end of the stroke; a box: the block of its pixels).

#include <optional>
#include <string_view>

#include "framework/host/image_buffer.h"
#include "plugin/bridge/bridge.h"

struct PictureStroke {
    int toolMode = VelkeyWrapper::kSelectBackground; // the bridge's tool mode, 0-13
    int x = 0, y = 0;
    int width = 0, height = 0; // 0 x 0: the point (x, y); else the box from (x, y)
};

// The bridge tool mode of a sampling tool of the editing window by its label: "select",
// "cleanBG", "cleanFG", "spillMinus", "spillSponge", "restoreDetail", "makeTrans",
// "matteSponge", "fineTune" (letter case ignored).
std::optional<int> sampleToolMode(std::string_view label);

// Applies stroke to state with colours from picture (8, 16 or 32 bits, 4 channels; a colour
// becomes 16 bits: 8-bit values times 257, floats clamped to 0..1 times 65535). The part of
// the stroke outside the picture is not sampled; false when nothing of it lies inside.
bool applyPictureStroke(CVelkeyBridge& state, const Nw::Host::ImageBuffer& picture,
                        const PictureStroke& stroke);
