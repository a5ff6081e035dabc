// A shape's outline: its points, each repeated as many times as its kind, are the control
// points of a closed uniform cubic B-spline, delivered as one cubic Bezier per control point.

#include <algorithm>
#include <vector>

#include "engine/shapes/shape_impl.h"

namespace {

struct Point {
    float x, y;
};

// a * (2/3) + b * (1/3), in double, stored as float.
Point third(const Point& a, const Point& b) {
    return {float(a.x * (2.0 / 3.0) + b.x * (1.0 / 3.0)),
            float(a.y * (2.0 / 3.0) + b.y * (1.0 / 3.0))};
}

Point middle(const Point& a, const Point& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

} // namespace

void acceptVelkeyShapeVisitor(const VelkeyShapeImpl* shape, ShapeVisitor* visitor) {
    if (!shape || !visitor || shape->xs.size() < 3) return;

    // Control points: kind 2 doubles a point, kind 3 triples it (a corner the outline passes
    // through); kinds beyond 3 count as 3, kinds below 1 leave the point out.
    std::vector<Point> p;
    for (size_t i = 0; i < shape->xs.size(); ++i)
        p.insert(p.end(), size_t(std::clamp(shape->kinds[i], 0, 3)), {shape->xs[i], shape->ys[i]});
    const size_t m = p.size();
    if (m == 0) return;

    // Segment k runs from joint k over the thirds of (P[k], P[k+1]) to joint k+1, where joint k
    // is the midpoint between the second third of the pair before and the first third of this.
    std::vector<Point> a(m), b(m);
    for (size_t k = 0; k < m; ++k) {
        const Point& next = p[(k + 1) % m];
        a[k] = third(p[k], next);
        b[k] = third(next, p[k]);
    }
    for (size_t k = 0; k < m; ++k) {
        const Point j0 = middle(b[(k + m - 1) % m], a[k]);
        const Point j1 = middle(b[k], a[(k + 1) % m]);
        visitor->addBezier(j0.x, j0.y, a[k].x, a[k].y, b[k].x, b[k].y, j1.x, j1.y);
    }
}
