/*
 * Tests the colour-key geometry: the generated axis and face tables, the face lookup in its
 * integer, float and pixel forms, the ratios to the inner, middle and outer surfaces, the plane
 * derivation, the vector helpers, and the lookup-cube (_libvek4) variant. kAxis4 and kFace spell
 * out the expected 66 directions and 128 faces. cone_contains independently checks that a face's
 * three axes enclose a colour's direction from the backing. The fixture builds both tables once
 * per suite, before any of its tests. Later tests read the global tables vek_axis, vek_face and
 * l_b that these builds and vekcoef_libvek4 fill.
 */
#include "engine/geometry.h"
#include "engine/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace {

// The octahedron subdivided twice, directions times 4, six axes a row.
// clang-format off
constexpr int kAxis4[VEK_NUM_AXES][3] = {
    {4, 0, 0},   {0, 4, 0},   {0, 0, 4},   {-4, 0, 0},  {0, -4, 0},  {0, 0, -4},
    {2, 2, 0},   {0, 2, -2},  {-2, 2, 0},  {0, 2, 2},   {2, 0, -2},  {-2, 0, -2},
    {-2, 0, 2},  {2, 0, 2},   {2, -2, 0},  {0, -2, -2}, {-2, -2, 0}, {0, -2, 2},
    {1, 3, 0},   {3, 1, 0},   {0, 3, -1},  {0, 1, -3},  {-1, 3, 0},  {-3, 1, 0},
    {0, 3, 1},   {0, 1, 3},   {3, 0, -1},  {1, 0, -3},  {-1, 0, -3}, {-3, 0, -1},
    {-3, 0, 1},  {-1, 0, 3},  {1, 0, 3},   {3, 0, 1},   {3, -1, 0},  {1, -3, 0},
    {0, -1, -3}, {0, -3, -1}, {-3, -1, 0}, {-1, -3, 0}, {0, -1, 3},  {0, -3, 1},
    {1, 1, -2},  {1, 2, -1},  {2, 1, -1},  {-2, 1, -1}, {-1, 2, -1}, {-1, 1, -2},
    {-1, 1, 2},  {-1, 2, 1},  {-2, 1, 1},  {2, 1, 1},   {1, 2, 1},   {1, 1, 2},
    {2, -1, -1}, {1, -2, -1}, {1, -1, -2}, {-1, -1, -2}, {-1, -2, -1}, {-2, -1, -1},
    {-2, -1, 1}, {-1, -2, 1}, {-1, -1, 2}, {1, -1, 2},  {1, -2, 1},  {2, -1, 1},
};
// clang-format on

// Corner axes of the 128 faces, in face order.
// clang-format off
constexpr int kFace[VEK_NUM_FACES][3] = {
    {39, 37, 4},  {37, 35, 4},  {1, 20, 22},  {1, 18, 20},  {41, 39, 4},  {35, 41, 4},
    {1, 22, 24},  {1, 24, 18},  {38, 59, 16}, {36, 56, 15}, {7, 21, 47},  {6, 19, 44},
    {40, 62, 17}, {34, 65, 14}, {8, 23, 50},  {9, 25, 53},  {57, 36, 15}, {54, 34, 14},
    {8, 45, 23},  {7, 42, 21},  {60, 38, 16}, {63, 40, 17}, {9, 48, 25},  {6, 51, 19},
    {11, 57, 59}, {10, 54, 56}, {45, 47, 11}, {42, 44, 10}, {12, 60, 62}, {13, 63, 65},
    {48, 50, 12}, {51, 53, 13}, {16, 58, 39}, {15, 55, 37}, {20, 7, 46},  {18, 6, 43},
    {17, 61, 41}, {14, 64, 35}, {22, 8, 49},  {24, 9, 52},  {3, 29, 38},  {5, 27, 36},
    {21, 5, 28},  {19, 0, 26},  {2, 31, 40},  {0, 33, 34},  {23, 3, 30},  {25, 2, 32},
    {11, 28, 57}, {10, 26, 54}, {45, 11, 29}, {42, 10, 27}, {12, 30, 60}, {13, 32, 63},
    {48, 12, 31}, {51, 13, 33}, {57, 15, 58}, {54, 14, 55}, {8, 46, 45},  {7, 43, 42},
    {60, 16, 61}, {63, 17, 64}, {9, 49, 48},  {6, 52, 51},  {58, 15, 37}, {55, 14, 35},
    {22, 46, 8},  {20, 43, 7},  {61, 16, 39}, {64, 17, 41}, {24, 49, 9},  {18, 52, 6},
    {29, 11, 59}, {27, 10, 56}, {47, 28, 11}, {44, 26, 10}, {31, 12, 62}, {33, 13, 65},
    {50, 30, 12}, {53, 32, 13}, {28, 5, 36},  {26, 0, 34},  {23, 29, 3},  {21, 27, 5},
    {30, 3, 38},  {32, 2, 40},  {25, 31, 2},  {19, 33, 0},  {59, 58, 16}, {56, 55, 15},
    {46, 7, 47},  {43, 6, 44},  {62, 61, 17}, {65, 64, 14}, {49, 8, 50},  {52, 9, 53},
    {58, 37, 39}, {55, 35, 37}, {22, 20, 46}, {20, 18, 43}, {61, 39, 41}, {64, 41, 35},
    {24, 22, 49}, {18, 24, 52}, {29, 59, 38}, {27, 56, 36}, {47, 21, 28}, {44, 19, 26},
    {31, 62, 40}, {33, 65, 34}, {50, 23, 30}, {53, 25, 32}, {28, 36, 57}, {26, 34, 54},
    {23, 45, 29}, {21, 42, 27}, {30, 38, 60}, {32, 40, 63}, {25, 48, 31}, {19, 51, 33},
    {59, 57, 58}, {56, 54, 55}, {46, 47, 45}, {43, 44, 42}, {62, 60, 61}, {65, 63, 64},
    {49, 50, 48}, {52, 53, 51},
};
// clang-format on

