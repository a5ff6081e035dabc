/*
 * Builds two shared tables once, then answers geometric queries against them. gen_axtable
 * subdivides an octahedron twice by edge midpoints, normalises the 66 vertices into vek_axis, and
 * stores the three corner axes of each of the 128 faces in vek_face at the index given by that
 * face's number. getcoord, vek_derive_planes, gettripoint, getgroup and getsegmentbyaxis read
 * these tables, so gen_axtable must run before any of them. The crosspoint forms turn a colour
 * into its three surface ratios for one face, using planes that vek_derive_planes stored in the
 * key; the pr_ helpers are plain vector arithmetic.
 */
#include "engine/geometry.h"
#include "engine/geometry_impl.h"

#include "engine/memory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

// Row v is mesh vertex v after normalise, so axes 0 to 5 are the octahedron's +R, +G, +B, -R, -G,
// -B points.
float vek_axis[VEK_NUM_AXES][3];
// Indexed by face number rather than by the order in which subdivide creates faces, so a colour's
// octant and sub-triangles lead straight to its entry.
int vek_face[VEK_NUM_FACES][3];

namespace {

// The octahedron subdivided twice by edge midpoints: 6 + 12 + 48 vertices, 8 * 4 * 4 faces.
constexpr int kMaxEdges = 2 * 48 + 3 * 32; // edges after the second pass
// Faces are written straight into this array and their numbers index vek_face, so the final pass
// must produce exactly VEK_NUM_FACES faces.
constexpr int kMaxFaces = VEK_NUM_FACES;

// Directed edge between two vertex indices; subdivide and gen_axtable both depend on which end
// comes first.
struct Edge {
    int first, second;
};

struct Face {
    int edge[3];
    int number; // octant in bits 0-2, sub-triangle of each pass in the bits above
};

// Fixed-capacity mesh sized for the final pass; the counters say how many entries of each array
// are live.
struct Mesh {
    std::array<std::array<float, 3>, VEK_NUM_AXES> vertex{};
    std::array<Edge, kMaxEdges> edge{};
    std::array<Face, kMaxFaces> face{};
    int vertices = 0, edges = 0, faces = 0;
};

void init_octahedron(Mesh& m) {
    static constexpr float kVertex[6][3] = {{1, 0, 0},  {0, 1, 0},  {0, 0, 1},
                                            {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    static constexpr Edge kEdge[12] = {{1, 0}, {1, 5}, {1, 3}, {1, 2}, {0, 5}, {5, 3},
                                       {3, 2}, {2, 0}, {0, 4}, {5, 4}, {3, 4}, {2, 4}};
    // Face 0 joins vertices 1, 0 and 5 (+G, +R, -B); its number 3 sets the R and G octant bits and
    // leaves B clear, which is how each number records the signs of its octant.
    static constexpr Face kFace[8] = {{{0, 4, 1}, 3},   {{1, 5, 2}, 2}, {{2, 6, 3}, 6},
                                      {{3, 7, 0}, 7},   {{9, 4, 8}, 1}, {{10, 5, 9}, 0},
                                      {{11, 6, 10}, 4}, {{8, 7, 11}, 5}};
    for (int v = 0; v < 6; ++v)
        for (int c = 0; c < 3; ++c)
            m.vertex[v][c] = kVertex[v][c];
    std::copy(std::begin(kEdge), std::end(kEdge), m.edge.begin());
    std::copy(std::begin(kFace), std::end(kFace), m.face.begin());
    m.vertices = 6, m.edges = 12, m.faces = 8;
}

// One midpoint subdivision: every edge splits in two (edge e into 2e and 2e + 1), every face
// into a centre and three corner triangles numbered number + k * 2^shift.
void subdivide(Mesh& m, int shift) {
    std::array<int, kMaxEdges> mid{};
    // Edge e is rewritten as slots 2e and 2e + 1, which overwrites edges not yet read (e = 1
    // writes slots 2 and 3), so the loop reads from this copy.
    const Mesh old = m;
    for (int e = 0; e < old.edges; ++e) {
        const auto& a = old.vertex[old.edge[e].first];
        const auto& b = old.vertex[old.edge[e].second];
        auto& v = m.vertex[m.vertices];
        for (int c = 0; c < 3; ++c)
            v[c] = (a[c] - b[c]) * 0.5f + b[c];
        mid[e] = m.vertices++;
        m.edge[2 * e] = {old.edge[e].first, mid[e]};
        m.edge[2 * e + 1] = {mid[e], old.edge[e].second};
    }
    m.edges = 2 * old.edges;
    m.faces = 0;
    const int step = 1 << shift;
    auto child1 = [](int e) { return 2 * e; };
    auto child2 = [](int e) { return 2 * e + 1; };
    for (int f = 0; f < old.faces; ++f) {
        const auto [e0, e1, e2] = old.face[f].edge;
        const int n = old.face[f].number;
        // The three inner edges are appended after all 2 * old.edges halves, so their indices are
        // inner, inner + 1 and inner + 2.
        const int inner = m.edges;
        m.face[m.faces++] = {{inner, inner + 1, inner + 2}, n + 3 * step};
        // Edges keep a fixed direction, so this test tells which half of each edge touches which
        // corner of the face; the two branches pick the halves (2e or 2e + 1) and the inner-edge
        // directions to match.
        if (old.edge[e2].first == old.edge[e0].first) {
            m.edge[m.edges++] = {mid[e2], mid[e1]};
            m.edge[m.edges++] = {mid[e0], mid[e2]};
            m.edge[m.edges++] = {mid[e0], mid[e1]};
            m.face[m.faces++] = {{child1(e0), inner + 1, child1(e2)}, n};
            m.face[m.faces++] = {{child2(e0), child1(e1), inner + 2}, n + step};
            m.face[m.faces++] = {{inner, child2(e1), child2(e2)}, n + 2 * step};
        } else {
            m.edge[m.edges++] = {mid[e1], mid[e2]};
            m.edge[m.edges++] = {mid[e2], mid[e0]};
            m.edge[m.edges++] = {mid[e1], mid[e0]};
            m.face[m.faces++] = {{child2(e0), inner + 1, child2(e2)}, n};
            m.face[m.faces++] = {{child1(e0), child2(e1), inner + 2}, n + step};
            m.face[m.faces++] = {{inner, child1(e1), child1(e2)}, n + 2 * step};
        }
    }
}

// Unit vector; the length is taken in double precision from the float components.
void normalise(const float v[3], float out[3]) {
    const double x = v[0], y = v[1], z = v[2];
    const float len = float(std::sqrt(x * x + y * y + z * z));
    for (int c = 0; c < 3; ++c)
        out[c] = v[c] / len;
}

} // namespace

int gen_axtable() {
    // Installs the C library allocator only when none has been set, leaving an allocator chosen by
    // the caller in place.
    if (!gVekCB->malloc_fn) {
        const VekCallbacks libc{std::malloc, std::free};
        velkey_memory_funcs_callback(&libc);
    }

    Mesh m;
    init_octahedron(m);
    // Shifts 3 and 5 put the first pass's sub-triangle index (0 to 3) in bits 3-4 and the second
    // pass's in bits 5-6, so each number from 0 to 127 names one face.
    subdivide(m, 3);
    subdivide(m, 5);

    // Every vertex lies on an octahedron face, where |r| + |g| + |b| = 1, so no length here is 0.
    for (int v = 0; v < VEK_NUM_AXES; ++v)
        normalise(m.vertex[v].data(), vek_axis[v]);
    for (int f = 0; f < m.faces; ++f) {
        const Face& face = m.face[f];
        // Corners come from the directed edges: the starts of the first two edges and the end of
        // the third.
        int* corner = vek_face[face.number];
        corner[0] = m.edge[face.edge[0]].first;
        corner[1] = m.edge[face.edge[1]].first;
        corner[2] = m.edge[face.edge[2]].second;
    }
    return 1;
}

void vek_derive_planes(fixcoef* key) {
    vek_detail::derive_planes(key, [key](const float* radii, int f, int i, float out[3]) {
        // Each corner lies around the key's backing colour, along its unit axis at that axis's
        // radius.
        getcoord(radii, vek_face[f][i], out, key->backing);
    });
}

void crosspoint(float r, float g, float b, float t[3], int* mid, int face, const fixcoef* key) {
    t[0] = vek_ratio_in(key, face, r, g, b);
    t[1] = vek_ratio_out(key, face, r, g, b);
    // The mid denominator is computed here rather than through vek_ratio_mid, so that its zero
    // case can also set *mid.
    const float q = vek_ratio_denominator(key->plane_mid[face], key->nbk_mid[face], r, g, b);
    t[2] = q == 0.0f ? 0.0f : key->num_mid[face] / q;
    *mid = (q == 0.0f || t[2] > 1.0f) ? 1 : 0;
}

void crosspoint(int r, int g, int b, float t[3], int* mid, int face, const fixcoef* key) {
    crosspoint(float(r), float(g), float(b), t, mid, face, key);
}

void crosspoint(const pixeli* p, float t[3], int* mid, int face, const fixcoef* key) {
    crosspoint(float(p->r), float(p->g), float(p->b), t, mid, face, key);
}

void crosspoint(const pixelf* p, float t[3], int* mid, int face, const fixcoef* key) {
    crosspoint(p->r, p->g, p->b, t, mid, face, key);
}

void Ecrosspoint(const pixeli* p, float t[3], int face, const fixcoef* key) {
    const float r = p->r, g = p->g, b = p->b;
    t[0] = vek_ratio_in(key, face, r, g, b);
    t[1] = vek_ratio_out(key, face, r, g, b);
    t[2] = vek_ratio_mid(key, face, r, g, b);
}

namespace {
template <class T> int is_center(const T* p, const fixcoef* key) {
    const float c[3] = {float(p->r), float(p->g), float(p->b)};
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(c[i] - key->backing[i]) < key->center_tol)) return 0;
    return 1;
}
} // namespace

