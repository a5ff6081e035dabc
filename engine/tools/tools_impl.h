#pragma once
// Steps shared by the shape editing tools (private to the engine).

#include "engine/geometry.h"
#include "engine/memory.h"
#include "engine/types.h"

namespace vek_detail {

// Releases a buffer obtained from gVekCB.
struct VekFree {
    void operator()(void* p) const { vek_free(p); }
};

// Face of a sample for the tools: the comparison tree on integer differences from the truncated
// backing, whatever VEK_LUT_SEGMENT says (the cube numbers faces differently).
inline int tool_face(const pixeli& p, const fixcoef* key) {
    return getsegment(int(p.r), int(p.g), int(p.b), key);
}

// getcontrib for a sample whose face is known.
int face_contrib(const pixeli& p, int face, float weights[3], const fixcoef* key);

// Moves one surface (radii, an array of the record) over the samples: grow puts each sample
// inside it, shrink outside. Polyhedra only; the models are not told.
void reshape_surface(const pixeli* samples, int count, float* radii, bool grow, fixcoef* key);

} // namespace vek_detail
