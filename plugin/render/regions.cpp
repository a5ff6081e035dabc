/*
 * Turns keying state into pixel margins and maps rectangles through 3 x 3 transforms. Every margin
 * comes from the one rounding rule in marginOf. Rectangles are widened or boxed in double
 * arithmetic and saturated back to 32-bit edges. invertTransform supplies the inverse that
 * mappedBox needs to map an output area back to the source.
 */
#include "plugin/render/regions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using Nw::Host::VRect;

constexpr double kIntMin = std::numeric_limits<int32_t>::min();
constexpr double kIntMax = std::numeric_limits<int32_t>::max();

// Clamping in double before the cast keeps the conversion inside int32_t, so an edge pushed past
// the range lands on its bound.
int32_t saturate(double v) {
    return static_cast<int32_t>(std::clamp(v, kIntMin, kIntMax));
}

int marginOf(double reach) {
    // Reach 5 gives trunc(12.5 + 0.5) x 2 = 26, and a negative reach ends at 0. A non-finite
    // result gives 0, and any result is capped at half the int range.
    const double d = std::trunc(reach * 2.5 + 0.5) * 2.0;
    return std::isfinite(d) ? static_cast<int>(std::clamp(d, 0.0, kIntMax / 2)) : 0;
}

} // namespace

double lightWrapReach(const VelkeyWrapper& state, int maskMode, double scale) {
    if (maskMode != 0 || !state.lightWrapOn) return 0.0;
    return double{state.lightWrapRadius} * scale;
}

int softenMargin(const VelkeyWrapper& state, double lightWrapReach) {
    return marginOf(std::max(state.keySet.softenAmount, 5) + lightWrapReach);
}

int backdropBlurMargin(double blur, double pictureWidth, double lightWrapReach) {
    return marginOf(blur * pictureWidth * 0.1 / 100 + lightWrapReach);
}

VRect widenRect(const VRect& r, int d) {
    // The subtraction and addition happen in double, so r.left - d cannot overflow int before
    // saturate clamps it.
    return {saturate(static_cast<double>(r.left) - d), saturate(static_cast<double>(r.top) - d),
            saturate(static_cast<double>(r.right) + d),
            saturate(static_cast<double>(r.bottom) + d)};
}

VRect mappedBox(const VRect& r, const Transform& m) {
    const double left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    const double xs[4] = {left, right, right, left};
    const double ys[4] = {top, top, bottom, bottom};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        // This is the homogeneous weight of the corner; a w of zero makes x and y infinite or NaN,
        // and the check below then gives an empty box.
        const double w = m[6] * xs[i] + m[7] * ys[i] + m[8];
        const double x = (m[0] * xs[i] + m[1] * ys[i] + m[2]) / w;
        const double y = (m[3] * xs[i] + m[4] * ys[i] + m[5]) / w;
        if (!std::isfinite(x) || !std::isfinite(y)) return {};
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    return {saturate(std::floor(x0) - 1), saturate(std::floor(y0) - 1), saturate(std::ceil(x1) + 1),
            saturate(std::ceil(y1) + 1)};
}

bool invertTransform(const Transform& m, Transform& inverse) {
    // These are the cofactors of the first row: the determinant expands along it, and the same
    // terms divided by it form the inverse's first column.
    const double c0 = m[4] * m[8] - m[5] * m[7];
    const double c1 = m[5] * m[6] - m[3] * m[8];
    const double c2 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
    if (det == 0 || !std::isfinite(det)) return false;
    inverse = {c0 / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
               c1 / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
               c2 / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det};
    return true;
}
