#pragma once
// The preview tools' arithmetic, apart from the window: which tool does what, the 16-bit
// samples, the zoom drag, the drag matrices of the layer tools and where a sampling tool reads
// the untransformed picture.
//
// Points are in device pixels of the window (y downwards) unless said otherwise. Layer
// transforms are in full-resolution picture pixels; a drag matrix D changes a layer's
// transform P at the press into D · P (P applied first).

#include <cstdint>

#include "plugin/transform_text.h"

// The values of the preview's "Current Control", which the tool palette writes.
enum PreviewTool : int {
    kToolSelect = 0,
    kToolCleanBG = 1,
    kToolCleanFG = 2,
    kToolSpillMinus = 3,
    kToolSpillSponge = 4,
    kToolRestoreDetail = 5,
    kToolMakeTransparent = 6,
    kToolMatteSponge = 7,
    kToolMove = 8,
    kToolRotate = 9,
    kToolScale = 10,
    kToolPan = 11,
    kToolZoom = 12,
    kToolFineTune = 13,
    kPreviewToolCount = 14
};

// The keying state's tool mode of a sampling tool; -1 for the other tools and for values
// outside 0-13.
int previewToolMode(int tool);
inline bool isSamplingTool(int tool) {
    return previewToolMode(tool) >= 0;
}
inline bool isLayerTool(int tool) {
    return tool >= kToolMove && tool <= kToolScale;
}

// A channel read as 0..1, stored as 16 bits: clamped to 0..1 (NaN as 0), then int(c × 65535).
std::uint16_t sampleChannel(float c);

// The zoom drag's factor for a horizontal move of dx window pixels: 0.9^d with d = dx / 40
// to the right, (1 / 0.9)^(−d) to the left.
double zoomDragFactor(double dx);

struct PreviewPoint {
    double x = 0, y = 0;
};

// The move tool: the translation (q − anchor) / zoom. With snap only the component of larger
// magnitude is kept (the y component when both are equal).
Transform moveDrag(PreviewPoint anchor, PreviewPoint q, double zoom, bool snap);

// The rotate tool, measured about centre: θ = −(angle of q − angle of anchor), each angle
// atan2(dy, dx); with snap θ is rounded to the nearest multiple of π/4.
// The matrix is [[cos θ, sin θ, 0], [−sin θ, cos θ, 0], [0, 0, 1]].
Transform rotateDrag(PreviewPoint anchor, PreviewPoint q, PreviewPoint centre, bool snap);

// The scale tool, measured about centre: factors (q − c) / (anchor − c) per axis (1 where the
// anchor's difference is 0); uniform: one factor |q − c| / |anchor − c|, negated when the two
// vectors point apart, the identity when the anchor is at the centre.
Transform scaleDrag(PreviewPoint anchor, PreviewPoint q, PreviewPoint centre, bool uniform);

// Where a sampling tool reads the untransformed picture: the inverse of the subject's
// placement (its transform about the picture's centre, as the render places it) for the
// picture at render scale, width x height pixels there. False when it cannot be inverted.
bool subjectInverse(const Transform& subject, double renderScale, double width, double height,
                    Transform& inverse);
// The pixel (x, y) of the rendered picture mapped through that inverse: the pixel's centre is
// mapped and the result floored. False when it does not map to a finite pixel.
bool untransformedPixel(const Transform& inverse, int& x, int& y);
