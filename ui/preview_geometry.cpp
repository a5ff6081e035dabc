/*
 * Geometry for the preview's tools. It maps a tool value to the wrapper's mode and scales float
 * samples to 16-bit channels. It turns drags into a zoom factor and into 3 by 3 transforms for
 * moving, rotating and scaling layers. It also maps a preview pixel back through the inverse of
 * the subject's placement. Transforms are row-major, with translation in elements 2 and 5 and the
 * projective row in 6 to 8.
 */
#include "ui/preview_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plugin/bridge/wrapper.h"
#include "plugin/pictures/placement.h"
#include "plugin/render/regions.h"

int previewToolMode(int tool) {
    // By tool value; the layer tools, pan and zoom have none.
    static constexpr int kModes[kPreviewToolCount] = {VelkeyWrapper::kSelectBackground,
                                                      VelkeyWrapper::kCleanBackground,
                                                      VelkeyWrapper::kCleanForeground,
                                                      VelkeyWrapper::kSpillMinus,
                                                      VelkeyWrapper::kSpillSponge,
                                                      VelkeyWrapper::kRestoreDetail,
                                                      VelkeyWrapper::kMakeTransparent,
                                                      VelkeyWrapper::kMatteSponge,
                                                      -1,
                                                      -1,
                                                      -1,
                                                      -1,
                                                      -1,
                                                      VelkeyWrapper::kFineTuneColor};
    // Any value outside 0 to kPreviewToolCount - 1 gives -1; tool 13 gives kFineTuneColor, and
    // tool 8 gives -1.
    return tool >= 0 && tool < kPreviewToolCount ? kModes[tool] : -1;
}

std::uint16_t sampleChannel(float c) {
    // Negative values and NaN give 0, values over 1 clamp to 65535, and 0.5 truncates to 32767.
    if (!(c > 0)) return 0;
    return std::uint16_t(std::min(c, 1.0f) * 65535.0f);
}

double zoomDragFactor(double dx) {
    const double d = dx / 40;
    // Every 40 px to the right scales by 0.9, and every 40 px to the left by 1/0.9: dx 80 gives
    // 0.81, dx -40 about 1.11.
    return d > 0 ? std::pow(0.9, d) : std::pow(1 / 0.9, -d);
}

Transform moveDrag(PreviewPoint anchor, PreviewPoint q, double zoom, bool snap) {
    double tx = (q.x - anchor.x) / zoom, ty = (q.y - anchor.y) / zoom;
    if (snap) {
        // Snapping keeps only the larger axis; on a tie the x move is dropped.
        if (std::abs(tx) > std::abs(ty))
            ty = 0;
        else
            tx = 0;
    }
    return {1, 0, tx, 0, 1, ty, 0, 0, 1};
}

Transform rotateDrag(PreviewPoint anchor, PreviewPoint q, PreviewPoint centre, bool snap) {
    constexpr double kStep = 0.7853981633974483; // π/4
    double theta = -(std::atan2(q.y - centre.y, q.x - centre.x) -
                     std::atan2(anchor.y - centre.y, anchor.x - centre.x));
    // Rounds to the nearest 45°: 0.5 rad is 0.64 steps, which rounds to one step, π/4.
    if (snap) theta = std::floor(theta / kStep + 0.5) * kStep;
    const double c = std::cos(theta), s = std::sin(theta);
    return {c, s, 0, -s, c, 0, 0, 0, 1};
}

Transform scaleDrag(PreviewPoint anchor, PreviewPoint q, PreviewPoint centre, bool uniform) {
    const double ax = anchor.x - centre.x, ay = anchor.y - centre.y;
    const double qx = q.x - centre.x, qy = q.y - centre.y;
    double sx = 1, sy = 1;
    if (!uniform) {
        // An axis where the anchor sits on the centre line keeps a scale of 1 instead of dividing
        // by zero.
        if (ax != 0) sx = qx / ax;
        if (ay != 0) sy = qy / ay;
    } else if (ax != 0 || ay != 0) {
        sx = std::hypot(qx, qy) / std::hypot(ax, ay);
        // A pointer gone past the centre flips the sign: anchor (10, 0) and q (-20, 0), both taken
        // from the centre, give -2.
        if (qx * ax + qy * ay < 0) sx = -sx;
        sy = sx;
    }
    return {sx, 0, 0, 0, sy, 0, 0, 0, 1};
}

bool subjectInverse(const Transform& subject, double renderScale, double width, double height,
                    Transform& inverse) {
    return invertTransform(foregroundPlacement(subject, renderScale, width, height), inverse);
}

bool untransformedPixel(const Transform& inverse, int& x, int& y) {
    // Samples at the pixel centre and floors after dividing by w: with an identity inverse, x 3
    // becomes 3.5 and floors back to 3.
    const double px = x + 0.5, py = y + 0.5;
    const double w = inverse[6] * px + inverse[7] * py + inverse[8];
    const double sx = std::floor((inverse[0] * px + inverse[1] * py + inverse[2]) / w);
    const double sy = std::floor((inverse[3] * px + inverse[4] * py + inverse[5]) / w);
    constexpr double kLimit = std::numeric_limits<int>::max();
    // On false, x and y keep their input values.
    if (!(std::abs(sx) < kLimit && std::abs(sy) < kLimit)) return false; // NaN fails too
    x = int(sx);
    y = int(sy);
    return true;
}
