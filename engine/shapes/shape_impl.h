#pragma once
// The mask shape record behind the C interface of engine/shapes.h.

#include <vector>

#include "engine/shapes.h"

// Invariant: xs, ys, kinds and marks have the same length, at most VEK_SHAPE_MAX_POINTS.
struct VelkeyShapeImpl {
    bool inverted = false;   // fill the outside of the outline
    float alpha = 0;         // coverage of the filled area, 0..1
    float blurRadius = 0;    // feather as a fraction of the width (times 0.1)
    std::vector<float> xs;   // fractions of the image width
    std::vector<float> ys;   // fractions of the image height
    std::vector<int> kinds;  // 1 smooth, 2 doubled, 3 corner
    std::vector<bool> marks; // per-point flag for clients; not rendered
    int compMode = 0;        // 0 add, 1 subtract, 2 minimum, 3 maximum
};
