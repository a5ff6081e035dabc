#pragma once
// Plane derivation shared by the face tables of the tree and of the lookup cube (private).

#include "engine/geometry.h"

namespace vek_detail {

// Fills plane_*, nbk_* and num_* of the three surfaces, their radii chosen by the shape flags
// (VEK_ONE_SHAPE first: all from rad_mid; VEK_TWO_SHAPE: outer from rad_mid).
// corner(radii, face, i, out) writes corner i of a face around the backing.
template <class Corner> void derive_planes(fixcoef* key, Corner corner) {
    const float* in = key->rad_in;
    const float* mid = key->rad_mid;
    const float* out = key->rad_out;
    if (key->flags & VEK_ONE_SHAPE)
        in = out = mid;
    else if (key->flags & VEK_TWO_SHAPE)
        out = mid;
    auto surface = [&](const float* radii, float plane[][4], float* nbk, float* num) {
        for (int f = 0; f < VEK_NUM_FACES; ++f) {
            float corners[9], n[3], np0;
            for (int i = 0; i < 3; ++i)
                corner(radii, f, i, corners + 3 * i);
            getnormal(n, corners);
            pr_naiseki(n, corners, &np0);
            pr_naiseki(n, key->backing, &nbk[f]);
            plane[f][0] = n[0], plane[f][1] = n[1], plane[f][2] = n[2];
            plane[f][3] = -np0;
            num[f] = -(nbk[f] + plane[f][3]);
        }
    };
    surface(in, key->plane_in, key->nbk_in, key->num_in);
    surface(mid, key->plane_mid, key->nbk_mid, key->num_mid);
    surface(out, key->plane_out, key->nbk_out, key->num_out);
}

} // namespace vek_detail
