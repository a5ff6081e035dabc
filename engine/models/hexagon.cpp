// Hexagon height field and its convergence on a point with the least change of volume.

#include "engine/models/hexagon.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPlane[7][2] = {{0, 0},    {1.0, 0},     {0.5, 1.0}, {-0.5, 1.0},
                                 {-1.0, 0}, {-0.5, -1.0}, {0.5, -1.0}};

constexpr int kIterations = 500;     // refinement passes of one convergence
constexpr double kTolerance = 0.001; // a point this close to the surface is left alone
constexpr double kProbe = 0.017;     // slope offset of the volume-gradient estimate

bool valid_vertex(int i) {
    return i >= 0 && i <= 6;
}

// The two corners of facet k.
int corner_e(int k) {
    return k + 1;
}
int corner_d(int k) {
    return k + 2 == 7 ? 1 : k + 2;
}

double clamp01(double z) {
    return z > 0.0 ? (z < 1.0 ? z : 1.0) : 0.0;
}

} // namespace

Hexagon::Hexagon() : zshift{}, dirty(0) {
    for (int i = 0; i < 7; ++i) {
        vertices[i][0] = kPlane[i][0];
        vertices[i][1] = kPlane[i][1];
        vertices[i][2] = 0.0;
    }
}

void Hexagon::Zshift(int i, double z) {
    if (!valid_vertex(i)) return;
    zshift[i] = z;
    // Vertex i (1..6) lies on facets i-2 and i-1, modulo 6; the centre on all six.
    dirty |= i == 0 ? 63 : (1 << ((i + 4) % 6)) | (1 << (i - 1));
}

void Hexagon::applyZshift() {
    dirty = 0;
    for (int i = 0; i < 7; ++i)
        vertices[i][2] = zshift[i];
}

void Hexagon::cancelZshift() {
    dirty = 0;
    for (int i = 0; i < 7; ++i)
        zshift[i] = vertices[i][2];
}

void Hexagon::setVertexZ(int i, double z) {
    Zshift(i, clamp01(z));
    applyZshift();
}

std::array<double, 3> Hexagon::vertex(int i) const {
    if (!valid_vertex(i)) return {0.0, 0.0, 0.0};
    return {vertices[i][0], vertices[i][1], vertices[i][2]};
}

double Hexagon::vertexZ(int i) const {
    return valid_vertex(i) ? vertices[i][2] : 0.0;
}

double Hexagon::getRawVolume(double a, double b, double c) {
    const double lo = std::min({a, b, c}), hi = std::max({a, b, c});
    const double mid = std::max(std::min(a, b), std::min(std::max(a, b), c));
    const double s = hi - lo;
    if (s > 0) return 0.5 * (lo + ((mid - lo) / s + 1) * s * 0.33333333);
    return 0.5 * lo;
}

double Hexagon::getVolumeDiff() const {
    double sum = 0.0;
    for (int k = 0; k < 6; ++k) {
        if (!(dirty & (1 << k))) continue;
        const int e = corner_e(k), d = corner_d(k);
        sum += getRawVolume(zshift[0], zshift[e], zshift[d]) -
               getRawVolume(vertices[0][2], vertices[e][2], vertices[d][2]);
    }
    return std::fabs(sum);
}

void Hexagon::getNormal(int k, double a, double b, double c, double* sx, double* sy) const {
    if (k < 0 || k > 5) {
        *sx = *sy = 0.0;
        return;
    }
    const double x0 = vertices[0][0], y0 = vertices[0][1];
    const double xe = vertices[corner_e(k)][0], ye = vertices[corner_e(k)][1];
    const double xd = vertices[corner_d(k)][0], yd = vertices[corner_d(k)][1];
    const double D = (xe - x0) * (yd - y0) - (ye - y0) * (xd - x0);
    *sx = ((ye - y0) * (c - a) - (yd - y0) * (b - a)) / D;
    *sy = ((xd - x0) * (b - a) - (xe - x0) * (c - a)) / D;
}

void Hexagon::convergence(const double (&p)[3], HexDir dir) {
    const double px = p[0], py = p[1], pz = p[2];
    if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(pz)) return;

    // 1. The facet under the point and the surface's height there.
    const int k = facet(px, py);
    const int e = corner_e(k), d = corner_d(k);
    const double x0 = vertices[0][0], y0 = vertices[0][1];
    double sx, sy;
    getNormal(k, vertices[0][2], vertices[e][2], vertices[d][2], &sx, &sy);
    const double v = vertices[0][2] - sx * (px - x0) - sy * (py - y0) - pz;

    // 2. Already on the surface, or on the required side of it.
    if (-kTolerance < v && v < kTolerance) return;
    if ((v > 0 && dir == HexInclude) || (v <= 0 && dir == HexExclude)) return;

    // 3. Tilt a plane through p so that, combined with the current heights, the volume
    //    change is smallest: a gradient descent on the plane's slopes (F, E).
    const int corners[3] = {0, e, d};
    // Heights at the three vertices of the plane through p with slopes (f, s).
    auto through_p = [&](double f, double s, double* h) {
        for (int j = 0; j < 3; ++j) {
            const double* q = vertices[corners[j]];
            h[j] = pz - (f * (q[0] - px) + s * (q[1] - py));
        }
    };
    double F = 0.0, E = 0.0;
    double J = 0.0, I = 0.0, H = 0.0;
    for (int it = 0; it < kIterations; ++it) {
        double t[3];
        through_p(F, E, t);
        const bool outside = std::any_of(t, t + 3, [](double z) { return z < 0.0 || z > 1.0; });
        if (outside) {
            J = clamp01(t[0]), I = clamp01(t[1]), H = clamp01(t[2]);
            getNormal(k, J, I, H, &F, &E);
            continue;
        }
        auto combine = [dir](double cur, double trial) {
            return dir == HexInclude ? std::max(cur, trial) : std::min(cur, trial);
        };
        J = combine(vertices[0][2], t[0]);
        I = combine(vertices[e][2], t[1]);
        H = combine(vertices[d][2], t[2]);
        double Fr, Er;
        getNormal(k, J, I, H, &Fr, &Er);

        // Volume change of the plane through p at four probe slopes around (Fr, Er).
        const double probe[4][2] = {
            {Fr - kProbe, Er}, {Fr + kProbe, Er}, {Fr, Er - kProbe}, {Fr, Er + kProbe}};
        double V[4];
        for (int j = 0; j < 4; ++j) {
            double h[3];
            through_p(probe[j][0], probe[j][1], h);
            zshift[0] = h[0], zshift[e] = h[1], zshift[d] = h[2];
            dirty = 63;
            V[j] = getVolumeDiff();
        }
        F = Fr + (V[0] - V[1]);
        E = Er + (V[2] - V[3]);
    }

    // 4. Take the last heights.
    zshift[0] = J, zshift[e] = I, zshift[d] = H;
    applyZshift();
}
