// Face corner weights of a colour, and the single-colour step tools built on them.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/models/base.h"
#include "engine/tools.h"
#include "engine/tools/tools_impl.h"

using namespace vek_detail;

namespace {

// Length of a × b; the callers use it as a parallel test, since it falls to near zero when the two
// directions line up.
float cross_length(const float a[3], const float b[3]) {
    float n[3], len;
    pr_gaiseki(a, b, n);
    pr_vecLength(n, &len);
    return len;
}

// Reports the failing check on stderr and passes result back, so a caller can print and return in
// one statement.
int axis_error(int which, int result) {
    std::fprintf(stderr, "Error : Axis mis-definision (%d)\n", which);
    return result;
}

using ModelStep = int (VelkeyBase::*)(const pixeli*, int, fixcoef*);

// Models first, then the surface's three corner radii scaled by 1 + gain * weight.
int step_tool(pixeli colour, fixcoef* key, float* radii, float gain, ModelStep model_step) {
    // The models see the colour before the polyhedra change, and they keep their change even when
    // the weights below fail.
    vek_for_each_model(key, [&](VelkeyBase& m) { (m.*model_step)(&colour, 1, key); });
    int axes[3];
    float w[3];
    const int result = getcontrib(&colour, axes, w, key);
    if (result < 0) return result;
    for (int i = 0; i < 3; ++i)
        radii[axes[i]] *= 1.0f + gain * w[i];
    return 1;
}

constexpr float kJutGain = 0.07f;
constexpr float kDentGain = -0.0654f;

} // namespace

// The direction d from the backing is written as (1 - O) g + O Q, with Q = (1 - N) h + N f on the
// far edge: N from the plane through g and d, O along the line from g to Q.
int vek_detail::face_contrib(const pixeli& p, int face, float weights[3], const fixcoef* key) {
    const float diff[3] = {p.r - key->backing[0], p.g - key->backing[1], p.b - key->backing[2]};
    const double len = std::sqrt(double(diff[0]) * diff[0] + double(diff[1]) * diff[1] +
                                 double(diff[2]) * diff[2]);
    // A colour within one unit of the backing has no direction to weigh, so -1 with the weights
    // untouched.
    if (len < 1.0) return -1;
    float d[3];
    for (int c = 0; c < 3; ++c)
        d[c] = float(diff[c] / len);

    const float* ag = vek_axis[vek_face[face][0]];
    const float* ah = vek_axis[vek_face[face][1]];
    const float* af = vek_axis[vek_face[face][2]];
    auto set = [weights](float g, float h, float f) {
        weights[0] = g, weights[1] = h, weights[2] = f;
        return 1;
    };
    // A direction along one corner's axis puts all weight on that corner; these checks come first
    // because the plane through g and d degenerates there.
    if (cross_length(d, ah) < 1e-4f) return set(0, 1, 0);
    if (cross_length(d, af) < 1e-4f) return set(0, 0, 1);
    if (cross_length(ag, d) < 1e-4f) return set(1, 0, 0);

    float n[3], edge[3], dot_h, dot_e;
    pr_gaiseki(ag, d, n);
    for (int c = 0; c < 3; ++c)
        edge[c] = ah[c] - af[c];
    pr_naiseki(n, ah, &dot_h);
    pr_naiseki(n, edge, &dot_e);
    // An edge lying in the plane through g and d never crosses it, so N cannot be found.
    if (std::fabs(dot_e) < 1e-4f) return axis_error(1, -2);
    const float N = dot_h / dot_e;
    // Outside 0..1 the plane meets the edge line beyond h or f, and -3 is returned without a
    // message.
    if (N < 0.0f || N > 1.0f) return -3;

    float q[3], q_len, to_q[3], dot_g, dot_gq;
    pr_gaiseki(d, n, q);
    pr_vecLength(q, &q_len);
    if (q_len < 1e-5f) return axis_error(2, -4);
    for (int c = 0; c < 3; ++c)
        to_q[c] = ag[c] - (ah[c] - N * edge[c]);
    pr_naiseki(q, ag, &dot_g);
    pr_naiseki(q, to_q, &dot_gq);
    if (std::fabs(dot_gq) < 1e-5f) return axis_error(3, -5);
    // Clamping O keeps every weight in 0..1, and they always sum to 1: (1 - O) + (1 - N) O + N O.
    const float O = std::clamp(dot_g / dot_gq, 0.0f, 1.0f);
    return set(1.0f - O, (1.0f - N) * O, N * O);
}

int getcontrib(const pixeli* colour, int axes[3], float weights[3], const fixcoef* key) {
    // A null colour gives -1 before any face lookup.
    if (!colour) return -1;
    const int face = tool_face(*colour, key);
    getgroup(face, axes);
    return face_contrib(*colour, face, weights, key);
}

int ljut_in(pixeli c, fixcoef* key) {
    return step_tool(c, key, key->rad_in, kJutGain, &VelkeyBase::detailMinus);
}
int ljut_mid(pixeli c, fixcoef* key) {
    return step_tool(c, key, key->rad_mid, kJutGain, &VelkeyBase::matteMinus);
}
int ljut_out(pixeli c, fixcoef* key) {
    return step_tool(c, key, key->rad_out, kJutGain, &VelkeyBase::spillMinus);
}
int ldnt_in(pixeli c, fixcoef* key) {
    return step_tool(c, key, key->rad_in, kDentGain, &VelkeyBase::detailPlus);
}
int ldnt_mid(pixeli c, fixcoef* key) {
    return step_tool(c, key, key->rad_mid, kDentGain, &VelkeyBase::mattePlus);
}
int ldnt_out(pixeli c, fixcoef* key) {
    return step_tool(c, key, key->rad_out, kDentGain, &VelkeyBase::spillPlus);
}
