// Face lookup through a cube of cells instead of the comparison tree. The cube is indexed by
// the direction from the backing projected onto the flat triangle of its octant (barycentric
// coordinates dR/S, dG/S, dB/S with S = dR + dG + dB), cut into n cells per edge. The variant
// keeps its own axis and face tables, numbered face = octant * 16 + k with octant bits set
// where the colour is at or below the backing.

#include "engine/geometry.h"
#include "engine/geometry_impl.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

float l_b;

namespace {

constexpr int kN = 1 + (1 << 0) + (1 << 1); // cells per cube edge, sub-triangles per side
constexpr int kCells = kN * kN * kN;

float alt_axis[VEK_NUM_AXES][3];
int alt_face[VEK_NUM_FACES][3];
int alt_to_axis[VEK_NUM_AXES]; // index of the same direction in vek_axis
int num_alt_axes, num_alt_faces;

// Local face (0..15) of each cell; -1 until gen_axtable_libvek4 has run.
constexpr std::array<int, kCells> kUnbuilt = [] {
    std::array<int, kCells> c{};
    c.fill(-1);
    return c;
}();
std::array<int, kCells> cube = kUnbuilt;

int cell_index(const int cell[3]) {
    return (cell[0] * kN + cell[1]) * kN + cell[2];
}

// Registers a corner: reuses an axis with exactly this (normalised) direction or appends one.
int register_axis(const float p[3]) {
    const double x = p[0], y = p[1], z = p[2];
    const float len = float(std::sqrt(x * x + y * y + z * z));
    const float u[3] = {p[0] / len, p[1] / len, p[2] / len};
    for (int a = 0; a < num_alt_axes; ++a)
        if (alt_axis[a][0] == u[0] && alt_axis[a][1] == u[1] && alt_axis[a][2] == u[2]) return a;
    for (int c = 0; c < 3; ++c)
        alt_axis[num_alt_axes][c] = u[c];
    return num_alt_axes++;
}

void add_triangle(const float p0[3], const float p1[3], const float p2[3]) {
    const float mean[3] = {(p0[0] + p1[0] + p2[0]) / 3, (p0[1] + p1[1] + p2[1]) / 3,
                           (p0[2] + p1[2] + p2[2]) / 3};
    if (mean[0] > 0 && mean[1] > 0 && mean[2] > 0) {
        int cell[3];
        getThreeNumber(unsigned(mean[0] * 65535), unsigned(mean[1] * 65535),
                       unsigned(mean[2] * 65535), cell);
        cube[cell_index(cell)] = num_alt_faces;
    }
    const int a0 = register_axis(p0), a1 = register_axis(p1), a2 = register_axis(p2);
    float cross[3], triple;
    pr_gaiseki(alt_axis[a1], alt_axis[a2], cross);
    pr_naiseki(alt_axis[a0], cross, &triple);
    int* face = alt_face[num_alt_faces++];
    face[0] = a0;
    face[1] = triple < 0 ? a2 : a1;
    face[2] = triple < 0 ? a1 : a2;
}

// Cuts the flat triangle (a, b, c) into n * n triangles, row by row from a. The point j of the
// line at `row` steps from a has the exact weights (n - row, row - j, j) / n on a, b, c.
void make_polygons(const float a[3], const float b[3], const float c[3]) {
    auto point = [&](int row, int j, float out[3]) {
        for (int i = 0; i < 3; ++i)
            out[i] = (a[i] * float(kN - row) + b[i] * float(row - j) + c[i] * float(j)) / kN;
    };
    for (int row = 0; row < kN; ++row) {
        for (int j = 0; j <= row; ++j) {
            float up0[3], up1[3], lo0[3], lo1[3];
            point(row, j, up0);
            point(row + 1, j, lo0);
            point(row + 1, j + 1, lo1);
            add_triangle(up0, lo0, lo1);
            if (j < row) {
                point(row, j + 1, up1);
                add_triangle(up0, up1, lo1);
            }
        }
    }
}

// Cells that no triangle centre reaches get the face of the nearest cell in the band of
// triangle cells (component sums 2 and 3): lowering the largest component while the sum is
// above 3, raising the smallest while it is below 2. Lattice points on the edge opposite the
// red corner, e.g. (0, 2, 2) / 4, quantise to such cells, and the cell chosen this way holds
// them; every other filled cell is never looked up. So every lookup returns a real face.
void fill_unreached_cells() {
    for (int i = 0; i < kCells; ++i) {
        if (cube[i] >= 0) continue;
        int c[3] = {i / (kN * kN), i / kN % kN, i % kN};
        for (;;) {
            const int sum = c[0] + c[1] + c[2];
            if (sum > 3) {
                int m = 0;
                for (int k = 1; k < 3; ++k)
                    if (c[k] > c[m]) m = k;
                --c[m];
            } else if (sum < 2) {
                int m = 0;
                for (int k = 1; k < 3; ++k)
                    if (c[k] < c[m]) m = k;
                ++c[m];
            } else {
                break;
            }
        }
        cube[i] = cube[cell_index(c)];
    }
}

// Difference from the backing clamped to 0..65535, then truncated; NaN counts as 0.
unsigned channel_difference(float backing, float pixel, int bit, int* octant) {
    float d;
    if (backing >= pixel) {
        *octant |= bit;
        d = backing - pixel;
    } else {
        d = pixel - backing;
    }
    return d > 0 ? unsigned(d < 65535.0f ? d : 65535.0f) : 0u;
}

} // namespace

