#pragma once
// Synthetic green- and blue-screen photographs with exact ground truth for the quality
// benchmark. Each scene composites subject layers with "over" in premultiplied form (the truth
// is that composite's alpha and its clean colour), lights a backing with gradient, vignette,
// blotches, wrinkles and the subject's cast shadow, lets the backing spill onto the subject,
// decaying with the distance from the outline, and adds sensor noise before quantising to 8 or
// 16 bits. Scenes are deterministic: the same name gives the same picture.

#include <string>
#include <vector>

#include "bench/quality/canvas.h"
#include "engine/types.h"

namespace quality {

struct Scene {
    std::string name;
    std::string kind;  // scene class: easy, hue-near, hair, uneven, glass, motion, product, ...
    bool blue = false; // blue backing (else green)
    int width = 0, height = 0;
    int bits = 16;               // 8: the picture holds 8-bit values widened by 257
    std::vector<pixeli> picture; // what the camera saw, alpha 65535
    std::vector<float> alpha;    // the subject's true alpha, 0..1
    std::vector<Rgb> foreground; // the subject's clean colour (no spill), where alpha > 0
    Rgb backingMean;             // mean backing colour over the pure backing pixels
};

// Scene names, one per line of the benchmark's tables, in table order.
std::vector<std::string> sceneNames();

// The named scene; throws std::invalid_argument for an unknown name. scale multiplies the
// default size of 480 x 360 (the speed scene uses a larger scale).
Scene makeScene(const std::string& name, float scale = 1.0f);

} // namespace quality
