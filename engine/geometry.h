#pragma once
// Geometry of the key polyhedra: 66 axes around the backing colour, 128 triangular faces,
// the face whose cone holds a colour, and where a colour lies relative to the three surfaces.
//
// Ratios: t = where the ray from the backing through a colour meets a face plane, as a multiple
// of the distance from the backing to the colour; t > 1 means the colour is inside that surface.
// A zero denominator gives t = 0, never a division fault.

#include "engine/types.h"

// Built by gen_axtable; read-only afterwards. Axis directions are unit vectors in R, G, B order.
extern float vek_axis[VEK_NUM_AXES][3];
extern int vek_face[VEK_NUM_FACES][3]; // corner axes of each face

// Builds both tables (and installs malloc/free when no memory functions are set). Returns 1.
int gen_axtable();

// Derives plane_*, nbk_* and num_* of the three surfaces from the radii chosen by the
// VEK_ONE_SHAPE / VEK_TWO_SHAPE flags.
void vek_derive_planes(fixcoef* key);

// --- Face lookup: a tree of at most six comparisons after the octant test ---------------------

inline int drawtritable(int o, int b, int c, int d, int e, int f, int g) {
    if (b > c) return o + (b > 3 * c ? 0 : 3 * d > e ? 32 : 3 * f > g ? 64 : 96);
    if (d > e) return o + (3 * b > c ? 8 : d > 3 * e ? 40 : 3 * f > g ? 72 : 104);
    if (f > g) return o + (3 * b > c ? 16 : 3 * d > e ? 48 : f > 3 * g ? 80 : 112);
    return o + (c > 3 * b ? 24 : e > 3 * d ? 56 : g > 3 * f ? 88 : 120);
}

inline int drawtritable(int o, float b, float c, float d, float e, float f, float g) {
    if (b > c) return o + (b > 3 * c ? 0 : 3 * d > e ? 32 : 3 * f > g ? 64 : 96);
    if (d > e) return o + (3 * b > c ? 8 : d > 3 * e ? 40 : 3 * f > g ? 72 : 104);
    if (f > g) return o + (3 * b > c ? 16 : 3 * d > e ? 48 : f > 3 * g ? 80 : 112);
    return o + (c > 3 * b ? 24 : e > 3 * d ? 56 : g > 3 * f ? 88 : 120);
}

namespace vek_detail {
template <class T> inline int face_of(T dr, T dg, T db) {
    const int o = (dr > 0 ? 1 : 0) + (dg > 0 ? 2 : 0) + (db > 0 ? 4 : 0);
    const T ar = dr < 0 ? -dr : dr, ag = dg < 0 ? -dg : dg, ab = db < 0 ? -db : db;
    switch (o) {
    case 1:
    case 2:
    case 4:
    case 7:
        return drawtritable(o, ag, ar + ab, ab, ar + ag, ar, ag + ab);
    default:
        return drawtritable(o, ag, ar + ab, ar, ag + ab, ab, ar + ag);
    }
}
} // namespace vek_detail

// Differences against the truncated backing (integer) or the float backing; always the tree.
inline int getsegment(int r, int g, int b, const fixcoef* key) {
    return vek_detail::face_of<int>(r - int(key->backing[0]), g - int(key->backing[1]),
                                    b - int(key->backing[2]));
}
inline int getsegment(float r, float g, float b, const fixcoef* key) {
    return vek_detail::face_of<float>(r - key->backing[0], g - key->backing[1],
                                      b - key->backing[2]);
}
// The pixel forms go through the lookup cube when VEK_LUT_SEGMENT is set.
int getsegment(const pixeli* p, const fixcoef* key);
int getsegment(const pixelf* p, const fixcoef* key);

// --- Surface ratios -----------------------------------------------------------------------------

// Denominator of a face ratio: n.p (summed as nx*R + ny*G, then + nz*B) minus n.backing.
inline float vek_ratio_denominator(const float plane[4], float nbk, float r, float g, float b) {
    float q = plane[0] * r + plane[1] * g;
    q = q + plane[2] * b;
    return q - nbk;
}
inline float vek_ratio(const float plane[4], float nbk, float num, float r, float g, float b) {
    const float q = vek_ratio_denominator(plane, nbk, r, g, b);
    return q == 0.0f ? 0.0f : num / q;
}
inline float vek_ratio_in(const fixcoef* k, int f, float r, float g, float b) {
    return vek_ratio(k->plane_in[f], k->nbk_in[f], k->num_in[f], r, g, b);
}
inline float vek_ratio_mid(const fixcoef* k, int f, float r, float g, float b) {
    return vek_ratio(k->plane_mid[f], k->nbk_mid[f], k->num_mid[f], r, g, b);
}
inline float vek_ratio_out(const fixcoef* k, int f, float r, float g, float b) {
    return vek_ratio(k->plane_out[f], k->nbk_out[f], k->num_out[f], r, g, b);
}

// t[0] = t_in, t[1] = t_out, t[2] = t_mid; *mid = 1 when t_mid > 1 or its denominator is 0.
void crosspoint(float r, float g, float b, float t[3], int* mid, int face, const fixcoef* key);
void crosspoint(int r, int g, int b, float t[3], int* mid, int face, const fixcoef* key);
void crosspoint(const pixeli* p, float t[3], int* mid, int face, const fixcoef* key);
void crosspoint(const pixelf* p, float t[3], int* mid, int face, const fixcoef* key);
void Ecrosspoint(const pixeli* p, float t[3], int face, const fixcoef* key);

// 1 when every channel differs from the backing by less than center_tol.
int iscenter(const pixeli* p, const fixcoef* key);
int iscenter(const pixelf* p, const fixcoef* key);

// --- Table queries and vector helpers -----------------------------------------------------------

int getgroup(int face, int axes[3]);
int getsegmentbyaxis(int axis, int faces[6]); // faces with this corner, in increasing order
void getcoord(const float radii[VEK_NUM_AXES], int k, float out[3], const float centre[3]);
void gettripoint(float out[9], int face, const float radii[VEK_NUM_AXES], const fixcoef* key);
void getnormal(float out[3], const float corners[9]); // (P2 - P0) x (P1 - P0)

struct triangle {
    float p[9]; // P0, P1, P2
};
void pr_naiseki(const float a[3], const float b[3], float* out);   // dot product
void pr_gaiseki(const float a[3], const float b[3], float out[3]); // cross product
void pr_vecLength(const float a[3], float* out);
void pr_unitVect(const float a[3], float out[3]);
void pr_getNormal(float out[3], const triangle* t);

// --- Lookup-cube variant (used for single-pixel lookups when VEK_LUT_SEGMENT is set) ------------

int gen_axtable_libvek4();
int vekcoef_libvek4(fixcoef* key); // planes from the cube's own tables; also sets l_b
int getsegment_libvek4(float r, float g, float b, const fixcoef* key);
void getcoord_libvek4(const float radii[VEK_NUM_AXES], int k, float out[3], const float centre[3]);
int getgroup_libvek4(int face, int axes[3]);
void getThreeNumber(unsigned sr, unsigned sg, unsigned sb, int cell[3]);
extern float l_b; // luma of the backing, set by vekcoef_libvek4