int iscenter(const pixeli* p, const fixcoef* key) {
    return is_center(p, key);
}
int iscenter(const pixelf* p, const fixcoef* key) {
    return is_center(p, key);
}

int getgroup(int face, int axes[3]) {
    // An out-of-range face returns -2 and leaves axes as they were.
    if (face < 0 || face >= VEK_NUM_FACES) return -2;
    for (int i = 0; i < 3; ++i)
        axes[i] = vek_face[face][i];
    return 1;
}

int getsegmentbyaxis(int axis, int faces[6]) {
    int count = 0;
    // The scan stops after six faces, the size of the output array, and finds them in increasing
    // order.
    for (int f = 0; f < VEK_NUM_FACES && count < 6; ++f) {
        const int* c = vek_face[f];
        if (c[0] == axis || c[1] == axis || c[2] == axis) faces[count++] = f;
    }
    return count;
}

void getcoord(const float radii[VEK_NUM_AXES], int k, float out[3], const float centre[3]) {
    for (int c = 0; c < 3; ++c)
        out[c] = centre[c] + vek_axis[k][c] * radii[k];
}

void gettripoint(float out[9], int face, const float radii[VEK_NUM_AXES], const fixcoef* key) {
    for (int i = 0; i < 3; ++i)
        getcoord(radii, vek_face[face][i], out + 3 * i, key->backing);
}

void getnormal(float out[3], const float corners[9]) {
    float a[3], b[3];
    for (int c = 0; c < 3; ++c) {
        a[c] = corners[6 + c] - corners[c];
        b[c] = corners[3 + c] - corners[c];
    }
    pr_gaiseki(a, b, out);
}

void pr_naiseki(const float a[3], const float b[3], float* out) {
    *out = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void pr_gaiseki(const float a[3], const float b[3], float out[3]) {
    // All three components are computed before any is stored, so out may be the same array as a or
    // b.
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x, out[1] = y, out[2] = z;
}

void pr_vecLength(const float a[3], float* out) {
    float sq;
    pr_naiseki(a, a, &sq);
    *out = std::sqrt(sq);
}

// The zero vector has no direction and stays zero.
void pr_unitVect(const float a[3], float out[3]) {
    float len;
    pr_vecLength(a, &len);
    for (int c = 0; c < 3; ++c)
        out[c] = len == 0.0f ? 0.0f : a[c] / len;
}

void pr_getNormal(float out[3], const triangle* t) {
    getnormal(out, t->p);
}
