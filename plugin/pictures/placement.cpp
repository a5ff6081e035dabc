/*
 * Builds 3 x 3 affine matrices, stored row by row, that place the foreground and the pictures in
 * the output. Each placement is a product of scalings and translations made by composeTransforms,
 * with the layer transform placed between them. usableScale replaces any scale that is not
 * positive and finite with 1.
 */
#include "plugin/pictures/placement.h"

#include <algorithm>
#include <cmath>

namespace {

double usableScale(double s) {
    return std::isfinite(s) && s > 0 ? s : 1.0;
}

} // namespace

Transform composeTransforms(const Transform& a, const Transform& b) {
    Transform m{};
    // Each entry is the row of a dotted with the column of b, so b is applied first.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    return m;
}

Transform scalingTransform(double s) {
    return {s, 0, 0, 0, s, 0, 0, 0, 1};
}

Transform translationTransform(double tx, double ty) {
    return {1, 0, tx, 0, 1, ty, 0, 0, 1};
}

Transform foregroundPlacement(const Transform& f, double scale, double areaWidth,
                              double areaHeight) {
    const double s = usableScale(scale);
    // c is the area's centre in full-resolution pixels. With s = 0.5 and a 100 x 50 area, c =
    // (100, 50).
    const double cx = areaWidth / (2 * s), cy = areaHeight / (2 * s);
    // The matrix is built right to left: Scale(1/s) acts first, then Translate(-c).
    Transform m = composeTransforms(translationTransform(-cx, -cy), scalingTransform(1 / s));
    m = composeTransforms(f, m);
    m = composeTransforms(translationTransform(cx, cy), m);
    return composeTransforms(scalingTransform(s), m);
}

Transform picturePlacement(const Transform& t, double scale, double areaWidth, double areaHeight,
                           double pictureWidth, double pictureHeight) {
    const double s = usableScale(scale);
    const double cx = areaWidth / (2 * s), cy = areaHeight / (2 * s);
    Transform m = composeTransforms(t, translationTransform(-pictureWidth / 2, -pictureHeight / 2));
    m = composeTransforms(translationTransform(cx, cy), m);
    return composeTransforms(scalingTransform(s), m);
}

Transform scaleToFitTransform(double areaWidth, double areaHeight, double pictureWidth,
                              double pictureHeight) {
    // The negated test also sends NaN sizes to the identity.
    if (!(pictureWidth > 0 && pictureHeight > 0)) return kIdentityTransform;
    return scalingTransform(std::max(areaWidth / pictureWidth, areaHeight / pictureHeight));
}