using Vec = std::array<double, 3>;

double det(const Vec& a, const Vec& b, const Vec& c) {
    // The scalar triple product a·(b×c). Its sign gives the orientation of the three directions.
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
           a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// True when d is a non-negative combination of the three directions (up to rounding).
bool cone_contains(const Vec& a0, const Vec& a1, const Vec& a2, const Vec& d) {
    // Cramer's rule solves d = x0·a0 + x1·a1 + x2·a2. Each coefficient is the determinant with one
    // column replaced by d, divided by D.
    const double D = det(a0, a1, a2);
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The coefficients grow with d, so the rounding tolerance is scaled by |d|.
    const double tol = 1e-6 * len;
    return det(d, a1, a2) / D >= -tol && det(a0, d, a2) / D >= -tol && det(a0, a1, d) / D >= -tol;
}

Vec axis(int a) {
    // The engine's axis table, widened to double.
    return {vek_axis[a][0], vek_axis[a][1], vek_axis[a][2]};
}

// A lookup-cube axis read through getcoord_libvek4 with unit radii.
Vec alt_axis(int k) {
    // With every radius 1 and a zero origin, the returned point is the unit direction of cube axis
    // k.
    float ones[VEK_NUM_AXES], out[3];
    const float zero[3] = {0, 0, 0};
    std::fill_n(ones, VEK_NUM_AXES, 1.0f);
    getcoord_libvek4(ones, k, out, zero);
    return {out[0], out[1], out[2]};
}

// A key with distinct radii on every axis and surface.
fixcoef shaped_key(float r, float g, float b) {
    fixcoef key{};
    key.backing[0] = r, key.backing[1] = g, key.backing[2] = b;
    for (int a = 0; a < VEK_NUM_AXES; ++a) {
        // Radii differ on each axis, so a swapped axis or surface changes some value. The outer
        // radii repeat with period 7.
        key.rad_in[a] = 500.0f + 13.0f * a;
        key.rad_mid[a] = 1500.0f + 29.0f * a;
        key.rad_out[a] = 3500.0f + 41.0f * (a % 7);
    }
    key.center_tol = 1.0f;
    // Fills the plane, nbk and num arrays from the radii and backing, which later tests read.
    vek_derive_planes(&key);
    return key;
}

class Geometry : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Both builders return 1 on success. A failure here stops the whole suite, since every
        // test reads these tables.
        ASSERT_EQ(gen_axtable(), 1);
        ASSERT_EQ(gen_axtable_libvek4(), 1);
    }
};

