/*
 * Tests for Hexagon, a height model of seven vertices: a centre vertex 0 and six rim vertices on a
 * fixed plan, joined into six triangular facets, where facet k uses vertices 0, k+1 and k+2, with
 * 7 wrapping back to 1. The tests check pending height shifts (Zshift marks dirty facets in a
 * bitmask until applyZshift or cancelZshift), clamping of heights to [0, 1], facet lookup, prism
 * volumes and facet slopes. They also check convergence, which raises or lowers one facet until a
 * point lies on the required side. The helpers loaded and surface build a state and read the
 * height of a facet's plane.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/models/hexagon.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A hexagon loaded with these seven heights.
Hexagon loaded(const double (&z)[7]) {
    // Heights go through setVertexZ, so they are clamped and leave dirty at zero.
    Hexagon h;
    for (int i = 0; i < 7; ++i)
        h.setVertexZ(i, z[i]);
    return h;
}

// Height of the surface over (x, y), from the facet's plane.
double surface(const Hexagon& h, double x, double y) {
    // getNormal gives the slopes of the plane through the centre and the facet's two rim vertices,
    // so the height is z0 - sx*x - sy*y. The rim index k+2 wraps from 7 to 1, so facet 5 closes on
    // vertex 1.
    const int k = Hexagon::facet(x, y);
    double sx, sy;
    h.getNormal(k, h.vertexZ(0), h.vertexZ(k + 1), h.vertexZ(k + 2 == 7 ? 1 : k + 2), &sx, &sy);
    return h.vertexZ(0) - sx * x - sy * y;
}

TEST(Hexagon, StartsFlatAtZeroOnTheRegularPlan) {
    const Hexagon h;
    // The plan has the centre at the origin and rims at unit x or unit y steps, so each facet's
    // triangle has area 0.5.
    const double plan[7][2] = {{0, 0}, {1, 0}, {0.5, 1}, {-0.5, 1}, {-1, 0}, {-0.5, -1}, {0.5, -1}};
    for (int i = 0; i < 7; ++i) {
        const auto v = h.vertex(i);
        EXPECT_EQ(v[0], plan[i][0]);
        EXPECT_EQ(v[1], plan[i][1]);
        EXPECT_EQ(v[2], 0.0);
        // zshift holds each vertex's pending height and starts equal to the stored height.
        EXPECT_EQ(h.zshift[i], 0.0);
    }
    EXPECT_EQ(h.dirty, 0);
    // Accessors outside the seven vertices answer zeros.
    EXPECT_EQ(h.vertex(7)[0], 0.0);
    EXPECT_EQ(h.vertexZ(-1), 0.0);
}

TEST(Hexagon, ZshiftMarksTheFacetsOfItsVertex) {
    const struct {
        int vertex;
        uint8_t dirty;
    } cases[] = {{0, 63}, {1, 0b100001}, {2, 0b000011}, {4, 0b001100}, {6, 0b110000}};
    for (const auto& c : cases) {
        Hexagon h;
        h.Zshift(c.vertex, 0.4);
        EXPECT_EQ(h.dirty, c.dirty) << "vertex " << c.vertex;
        EXPECT_EQ(h.zshift[c.vertex], 0.4);
        EXPECT_EQ(h.vertexZ(c.vertex), 0.0) << "pending only";
    }
    Hexagon h;
    // Indices outside 0..6 are ignored and mark nothing.
    h.Zshift(7, 0.4);
    h.Zshift(-1, 0.4);
    EXPECT_EQ(h.dirty, 0);

    h.Zshift(3, 0.6);
    // cancelZshift drops the pending height and clears the mask, and applyZshift stores it and
    // clears the mask.
    h.cancelZshift();
    EXPECT_EQ(h.dirty, 0);
    EXPECT_EQ(h.zshift[3], 0.0);
    h.Zshift(3, 0.6);
    h.applyZshift();
    EXPECT_EQ(h.dirty, 0);
    EXPECT_EQ(h.vertexZ(3), 0.6);
}

TEST(Hexagon, SetVertexZClampsToUnitRange) {
    const struct {
        double in, out;
    } cases[] = {{0.25, 0.25}, {-0.5, 0}, {1.5, 1}, {kInf, 1}, {-kInf, 0}, {kNaN, 0}};
    for (const auto& c : cases) {
        Hexagon h;
        h.setVertexZ(2, c.in);
        EXPECT_EQ(h.vertexZ(2), c.out) << c.in;
        EXPECT_EQ(h.dirty, 0);
    }
}

// A point on a boundary between facets goes to the later facet: (1, 0) lies between facets 0 and 5
// and gets 5, and the origin gets 5. A NaN x gives 2 and a NaN y gives 5.
TEST(Hexagon, FacetOfAPointTiesGoToTheLaterTest) {
    const struct {
        double x, y;
        int facet;
    } cases[] = {
        {1, 0.1, 0},   {0.1, 1, 1},   {-1, 0.1, 2},   {-1, -0.1, 3},
        {-0.1, -1, 4}, {1, -0.1, 5},  {1, 0, 5}, // on the x axis, positive side: facet 5, not 0
        {-1, 0, 3},    {0.5, 1, 1},              // y = 2x: not facet 0
        {-0.5, 1, 2},  {-0.5, -1, 4},            // y = -2x
        {0.5, -1, 5},  {0, 0, 5},     {kNaN, 0.5, 2}, {0.5, kNaN, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(Hexagon::facet(c.x, c.y), c.facet) << c.x << "," << c.y;
}

TEST(Hexagon, RawVolumeIsThePrismVolume) {
    const double cases[][3] = {{0.3, 0.3, 0.3}, {0, 0.3, 0.6}, {0.9, 0.1, 0.4}, {1, 0, 0}};
    for (const auto& c : cases) {
        // The volume over a facet is its plan area 0.5 times the mean of its three heights: {0,
        // 0.3, 0.6} gives 0.5 * 0.9 / 3 = 0.15.
        const double prism = 0.5 * (c[0] + c[1] + c[2]) / 3;
        const double v = Hexagon::getRawVolume(c[0], c[1], c[2]);
        EXPECT_NEAR(v, prism, 1e-8);
        // Rotating the three heights must give a bit-identical result, not only a near one.
        EXPECT_EQ(Hexagon::getRawVolume(c[2], c[0], c[1]), v);
        EXPECT_EQ(Hexagon::getRawVolume(c[1], c[2], c[0]), v);
    }
    EXPECT_EQ(Hexagon::getRawVolume(0.3, 0.3, 0.3), 0.15); // flat: half the height exactly
}

TEST(Hexagon, NormalPassesThroughTheFacetCorners) {
    const Hexagon h;
    for (int k = 0; k < 6; ++k) {
        const double a = 0.2, b = 0.7, c = 0.45;
        double sx, sy;
        // The slopes must reproduce heights b and c at the facet's two rim corners when measured
        // from a at the centre.
        h.getNormal(k, a, b, c, &sx, &sy);
        const auto e = h.vertex(k + 1), d = h.vertex(k + 2 == 7 ? 1 : k + 2);
        EXPECT_NEAR(a - sx * e[0] - sy * e[1], b, 1e-12) << k;
        EXPECT_NEAR(a - sx * d[0] - sy * d[1], c, 1e-12) << k;
    }
    double sx = 1, sy = 1;
    // A facet index of 6 is out of range and gives zero slopes, overwriting the preset 1s.
    h.getNormal(6, 0.2, 0.7, 0.45, &sx, &sy);
    EXPECT_EQ(sx, 0.0);
    EXPECT_EQ(sy, 0.0);
}

TEST(Hexagon, VolumeDiffCountsOnlyDirtyFacets) {
    Hexagon h = loaded({0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2});
    h.Zshift(0, 0.5); // the centre: all six facets
    // Raising the centre from 0.2 to 0.5 adds 0.5 * 0.3 / 3 = 0.05 over each of the six facets,
    // 0.3 in all.
    EXPECT_NEAR(h.getVolumeDiff(), 6 * 0.5 * 0.3 / 3, 1e-8);
    h.cancelZshift();
    h.Zshift(1, 0.0); // a corner: two facets, volume lost counts as a positive change
    // Dropping rim vertex 1 from 0.2 to 0 changes facets 0 and 5 by 0.5 * 0.2 / 3 each, and the
    // loss is reported as a positive amount.
    EXPECT_NEAR(h.getVolumeDiff(), 2 * 0.5 * 0.2 / 3, 1e-8);
}

TEST(Hexagon, ConvergenceLeavesPointsOnTheRequiredSide) {
    const double z[7] = {0.4, 0.3, 0.5, 0.2, 0.6, 0.35, 0.45};
    // A point 0.0009 above the surface counts as already satisfied for both include and exclude,
    // so no vertex may move.
    const double on[3] = {0.3, 0.2, surface(loaded(z), 0.3, 0.2) + 0.0009};
    const double below[3] = {0.3, 0.2, 0.1}, above[3] = {0.3, 0.2, 0.9};
    const struct {
        const double (&p)[3];
        HexDir dir;
    } cases[] = {{on, HexInclude}, {on, HexExclude}, {below, HexInclude}, {above, HexExclude}};
    for (const auto& c : cases) {
        Hexagon h = loaded(z);
        h.convergence(c.p, c.dir);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(h.vertexZ(i), z[i]) << i;
    }
}

TEST(Hexagon, IncludeRaisesOnlyTheFacetUnderThePoint) {
    const double z[7] = {0.4, 0.3, 0.5, 0.2, 0.6, 0.35, 0.45};
    // Points the surface can reach without a vertex above 1 (a height-1 vertex ends the
    // search on clamped heights, which are taken as they are).
    const double points[][3] = {
        {0.3, 0.2, 0.7}, {-0.6, 0.3, 0.6}, {0.2, -0.7, 0.6}, {0.7, 0.0, 0.55}, {0.0, 0.0, 0.55}};
    for (const auto& p : points) {
        Hexagon h = loaded(z);
        h.includePoint(p);
        const int k = Hexagon::facet(p[0], p[1]);
        const int e = k + 1, d = k + 2 == 7 ? 1 : k + 2;
        // After includePoint, the surface over the point must reach the point's height.
        EXPECT_GE(surface(h, p[0], p[1]), p[2] - 1e-9) << p[0] << "," << p[1];
        for (int i = 0; i < 7; ++i) {
            EXPECT_GE(h.vertexZ(i), z[i]) << "never lowered: " << i;
            EXPECT_LE(h.vertexZ(i), 1.0);
            if (i != 0 && i != e && i != d) {
                EXPECT_EQ(h.vertexZ(i), z[i]) << "outside facet " << i;
            }
            // includePoint applies its shifts: pending heights equal the stored ones and no facet
            // stays dirty.
            EXPECT_EQ(h.zshift[i], h.vertexZ(i));
        }
        EXPECT_EQ(h.dirty, 0);
    }
}

TEST(Hexagon, ExcludeLowersOnlyTheFacetUnderThePoint) {
    const double z[7] = {0.6, 0.7, 0.5, 0.8, 0.6, 0.65, 0.55};
    const double points[][3] = {{0.3, 0.2, 0.2}, {-0.6, -0.3, 0.1}, {0.7, 0.0, 0.3}};
    for (const auto& p : points) {
        Hexagon h = loaded(z);
        h.excludePoint(p);
        EXPECT_LE(surface(h, p[0], p[1]), p[2] + 1e-9);
        for (int i = 0; i < 7; ++i) {
            EXPECT_LE(h.vertexZ(i), z[i]) << "never raised: " << i;
            EXPECT_GE(h.vertexZ(i), 0.0);
        }
    }
}

TEST(Hexagon, HeightsStayInUnitRangeForUnreachablePoints) {
    // These heights cannot be reached within [0, 1], so every vertex must end clamped into that
    // range.
    const double p_high[3] = {0.9, 0.05, 25.0}, p_low[3] = {-0.2, -0.9, -7.0};
    Hexagon h = loaded({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    h.includePoint(p_high);
    h.excludePoint(p_low);
    for (int i = 0; i < 7; ++i) {
        EXPECT_GE(h.vertexZ(i), 0.0);
        EXPECT_LE(h.vertexZ(i), 1.0);
    }
}

TEST(Hexagon, NonFinitePointsChangeNothing) {
    const double z[7] = {0.4, 0.3, 0.5, 0.2, 0.6, 0.35, 0.45};
    const double points[][3] = {
        {kNaN, 0.2, 0.5}, {0.3, kNaN, 0.5}, {0.3, 0.2, kNaN}, {kInf, 0.2, 0.5}, {0.3, 0.2, -kInf}};
    for (const auto& p : points) {
        for (HexDir dir : {HexInclude, HexExclude}) {
            Hexagon h = loaded(z);
            h.convergence(p, dir);
            for (int i = 0; i < 7; ++i)
                EXPECT_EQ(h.vertexZ(i), z[i]);
        }
    }
}

} // namespace
