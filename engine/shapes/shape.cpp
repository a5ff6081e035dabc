// Mask shape records: creation, copies, interpolation and point editing.

#include <algorithm>

#include "engine/shapes/shape_impl.h"

// A new record has no points, alpha 0, no feather, mode 0 and is not inverted.
VelkeyShapeImpl* allocateShape() {
    return new VelkeyShapeImpl;
}

void freeShape(VelkeyShapeImpl* shape) {
    delete shape;
}

void copyShape(const VelkeyShapeImpl* src, VelkeyShapeImpl* dst) {
    if (src && dst) *dst = *src;
}

// t weights a: t 1 gives a, t 0 gives b; with a->alpha 1, b->alpha 0 and t 0.25, alpha is 0.25.
// Points blend only when both counts match and are nonzero; kinds, marks, feather, mode and
// inversion always come from a.
void animateShape(const VelkeyShapeImpl* a, const VelkeyShapeImpl* b, VelkeyShapeImpl* out,
                  float t) {
    if (!a || !b || !out) return;
    VelkeyShapeImpl r = *a; // out may be a or b: build apart, then store
    r.alpha = a->alpha * t + b->alpha * (1 - t);
    if (!a->xs.empty() && a->xs.size() == b->xs.size()) {
        for (size_t i = 0; i < r.xs.size(); ++i) {
            r.xs[i] = a->xs[i] * t + b->xs[i] * (1 - t);
            r.ys[i] = a->ys[i] * t + b->ys[i] * (1 - t);
        }
    }
    *out = std::move(r);
}

// An index inside the range overwrites that point and its kind but keeps its mark; any other index
// appends, and appending at VEK_SHAPE_MAX_POINTS is ignored.
void addPoint(VelkeyShapeImpl* shape, int index, bool corner, float x, float y) {
    if (!shape) return;
    const int kind = corner ? 3 : 1;
    if (index >= 0 && size_t(index) < shape->xs.size()) {
        shape->xs[index] = x, shape->ys[index] = y, shape->kinds[index] = kind;
        return;
    }
    if (shape->xs.size() >= size_t(VEK_SHAPE_MAX_POINTS)) return;
    shape->xs.push_back(x), shape->ys.push_back(y), shape->kinds.push_back(kind);
    // Keeps marks as long as the other three arrays.
    shape->marks.push_back(false);
}

void setNumPoints(VelkeyShapeImpl* shape, int n) {
    if (!shape) return;
    const size_t size = size_t(std::clamp(n, 0, VEK_SHAPE_MAX_POINTS));
    // Added points sit at (0, 0) with kind 0, which the outline leaves out until they are set.
    shape->xs.resize(size, 0.f), shape->ys.resize(size, 0.f), shape->kinds.resize(size, 0);
    shape->marks.resize(size, false);
}

int getNumPoints(const VelkeyShapeImpl* shape) {
    return shape ? int(shape->xs.size()) : 0;
}

void getPoint(const VelkeyShapeImpl* shape, int index, float* x, float* y, bool* corner) {
    if (!shape || index < 0 || size_t(index) >= shape->xs.size()) return;
    if (x) *x = shape->xs[index];
    if (y) *y = shape->ys[index];
    // Any kind other than 1 reports a corner, so kinds 0 and 2 do too.
    if (corner) *corner = shape->kinds[index] != 1;
}

float getAlpha(const VelkeyShapeImpl* shape) {
    return shape ? shape->alpha : 0.f;
}

// Stored unclamped; the rasteriser limits it to 0..1 when drawing.
void setAlpha(VelkeyShapeImpl* shape, float alpha) {
    if (shape) shape->alpha = alpha;
}

float getBlurRadius(const VelkeyShapeImpl* shape) {
    return shape ? shape->blurRadius : 0.f;
}

void setBlurRadius(VelkeyShapeImpl* shape, float radius) {
    if (shape) shape->blurRadius = radius;
}

int getCompMode(const VelkeyShapeImpl* shape) {
    return shape ? shape->compMode : 0;
}

// Not checked: values other than 1, 2 and 3 combine as add.
void setCompMode(VelkeyShapeImpl* shape, int mode) {
    if (shape) shape->compMode = mode;
}

int isInverted(const VelkeyShapeImpl* shape) {
    return shape && shape->inverted ? 1 : 0;
}

// Any nonzero value inverts.
void setInverted(VelkeyShapeImpl* shape, int inverted) {
    if (shape) shape->inverted = inverted != 0;
}