TEST_F(Geometry, GeneratedAxisTableIsTheSubdividedOctahedron) {
    for (int a = 0; a < VEK_NUM_AXES; ++a) {
        const double x = kAxis4[a][0], y = kAxis4[a][1], z = kAxis4[a][2];
        const double len = std::sqrt(x * x + y * y + z * z);
        EXPECT_FLOAT_EQ(vek_axis[a][0], x / len) << "axis " << a;
        EXPECT_FLOAT_EQ(vek_axis[a][1], y / len) << "axis " << a;
        EXPECT_FLOAT_EQ(vek_axis[a][2], z / len) << "axis " << a;
    }
    EXPECT_EQ(gVekCB->malloc_fn, &std::malloc); // installed because nothing was set
    EXPECT_EQ(gVekCB->free_fn, &std::free);
}

TEST_F(Geometry, GeneratedFaceTableHasTheFixedCornerOrder) {
    for (int f = 0; f < VEK_NUM_FACES; ++f) {
        int axes[3];
        // getgroup returns 1 and the three corner axes in their stored order. An out-of-range face
        // returns −2 and leaves axes untouched.
        ASSERT_EQ(getgroup(f, axes), 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(axes[i], kFace[f][i]) << "face " << f;
    }
    int axes[3] = {-1, -1, -1};
    EXPECT_EQ(getgroup(VEK_NUM_FACES, axes), -2);
    EXPECT_EQ(getgroup(-1, axes), -2);
    EXPECT_EQ(axes[0], -1);
}

TEST_F(Geometry, RebuildingTheTablesGivesTheSameValues) {
    float axis_before[VEK_NUM_AXES][3];
    int face_before[VEK_NUM_FACES][3];
    std::copy(&vek_axis[0][0], &vek_axis[0][0] + 3 * VEK_NUM_AXES, &axis_before[0][0]);
    // The same test also checks that a second build overwrites the tables with identical values,
    // so rebuilding mid-run is harmless.
    std::copy(&vek_face[0][0], &vek_face[0][0] + 3 * VEK_NUM_FACES, &face_before[0][0]);
    gen_axtable();
    EXPECT_TRUE(
        std::equal(&vek_axis[0][0], &vek_axis[0][0] + 3 * VEK_NUM_AXES, &axis_before[0][0]));
    EXPECT_TRUE(
        std::equal(&vek_face[0][0], &vek_face[0][0] + 3 * VEK_NUM_FACES, &face_before[0][0]));
}

TEST_F(Geometry, FacesByAxisAreListedInIncreasingOrder) {
    int faces[6];
    // The six octahedron vertices each lie on 4 faces and every other axis on 6. That gives 6·4 +
    // 60·6 = 384 = 128·3 corner slots. An axis index out of range yields 0.
    ASSERT_EQ(getsegmentbyaxis(0, faces), 4);
    EXPECT_EQ(std::vector<int>(faces, faces + 4), (std::vector<int>{43, 45, 81, 87}));
    EXPECT_EQ(getsegmentbyaxis(6, faces), 6);
    EXPECT_EQ(getsegmentbyaxis(VEK_NUM_AXES, faces), 0);
    for (int a = 0; a < VEK_NUM_AXES; ++a) {
        const int n = getsegmentbyaxis(a, faces);
        EXPECT_EQ(n, a < 6 ? 4 : 6) << "axis " << a;
        // less_equal makes is_sorted reject equal neighbours, so the list must be strictly
        // increasing, with no face repeated.
        EXPECT_TRUE(std::is_sorted(faces, faces + n, std::less_equal<int>()));
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(std::count(kFace[faces[i]], kFace[faces[i]] + 3, a)) << "axis " << a;
    }
}

TEST(DrawTriTable, EveryLeafOfTheTree) {
    struct Case {
        int b, c, d, e, f, g, added;
    };
    // The sixteen leaves give offsets 0 to 120 in steps of 8, each added to o. The int and float
    // overloads must land on the same leaf.
    const Case cases[] = {
        {4, 1, 0, 0, 0, 0, 0},   {3, 1, 1, 2, 0, 0, 32},  {3, 1, 0, 1, 1, 2, 64},
        {3, 1, 0, 1, 0, 1, 96},  {1, 1, 2, 1, 0, 0, 8},   {0, 1, 4, 1, 0, 0, 40},
        {0, 1, 3, 1, 1, 2, 72},  {0, 1, 3, 1, 0, 1, 104}, {1, 1, 1, 1, 2, 1, 16},
        {0, 1, 1, 2, 2, 1, 48},  {0, 1, 0, 1, 4, 1, 80},  {0, 1, 0, 1, 3, 1, 112},
        {0, 1, 0, 0, 0, 0, 24},  {1, 1, 0, 1, 0, 0, 56},  {1, 1, 1, 1, 0, 1, 88},
        {0, 0, 0, 0, 0, 0, 120},
    };
    for (int o : {0, 5}) {
        for (const Case& k : cases) {
            EXPECT_EQ(drawtritable(o, k.b, k.c, k.d, k.e, k.f, k.g), o + k.added);
            EXPECT_EQ(drawtritable(o, float(k.b), float(k.c), float(k.d), float(k.e), float(k.f),
                                   float(k.g)),
                      o + k.added);
        }
    }
}

// A colour straight along any axis from the backing falls in a face with that axis as a
// corner, and each surface's ratio is its radius on that axis over the distance.
TEST_F(Geometry, ColourAlongAnAxisMeetsEachSurfaceAtItsRadius) {
    const fixcoef key = shaped_key(30000, 31000, 29000);
    for (int a = 0; a < VEK_NUM_AXES; ++a) {
        const int step = 1000;
        // The backing plus step times axis a's lattice vector puts the colour exactly on axis a,
        // at distance step·|kAxis4[a]|.
        const pixeli p{uint16_t(30000 + kAxis4[a][0] * step), uint16_t(31000 + kAxis4[a][1] * step),
                       uint16_t(29000 + kAxis4[a][2] * step), 65535};
        const double dist =
            step * std::sqrt(double(kAxis4[a][0] * kAxis4[a][0] + kAxis4[a][1] * kAxis4[a][1] +
                                    kAxis4[a][2] * kAxis4[a][2]));
        const int face = getsegment(&p, &key);
        ASSERT_TRUE(std::count(kFace[face], kFace[face] + 3, a)) << "axis " << a;
        if (a == 0) {
            EXPECT_EQ(face, 81);
        }

        float t[3];
        int mid = -1;
        crosspoint(&p, t, &mid, face, &key);
        // The order is inner, outer, middle. Example, axis 0 at distance 4000: 500/4000 = 0.125,
        // 3500/4000 = 0.875, 1500/4000 = 0.375, so mid is 0.
        EXPECT_NEAR(t[0], key.rad_in[a] / dist, 1e-5) << "axis " << a;
        EXPECT_NEAR(t[1], key.rad_out[a] / dist, 1e-5) << "axis " << a;
        EXPECT_NEAR(t[2], key.rad_mid[a] / dist, 1e-5) << "axis " << a;
        // mid is 1 exactly when the middle surface lies beyond the colour, that is, when its ratio
        // exceeds 1.
        EXPECT_EQ(mid, t[2] > 1.0f ? 1 : 0);

        // Every colour form computes the same ratios, bit for bit.
        const std::vector<float> expected(t, t + 3);
        const pixelf pf{float(p.r), float(p.g), float(p.b), 65535};
        int mid2 = -1;
        crosspoint(&pf, t, &mid2, face, &key);
        EXPECT_EQ(std::vector<float>(t, t + 3), expected);
        crosspoint(int(p.r), int(p.g), int(p.b), t, &mid2, face, &key);
        EXPECT_EQ(std::vector<float>(t, t + 3), expected);
        EXPECT_EQ(mid2, mid);
        Ecrosspoint(&p, t, face, &key);
        EXPECT_EQ(std::vector<float>(t, t + 3), expected);
    }
}

TEST_F(Geometry, BackingItselfIsFace120WithZeroRatios) {
    const fixcoef key = shaped_key(20000, 40000, 10000);
    const pixeli p{20000, 40000, 10000, 65535};
    const pixelf pf{20000, 40000, 10000, 65535};
    // A colour equal to the backing lands in face 120, with all three ratios 0 and mid set.
    ASSERT_EQ(getsegment(&p, &key), 120);
    ASSERT_EQ(getsegment(&pf, &key), 120);
    float t[3];
    int mid = 0;
    crosspoint(&p, t, &mid, 120, &key);
    EXPECT_EQ(std::vector<float>(t, t + 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(mid, 1);
    crosspoint(&pf, t, &mid, 120, &key);
    EXPECT_EQ(std::vector<float>(t, t + 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(mid, 1);
}

TEST_F(Geometry, MiddleFlagFollowsTheMiddleSurface) {
    const fixcoef key = shaped_key(30000, 30000, 30000);
    struct Case {
        int dr;
        int mid;
    };
    // rad_in[0] = 500, rad_mid[0] = 1500, rad_out[0] = 3500 along +red.
    for (const Case& c : {Case{300, 1}, Case{1000, 1}, Case{2000, 0}, Case{4000, 0}}) {
        float t[3];
        int mid = -1;
        crosspoint(30000 + c.dr, 30000, 30000, t, &mid, 81, &key);
        EXPECT_EQ(mid, c.mid) << "dr " << c.dr;
        EXPECT_NEAR(t[2], 1500.0 / c.dr, 1e-4 * t[2]);
    }
}

TEST_F(Geometry, IntegerAndFloatLookupsAgree) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> v(0, 65535);
    for (int i = 0; i < 20000; ++i) {
        // The key holds only a backing. Each form of getsegment must choose the same face from the
        // same colour.
        fixcoef key{};
        for (float& c : key.backing)
            c = float(v(rng));
        const pixeli p{uint16_t(v(rng)), uint16_t(v(rng)), uint16_t(v(rng)), 65535};
        const pixelf pf{float(p.r), float(p.g), float(p.b), 65535};
        const int face = getsegment(int(p.r), int(p.g), int(p.b), &key);
        ASSERT_EQ(getsegment(float(p.r), float(p.g), float(p.b), &key), face);
        ASSERT_EQ(getsegment(&p, &key), face);
        ASSERT_EQ(getsegment(&pf, &key), face);
    }
}

// The comparison tree and the generated tables agree: the face found for a colour is the one
// whose cone (its three axes around the backing) holds the colour's direction.
TEST_F(Geometry, FoundFaceConeHoldsTheDirection) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> v(0.0f, 65535.0f);
    // Offsets in multiples of 1024 put many directions on axes and on shared face edges, where a
    // comparison tree most easily disagrees with the tables.
    std::uniform_int_distribution<int> lattice(-4, 4); // directions on cell boundaries
    for (int i = 0; i < 200000; ++i) {
        fixcoef key{};
        for (float& c : key.backing)
            c = v(rng);
        float p[3];
        if (i % 2) {
            for (float& c : p)
                c = v(rng);
        } else {
            for (int c = 0; c < 3; ++c)
                p[c] = key.backing[c] + 1024.0f * lattice(rng);
        }
        const Vec d{double(p[0]) - key.backing[0], double(p[1]) - key.backing[1],
                    double(p[2]) - key.backing[2]};
        // A zero direction lies in every cone and is covered by the face-120 test instead.
        if (d == Vec{0, 0, 0}) continue;
        const int face = getsegment(p[0], p[1], p[2], &key);
        ASSERT_GE(face, 0);
        ASSERT_LT(face, VEK_NUM_FACES);
        const int* c = vek_face[face];
        ASSERT_TRUE(cone_contains(axis(c[0]), axis(c[1]), axis(c[2]), d))
            << "face " << face << " direction " << d[0] << ", " << d[1] << ", " << d[2];
    }
}

TEST_F(Geometry, CentreTestUsesTheTolerance) {
    fixcoef key{};
    key.backing[0] = 1000, key.backing[1] = 2000, key.backing[2] = 3000;
    struct Case {
        float tol;
        int dr, db, expected;
    };
    for (const Case& c : {Case{1.0f, 0, 0, 1}, Case{1.0f, 1, 0, 0}, Case{1.0f, 0, -1, 0},
                          Case{656.35f, 656, -656, 1}, Case{656.35f, 657, 0, 0}}) {
        key.center_tol = c.tol;
        const pixeli p{uint16_t(1000 + c.dr), 2000, uint16_t(3000 + c.db), 65535};
        const pixelf pf{float(p.r), float(p.g), float(p.b), 65535};
        EXPECT_EQ(iscenter(&p, &key), c.expected) << c.tol << " " << c.dr << " " << c.db;
        EXPECT_EQ(iscenter(&pf, &key), c.expected) << c.tol << " " << c.dr << " " << c.db;
    }
}

TEST_F(Geometry, PlanesPassThroughTheRadiusPoints) {
    const fixcoef key = shaped_key(25000, 35000, 15000);
    const std::pair<const float*, const float(*)[4]> surfaces[] = {
        {key.rad_in, key.plane_in}, {key.rad_mid, key.plane_mid}, {key.rad_out, key.plane_out}};
    // Plane entries 0 to 2 are the normal and entry 3 is the offset. nbk and num are per-face
    // companions, tied together at the end of each face's checks.
    const float* nbk[] = {key.nbk_in, key.nbk_mid, key.nbk_out};
    const float* num[] = {key.num_in, key.num_mid, key.num_out};
    for (int s = 0; s < 3; ++s) {
        const auto [radii, plane] = surfaces[s];
        for (int f = 0; f < VEK_NUM_FACES; ++f) {
            float corners[9], n[3];
            gettripoint(corners, f, radii, &key);
            getnormal(n, corners);
            EXPECT_EQ(std::vector<float>(n, n + 3), std::vector<float>(plane[f], plane[f] + 3));
            // Zero up to float rounding of the terms of n.P.
            for (int i = 0; i < 3; ++i) {
                const float* P = corners + 3 * i;
                // scale sums the magnitudes of every term of n·P + d, so the tolerance follows the
                // size of the numbers being cancelled.
                double on = plane[f][3], scale = std::fabs(plane[f][3]);
                for (int c = 0; c < 3; ++c) {
                    on += double(n[c]) * P[c];
                    scale += std::fabs(double(n[c]) * P[c]);
                }
                EXPECT_NEAR(on, 0.0, 1e-6 * scale) << "surface " << s << " face " << f;
            }
            EXPECT_EQ(num[s][f], -(nbk[s][f] + plane[f][3]));
        }
    }
}

TEST_F(Geometry, ShapeFlagsChooseTheRadiiOfEachSurface) {
    enum Src { In, Mid, Out };
    struct Case {
        int flags;
        Src in, mid, out;
    };
    for (const Case& c :
         {Case{0, In, Mid, Out}, Case{VEK_TWO_SHAPE, In, Mid, Mid},
          Case{VEK_ONE_SHAPE, Mid, Mid, Mid}, Case{VEK_ONE_SHAPE | VEK_TWO_SHAPE, Mid, Mid, Mid}}) {
        fixcoef key = shaped_key(12000, 50000, 9000);
        key.flags = c.flags;
        vek_derive_planes(&key);

        fixcoef ref = shaped_key(12000, 50000, 9000);
        const float* src[] = {ref.rad_in, ref.rad_mid, ref.rad_out};
        float rin[VEK_NUM_AXES], rmid[VEK_NUM_AXES], rout[VEK_NUM_AXES];
        std::copy_n(src[c.in], VEK_NUM_AXES, rin);
        std::copy_n(src[c.mid], VEK_NUM_AXES, rmid);
        std::copy_n(src[c.out], VEK_NUM_AXES, rout);
        std::copy_n(rin, VEK_NUM_AXES, ref.rad_in);
        std::copy_n(rmid, VEK_NUM_AXES, ref.rad_mid);
        std::copy_n(rout, VEK_NUM_AXES, ref.rad_out);
        vek_derive_planes(&ref);

        // a and b bind to whole arrays, so sizeof covers every face and the comparison is bit for
        // bit.
        auto same = [](const auto& a, const auto& b) { return !std::memcmp(a, b, sizeof(a)); };
        SCOPED_TRACE(c.flags);
        EXPECT_TRUE(same(key.plane_in, ref.plane_in) && same(key.nbk_in, ref.nbk_in) &&
                    same(key.num_in, ref.num_in));
        EXPECT_TRUE(same(key.plane_mid, ref.plane_mid) && same(key.nbk_mid, ref.nbk_mid) &&
                    same(key.num_mid, ref.num_mid));
        EXPECT_TRUE(same(key.plane_out, ref.plane_out) && same(key.nbk_out, ref.nbk_out) &&
                    same(key.num_out, ref.num_out));
    }
}

TEST_F(Geometry, ZeroRadiiGiveZeroPlanesAndRatios) {
    fixcoef key{};
    key.backing[0] = 100, key.backing[1] = 60000, key.backing[2] = 30000;
    vek_derive_planes(&key);
    // 512 floats are plane_out's 128 faces times 4 entries.
    EXPECT_TRUE(std::all_of(&key.plane_out[0][0], &key.plane_out[0][0] + 512,
                            [](float x) { return x == 0.0f; }));
    const pixeli p{50000, 100, 7, 65535};
    float t[3];
    int mid = -1;
    crosspoint(&p, t, &mid, getsegment(&p, &key), &key);
    EXPECT_EQ(std::vector<float>(t, t + 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(mid, 1);
}

TEST(VectorHelpers, ProductsLengthsAndNormals) {
    const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    float dot, len, cross[3], unit[3];
    pr_naiseki(a, b, &dot);
    EXPECT_EQ(dot, 32.0f);
    pr_gaiseki(a, b, cross);
    EXPECT_EQ(std::vector<float>(cross, cross + 3), (std::vector<float>{-3, 6, -3}));
    const float v[3] = {3, 0, 4};
    pr_vecLength(v, &len);
    EXPECT_EQ(len, 5.0f);
    pr_unitVect(v, unit);
    EXPECT_EQ(std::vector<float>(unit, unit + 3), (std::vector<float>{0.6f, 0, 0.8f}));
    const float zero[3] = {0, 0, 0};
    pr_unitVect(zero, unit);
    EXPECT_EQ(std::vector<float>(unit, unit + 3), (std::vector<float>{0, 0, 0}));

    // (P2 - P0) x (P1 - P0) for P0 = origin, P1 = x, P2 = y is -z.
    const triangle t{{0, 0, 0, 1, 0, 0, 0, 1, 0}};
    float n[3];
    pr_getNormal(n, &t);
    EXPECT_EQ(std::vector<float>(n, n + 3), (std::vector<float>{0, 0, -1}));
}

// --- Lookup-cube variant ---------------------------------------------------------------------

TEST_F(Geometry, CubeTablesHoldTheSameAxesAndTriangles) {
    // Radii a + 1 tell which engine axis each cube axis reads.
    float radii[VEK_NUM_AXES];
    // With radius a + 1 on engine axis a, the length of the returned point tells which axis a cube
    // axis reads.
    for (int a = 0; a < VEK_NUM_AXES; ++a)
        radii[a] = float(a + 1);
    const float zero[3] = {0, 0, 0};
    std::vector<int> to_axis(VEK_NUM_AXES);
    for (int k = 0; k < VEK_NUM_AXES; ++k) {
        float p[3];
        getcoord_libvek4(radii, k, p, zero);
        const Vec u = alt_axis(k);
        const int a = int(std::lround(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]))) - 1;
        ASSERT_GE(a, 0);
        ASSERT_LT(a, VEK_NUM_AXES);
        EXPECT_EQ(u, axis(a)) << "cube axis " << k; // same direction, bit for bit
        to_axis[k] = a;
    }
    // The mapping must be a permutation: every engine axis is read by exactly one cube axis, and
    // cube axis 0 is engine axis 0.
    EXPECT_EQ(std::set<int>(to_axis.begin(), to_axis.end()).size(), size_t(VEK_NUM_AXES));
    EXPECT_EQ(to_axis[0], 0);

    std::set<std::set<int>> cube_faces, faces;
    for (int f = 0; f < VEK_NUM_FACES; ++f) {
        int c[3];
        ASSERT_EQ(getgroup_libvek4(f, c), 1);
        // Cube corners may be ordered differently, but each must wind with a non-negative
        // determinant.
        EXPECT_GE(det(alt_axis(c[0]), alt_axis(c[1]), alt_axis(c[2])), 0.0) << "face " << f;
        cube_faces.insert({to_axis[c[0]], to_axis[c[1]], to_axis[c[2]]});
        faces.insert({kFace[f][0], kFace[f][1], kFace[f][2]});
    }
    // Faces are compared as unordered sets of engine axes, so the cube may number and order them
    // differently yet must cover the same triangles.
    EXPECT_EQ(cube_faces, faces);
    int c[3];
    EXPECT_EQ(getgroup_libvek4(VEK_NUM_FACES, c), -2);
}

// Every face the cube returns is a real face whose cone holds the direction, including
// directions on cell boundaries, pure axes, the backing itself and out-of-range values.
TEST_F(Geometry, CubeLookupFaceHoldsTheDirection) {
    // Whole-number colours: the cube truncates differences to integers.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> v(0, 65535);
    auto check = [](const fixcoef& key, float r, float g, float b) {
        const int face = getsegment_libvek4(r, g, b, &key);
        ASSERT_GE(face, 0);
        ASSERT_LT(face, VEK_NUM_FACES);
        const Vec d{double(r) - key.backing[0], double(g) - key.backing[1],
                    double(b) - key.backing[2]};
        if (d == Vec{0, 0, 0}) return;
        int c[3];
        getgroup_libvek4(face, c);
        ASSERT_TRUE(cone_contains(alt_axis(c[0]), alt_axis(c[1]), alt_axis(c[2]), d))
            << "face " << face << " direction " << d[0] << ", " << d[1] << ", " << d[2];
    };
    fixcoef key{};
    for (int i = 0; i < 100000; ++i) {
        for (float& c : key.backing)
            c = float(v(rng));
        check(key, float(v(rng)), float(v(rng)), float(v(rng)));
    }
    key.backing[0] = key.backing[1] = key.backing[2] = 30000;
    // A 9×9×9 lattice around a backing of 30000, with steps of 1000, hits axes, edges and the
    // backing itself.
    for (int r = -4; r <= 4; ++r)
        for (int g = -4; g <= 4; ++g)
            for (int b = -4; b <= 4; ++b)
                check(key, 30000.0f + 1000 * r, 30000.0f + 1000 * g, 30000.0f + 1000 * b);

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Huge, infinite and NaN components must still give a valid face index rather than reading
    // outside the cube.
    for (float x : {-1e30f, -inf, 1e30f, inf, nan}) {
        const int face = getsegment_libvek4(x, 100.0f, x, &key);
        EXPECT_GE(face, 0);
        EXPECT_LT(face, VEK_NUM_FACES);
    }
}

TEST_F(Geometry, CubeThreeNumberCells) {
    struct Case {
        unsigned r, g, b;
        int cell[3];
    };
    // Inputs near 4e9 check that large unsigned values don't wrap inside the cell calculation.
    const Case cases[] = {
        {0, 0, 0, {0, 0, 0}},  {5, 0, 0, {3, 0, 0}},
        {0, 5, 0, {0, 3, 0}},  {0, 0, 5, {0, 0, 3}},
        {10, 1, 1, {3, 0, 0}}, {1, 1, 1, {1, 1, 1}},
        {2, 2, 0, {1, 2, 0}},  {1, 1, 2, {0, 1, 2}},
        {0, 2, 2, {0, 2, 2}},  {4000000000u, 4000000000u, 1, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        int cell[3];
        getThreeNumber(c.r, c.g, c.b, cell);
        EXPECT_EQ(std::vector<int>(cell, cell + 3), std::vector<int>(c.cell, c.cell + 3))
            << c.r << " " << c.g << " " << c.b;
    }
}

TEST_F(Geometry, CubePixelFormsAndPlanesMatchTheTree) {
    fixcoef key = shaped_key(21000, 44000, 13000);
    // VEK_LUT_SEGMENT makes the pixel-form getsegment use the cube, so its face is compared with
    // getsegment_libvek4 directly.
    key.flags = VEK_LUT_SEGMENT;
    ASSERT_EQ(vekcoef_libvek4(&key), 1);
    // l_b must hold the backing's luma with weights 0.3, 0.59 and 0.11, scaled to [0, 1] by 65535.
    EXPECT_FLOAT_EQ(l_b, (0.3f * 21000 + 0.59f * 44000 + 0.11f * 13000) / 65535.0f);
    const fixcoef tree = shaped_key(21000, 44000, 13000);

    std::mt19937 rng(3);
    std::uniform_int_distribution<int> v(0, 65535);
    for (int i = 0; i < 20000; ++i) {
        const pixeli p{uint16_t(v(rng)), uint16_t(v(rng)), uint16_t(v(rng)), 65535};
        const pixelf pf{float(p.r), float(p.g), float(p.b), 65535};
        const int face = getsegment(&p, &key);
        ASSERT_EQ(face, getsegment_libvek4(pf.r, pf.g, pf.b, &key));
        ASSERT_EQ(getsegment(&pf, &key), face);

        // Same polyhedron, so the same ratios up to rounding, whichever table numbers the faces.
        float t[3], u[3];
        int mid, tree_mid;
        crosspoint(&p, t, &mid, face, &key);
        crosspoint(&p, u, &tree_mid, getsegment(&p, &tree), &tree);
        for (int s = 0; s < 3; ++s)
            ASSERT_NEAR(t[s], u[s], 1e-4 * std::max(1.0f, u[s]));
    }
}

TEST(LookupCubeDeathTest, UnbuiltCubeReportsAndFallsBackToFaceZero) {
    // The threadsafe style re-runs the binary for the death test, so the fixture's table build
    // never happens in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: no table is built
    // The child exits with 0 only when the unbuilt cube falls back to face 0, and its stderr must
    // contain the internal-error report.
    EXPECT_EXIT(
        {
            fixcoef key{};
            std::exit(getsegment_libvek4(1, 2, 3, &key) == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "Velkey: internal error at getsegment1");
}

} // namespace