// Cell of the barycentric direction (sr, sg, sb) / S: index floor(n * s / S) per channel,
// through u = s * 65536 / S. u is kept whole (a lone non-zero channel gives 65536 and lands in
// the last cell rather than wrapping to the first). When the direction is a lattice point (all
// u multiples of 2^14) red is moved half a cell so that a cell holding the point is chosen.
void getThreeNumber(unsigned sr, unsigned sg, unsigned sb, int cell[3]) {
    const uint64_t s = uint64_t(sr) + sg + sb;
    if (s == 0) {
        cell[0] = cell[1] = cell[2] = 0;
        return;
    }
    uint64_t u[3] = {uint64_t(sr) * 65536 / s, uint64_t(sg) * 65536 / s, uint64_t(sb) * 65536 / s};
    if (((u[0] | u[1] | u[2]) & 0x3FFF) == 0) u[0] = u[0] == 0 ? 8192 : u[0] - 8192;
    for (int c = 0; c < 3; ++c) {
        cell[c] = int(u[c] >> 14);
        if (cell[c] == kN) cell[c] = kN - 1;
    }
}

// Builds the main tables too: the alternative axes are matched to them.
int gen_axtable_libvek4() {
    gen_axtable();
    num_alt_axes = num_alt_faces = 0;
    cube = kUnbuilt;

    // Octants in face-number order: bit 0 red negative, bit 1 green, bit 2 blue.
    for (int octant = 0; octant < 8; ++octant) {
        const float r = octant & 1 ? -1.0f : 1.0f;
        const float g = octant & 2 ? -1.0f : 1.0f;
        const float b = octant & 4 ? -1.0f : 1.0f;
        const float a[3] = {r, 0, 0}, bv[3] = {0, g, 0}, c[3] = {0, 0, b};
        make_polygons(a, bv, c);
    }
    fill_unreached_cells();

    for (int k = 0; k < num_alt_axes; ++k) {
        int best = 0;
        float best_dot = -2.0f;
        for (int a = 0; a < VEK_NUM_AXES; ++a) {
            float dot;
            pr_naiseki(alt_axis[k], vek_axis[a], &dot);
            if (dot > best_dot) best = a, best_dot = dot;
        }
        alt_to_axis[k] = best;
    }
    return 1;
}

int getsegment_libvek4(float r, float g, float b, const fixcoef* key) {
    int octant = 0;
    const unsigned dr = channel_difference(key->backing[0], r, 1, &octant);
    const unsigned dg = channel_difference(key->backing[1], g, 2, &octant);
    const unsigned db = channel_difference(key->backing[2], b, 4, &octant);
    int cell[3];
    getThreeNumber(dr, dg, db, cell);
    const int local = cube[cell_index(cell)];
    if (local < 0) { // the cube has not been built
        std::fputs("Velkey: internal error at getsegment1\n", stderr);
        return 0;
    }
    return octant * 16 + local;
}

// The radii are indexed like every radius array of the engine (vek_axis order); alternative
// axis k reads the radius of the same direction.
void getcoord_libvek4(const float radii[VEK_NUM_AXES], int k, float out[3], const float centre[3]) {
    const float radius = radii[alt_to_axis[k]];
    for (int c = 0; c < 3; ++c)
        out[c] = centre[c] + alt_axis[k][c] * radius;
}

int getgroup_libvek4(int face, int axes[3]) {
    if (face < 0 || face >= VEK_NUM_FACES) return -2;
    for (int i = 0; i < 3; ++i)
        axes[i] = alt_face[face][i];
    return 1;
}

int vekcoef_libvek4(fixcoef* key) {
    vek_detail::derive_planes(key, [key](const float* radii, int f, int i, float out[3]) {
        getcoord_libvek4(radii, alt_face[f][i], out, key->backing);
    });
    l_b = (0.3f * key->backing[0] + 0.59f * key->backing[1] + 0.11f * key->backing[2]) / 65535.0f;
    return 1;
}

// The single-pixel lookups: through the cube when the record asks for it, else the tree.
int getsegment(const pixeli* p, const fixcoef* key) {
    if (key->flags & VEK_LUT_SEGMENT) return getsegment_libvek4(p->r, p->g, p->b, key);
    return getsegment(int(p->r), int(p->g), int(p->b), key);
}

int getsegment(const pixelf* p, const fixcoef* key) {
    if (key->flags & VEK_LUT_SEGMENT) return getsegment_libvek4(p->r, p->g, p->b, key);
    return getsegment(p->r, p->g, p->b, key);
}
