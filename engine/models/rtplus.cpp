// The RTPlus fine-tuning model: seven radius triples on a hexagon, interpolated per sector.

#include "engine/models/rtplus.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/keying_impl.h"
#include "engine/models/hexagon.h"

using vek_detail::kNorm16;

// Shared model for the RTPlus row routines; vek_shared_rtplus creates it on first request under
// this file's g_create.
VelkeyRTPlus* g_vekRtPlus = nullptr;

namespace {

std::mutex g_create; // rows may reach the shared instance first from several workers

// Seven triples indexed like the hexagon's vertices: triple 0 is the centre and triples 1..6 the
// corners. A radius is rtplus_radii[t][kind].
constexpr int kTriples = 7;
constexpr int kBase = 0, kKey = 1, kCol = 2; // radius kinds within a triple
constexpr double kStep = 0.04;               // step tools, in normalised units

// Sector frames, rows x gain, x offset, y gain, y offset; columns the six pixel sectors. Each
// maps its sector onto the triangle (0, 0), (2, 0), (1, 2) in normalised units.
constexpr float kFrame[4][6] = {
    {1, 1, -1, 1, 1, -1}, {0, 1, 0, 0, 1, 0}, {1, -1, 1, -1, 1, -1}, {0, 2, 0, 0, 2, 0}};
// Triples at each sector's origin, corner 1 (2, 0) and corner 2 (1, 2).
constexpr int kSectorTriples[6][3] = {{0, 1, 2}, {3, 2, 0}, {0, 4, 3},
                                      {0, 1, 6}, {5, 6, 0}, {0, 4, 5}};
// Pixel sectors 0, 1, 2 are hexagon facets 0, 1, 2; sectors 3, 4, 5 are facets 5, 4, 3.
constexpr int kSectorOfFacet[6] = {0, 1, 2, 5, 4, 3};

// Rows of sector_coef: the frame, then the matte and spill blocks.
constexpr int kMatteRow = 4, kSpillRow = 12;

// Division by 65535: on 16-bit pixels the engine's single-precision factor 65537 / 2^32, on
// float pixels exact. 65535 times the factor rounds to 1 in single precision, so the spill
// and mask weights of the 16-bit path are formed in single precision: a pixel beyond col
// keeps its colour and a clear mask keeps the alpha.
constexpr double kNorm16d = kNorm16;
// The float path divides by 65535 exactly in double, while kNorm16d widens the 16-bit factor
// without changing its value.
constexpr double kNormFloat = 1.0 / 65535.0;

double clamp_level(double v) {
    return v > 0.0 ? (v < 65535.0 ? v : 65535.0) : 0.0;
}
// The conversion truncates, so 1234.9 gives 1234; NaN becomes 0 through clamp_level.
uint16_t clamp16(double v) {
    return uint16_t(clamp_level(v));
}

// Radius differences below 1/64 count as 1/64: a collapsed triple gives a steep, finite ramp.
float spread(float q) {
    // Example: key - base 0.01 becomes 0.015625, so 1/M is 64 rather than 100; a zero or negative
    // difference also gives 64.
    return std::max(0.015625f, q);
}

// Both fields are already 16-bit levels clamped to 0..65535.
struct Ramps {
    double matte; // alpha, 0..65535
    double spill; // 0..65535; the spill weight is 1 - spill / 65535
};

// One block (matte or spill) of a sector: slope interpolated across the sector times the
// distance above the interpolated base surface.
double ramp(const float (&c)[20][6], int row, int s, float X, float Y, double XY, float w,
            double norm) {
    // With translate's values the slope is (1/M + Hh·X)(1 + I·Y). That gives 1/M at the sector
    // origin (0, 0), 1/Hc at corner (2, 0) and 1/spread(c2 - V) at corner (1, 2), so each corner's
    // ramp ends at its own radius. Rows 3 and 7 of a block were scaled by 65535 and XY carries
    // norm, so every term is 65535 times its normalised value.
    const double slope = double(c[row + 7][s]) + double(c[row + 6][s]) * Y +
                         double(c[row + 5][s]) * X + double(c[row + 4][s]) * XY;
    // The base surface is B - F·X - G·Y, so above is w minus the base interpolated at (X, Y).
    const double above = double(c[row + 3][s]) + double(c[row + 2][s]) * w + double(c[row][s]) * X +
                         double(c[row + 1][s]) * Y;
    // For the matte block, slope·above·norm comes to 65535·(w - base)/(key - base). Example: base
    // 0.05, key 0.45 and w 0.25 at the origin give 65535 × 2.5 × 0.2 = 32767.5.
    return clamp_level(slope * above * norm);
}

Ramps ramps_of(const VelkeyRTPlus& m, float r, float g, float b, double norm) {
    // x and y place the pixel on the hexagon plane and w is its height. A chromatic backing
    // (bw_mode 0) uses luminance for x and the distance for w, and grey modes swap the two; y is
    // always the cross axis. facet picks the hexagon facet, kSectorOfFacet the sector, and the
    // sector frame maps the point to X, Y in that sector's triangle.
    const float lum = m.pix_lum_gain * (r + g + b) + m.pix_lum_offset;
    const float dist =
        m.pix_dist[0] * r + m.pix_dist[1] * g + m.pix_dist[2] * b + m.pix_dist_offset;
    const float y = m.pix_cross[0] * r + m.pix_cross[1] * g + m.pix_cross[2] * b;
    const bool chromatic = m.bw_mode == 0;
    const float x = chromatic ? lum : dist, w = chromatic ? dist : lum;
    const int s = kSectorOfFacet[Hexagon::facet(x, y)];
    const auto& c = m.sector_coef;
    const float X = c[0][s] * x + c[1][s], Y = c[2][s] * y + c[3][s];
    const double XY = double(X) * double(Y) * norm;
    return {ramp(c, kMatteRow, s, X, Y, XY, w, norm), ramp(c, kSpillRow, s, X, Y, XY, w, norm)};
}

template <class P> bool near_backing(const P& p, const float* k, float tol) {
    return std::fabs(float(p.r) - k[0]) < tol && std::fabs(float(p.g) - k[1]) < tol &&
           std::fabs(float(p.b) - k[2]) < tol;
}

// The ramps of the pixel that colours the output. False when the pixel keys to transparent:
// the matte source (then, when separate, the foreground with tolerance 1) is near the backing
// or has matte 0.
template <class P>
bool ramps_for(const VelkeyRTPlus& m, const P& fg, const P& matte, bool separate,
               const fixcoef* key, double norm, Ramps* out) {
    const P* p = &matte;
    float tol = key->center_tol;
    for (;;) {
        *out = ramps_of(m, float(p->r), float(p->g), float(p->b), norm);
        // The same two-pass test as the RT model: first the matte source with center_tol, then,
        // when it is separate, the foreground with tolerance 1, whose ramps are the ones returned.
        if (near_backing(*p, key->backing, tol) || out->matte == 0.0) return false;
        if (!separate || p == &fg) return true;
        p = &fg;
        tol = 1.0f;
    }
}

bool fills_from_record(const fixcoef* key, const void* repl) {
    // Either flag, or a null repl, selects the record's repl_color.
    return (key->flags & (VEK_KEY_ONLY | VEK_SOLID_REPL)) || !repl;
}

// Spill removal of one channel: a dark backing (mode 1) adds the fill, the others add the
// fill's difference from the backing.
double despilled(double src, double fill, float backing, int bw_mode, double sigma) {
    // Example: src 1000, fill 2000, backing 500 and sigma 0.5 give 2000 in mode 1 and 1750
    // otherwise.
    return bw_mode == 1 ? src + fill * sigma : src + (fill - double(backing)) * sigma;
}

} // namespace

VelkeyRTPlus* vek_shared_rtplus() {
    // The lock covers both the test and the allocation, so rows arriving first together still
    // create a single instance.
    std::lock_guard lock(g_create);
    if (!g_vekRtPlus) g_vekRtPlus = new VelkeyRTPlus;
    return g_vekRtPlus;
}

VelkeyBase* vek_shared_model_rtplus() {
    return vek_shared_rtplus();
}

// --- Coefficients ------------------------------------------------------------------------------

void VelkeyRTPlus::set_center_backing(float r, float g, float b, fixcoef* key) {
    double G;
    // All base radii start at 0.05, and key and col start equal: triple 0 takes centre and the six
    // corners take corner. Example: bw_mode 1 with G 0.2 gives centre 0.8 × 1.732 = 1.3856 and
    // corners 0.3 × 1.732 = 0.5196; bw_mode 0 uses d for every triple.
    const float d = center_backing(r, g, b, key, &G);
    float centre = d, corner = d;
    if (bw_mode == 1) {
        centre = float((1.0 - G) * 1.732);
        corner = float((0.5 - G) * 1.732);
    } else if (bw_mode == 2) {
        centre = float(G * 1.732);
        corner = float((G - 0.5) * 1.732);
    }
    for (int t = 0; t < kTriples; ++t) {
        float* triple = key->rtplus_radii[t];
        triple[kBase] = 0.05f;
        triple[kKey] = triple[kCol] = t == 0 ? centre : corner;
    }
}

void VelkeyRTPlus::translate(fixcoef* key) {
    // 1-2. Transfer coefficients: chroma distance for a chromatic backing; for a grey one
    //      luminance measured from black (dark) or from white (bright).
    set_chroma_transfer(key);
    // Grey modes overwrite the transfer that set_chroma_transfer just set. In normalised units,
    // dark gives luminance 0.57735026·(r + g + b) and bright gives 1.7320509 - 0.57735026·(r + g +
    // b), so in bright mode black is 1.7320509 and white about 0.
    if (bw_mode != 0) {
        const bool dark = bw_mode == 1;
        lum_gain = dark ? 0.57735026f : -0.57735026f;
        lum_offset = dark ? 0.0f : 1.7320509f;
        cross_axis[0] = kC1r, cross_axis[1] = kC1gb, cross_axis[2] = kC1gb;
        dist_axis[0] = 0.0f, dist_axis[1] = kC2, dist_axis[2] = -kC2;
        dist_offset = 0.0f;
    }

    // 3. Pixel coefficients and sector frames.
    pix_lum_gain = lum_gain;
    pix_lum_offset = lum_offset;
    std::copy_n(cross_axis, 3, pix_cross);
    std::copy_n(dist_axis, 3, pix_dist);
    pix_dist_offset = dist_offset;
    // kFrame holds 4 rows × 6 sectors (24 floats); it is copied so sector_coef can be refilled
    // from sector_frame below.
    std::copy(&kFrame[0][0], &kFrame[0][0] + 24, &sector_frame[0][0]);

    // 4. Per sector: the base plane through the three triples' base radii, and matte and spill
    //    slopes that reproduce 1 / (key - base) and 1 / (col - base) at the three corners.
    for (int s = 0; s < 6; ++s) {
        // Rows 0..3 of sector_coef hold the frame, the matte block fills rows 4..11 and the spill
        // block rows 12..19.
        for (int row = 0; row < 4; ++row)
            sector_coef[row][s] = sector_frame[row][s];
        const float* o = key->rtplus_radii[kSectorTriples[s][0]];
        const float* c1 = key->rtplus_radii[kSectorTriples[s][1]];
        const float* c2 = key->rtplus_radii[kSectorTriples[s][2]];
        const float B = o[kBase], E = c1[kBase], V = c2[kBase];
        // F and G make the base plane B - F·X - G·Y pass through B at (0, 0), E at (2, 0) and V at
        // (1, 2). Example: B 0.05, E 0.09 and V 0.05 give F -0.02 and G 0.01, and at (2, 0) the
        // plane is 0.05 + 0.04 = 0.09.
        const float F = (B - E) / 2.0f;
        const float G = -(V - (B + E) / 2.0f) / 2.0f;
        auto block = [&](int row, int kind) {
            const float M = spread(o[kind] - B), Hc = spread(c1[kind] - E);
            const float I = Hc * M / (spread(c2[kind] - V) * (Hc + M)) - 0.5f;
            const float Hh = (1.0f / Hc - 1.0f / M) / 2.0f;
            const float values[8] = {F, G, 1.0f, -B, I * Hh, Hh, I / M, 1.0f / M};
            for (int j = 0; j < 8; ++j)
                sector_coef[row + j][s] = values[j];
        };
        block(kMatteRow, kKey);
        block(kSpillRow, kCol);
    }

    // 5. Scale for 16-bit channels.
    pix_lum_offset *= 65535.0f;
    pix_dist_offset *= 65535.0f;
    // The scaled rows are the two frame offsets and each block's -B and 1/M, so frame coordinates,
    // above and slope come out at 65535 times their normalised values. The gains multiply inputs
    // already on the 16-bit scale, so they stay as they are.
    for (int row : {1, 3, kMatteRow + 3, kMatteRow + 7, kSpillRow + 3, kSpillRow + 7})
        for (int s = 0; s < 6; ++s)
            sector_coef[row][s] *= 65535.0f;

    // 6. A black backing keys nothing.
    if (key->backing[0] == 0.0f && key->backing[1] == 0.0f && key->backing[2] == 0.0f) bw_mode = 3;
}

// --- Pixels ------------------------------------------------------------------------------------

void VelkeyRTPlus::pixelproc(const pixeli* fg, const pixeli* matte, const pixeli* repl,
                             const pixeli* mask, pixeli* out, const fixcoef* key, int count) const {
    // Black backing: there is no transparency test, the foreground colour is kept, alpha is 65535
    // and the mask is ignored.
    if (bw_mode == 3) {
        for (int i = 0; i < count; ++i)
            out[i] = {fg[i].r, fg[i].g, fg[i].b, 65535};
        return;
    }
    if (!matte) matte = fg;
    const bool separate = matte != fg;
    const bool own_fill = fills_from_record(key, repl);
    const float* k = key->backing;
    for (int i = 0; i < count; ++i) {
        Ramps rp;
        if (!ramps_for(*this, fg[i], matte[i], separate, key, kNorm16d, &rp)) {
            out[i] = vek_detail::kTransparent;
            continue;
        }
        // A spill ramp of 0 at base gives sigma 1, the full fill-minus-backing shift; 65535 at col
        // gives 0, and 32767.5 halfway gives about 0.5.
        const double sigma = 1.0f - float(rp.spill) * kNorm16;
        const pixeli& fill = own_fill ? key->repl_color : repl[i];
        const pixeli& src = fg[i];
        pixeli o;
        o.r = clamp16(despilled(src.r, fill.r, k[0], bw_mode, sigma));
        o.g = clamp16(despilled(src.g, fill.g, k[1], bw_mode, sigma));
        o.b = clamp16(despilled(src.b, fill.b, k[2], bw_mode, sigma));
        // Mask green 0 keeps the matte and green 65535 gives 0; green 16384 with matte 65535 gives
        // about 49151.
        o.a = mask ? clamp16(float(65535 - mask[i].g) * kNorm16 * rp.matte) : clamp16(rp.matte);
        out[i] = o;
    }
}

void VelkeyRTPlus::pixelproc(const pixeli* fg, const pixeli* matte, const pixeli* repl, pixeli* out,
                             const fixcoef* key) const {
    // One pixel through the row path, with no mask.
    pixelproc(fg, matte, repl, nullptr, out, key, 1);
}

void VelkeyRTPlus::super_pixelproc(const pixelf* fg, const pixelf* matte, const pixelf* repl,
                                   pixelf* out, const fixcoef* key) const {
    // The float counterpart of the row uses the same ramps with an exact 1/65535, no mask and no
    // colour clamp. A black backing passes the colour through with alpha 65535, and a transparent
    // pixel becomes four zeros.
    if (bw_mode == 3) {
        *out = {fg->r, fg->g, fg->b, 65535.0f};
        return;
    }
    if (!matte) matte = fg;
    Ramps rp;
    if (!ramps_for(*this, *fg, *matte, matte != fg, key, kNormFloat, &rp)) {
        *out = {0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    const double sigma = 1.0 - rp.spill * kNormFloat;
    const pixeli& rc = key->repl_color;
    const pixelf fill =
        fills_from_record(key, repl) ? pixelf{float(rc.r), float(rc.g), float(rc.b), 0.0f} : *repl;
    const float* k = key->backing;
    out->r = float(despilled(fg->r, fill.r, k[0], bw_mode, sigma));
    out->g = float(despilled(fg->g, fill.g, k[1], bw_mode, sigma));
    out->b = float(despilled(fg->b, fill.b, k[2], bw_mode, sigma));
    out->a = float(rp.matte);
}

void VelkeyRTPlus::pixelproc(const pixelf* fg, const pixelf* matte, const pixelf* repl, pixelf* out,
                             const fixcoef* key) const {
    super_pixelproc(fg, matte, repl, out, key);
    // Only the colour is clamped, since the matte is already within 0..65535.
    out->r = std::clamp(out->r, 0.0f, 65535.0f);
    out->g = std::clamp(out->g, 0.0f, 65535.0f);
    out->b = std::clamp(out->b, 0.0f, 65535.0f);
}

void VelkeyRTPlus::pixelstat(float r, float g, float b, float& o1, float& o2, float& o3,
                             float& o4) const {
    constexpr float kSectorColour[6][3] = {{65535, 0, 0},     {0, 65535, 0},     {0, 0, 65535},
                                           {65535, 65535, 0}, {65535, 0, 65535}, {0, 65535, 65535}};
    // x always uses luminance, even in grey modes where ramps_of uses the distance. pix_lum_offset
    // is already scaled by 65535, so r, g and b are taken on the 16-bit scale.
    const float x = pix_lum_gain * (r + g + b) + pix_lum_offset;
    const float y = pix_cross[0] * r + pix_cross[1] * g + pix_cross[2] * b;
    const float* c = kSectorColour[kSectorOfFacet[Hexagon::facet(x, y)]];
    o1 = c[0], o2 = c[1], o3 = c[2], o4 = 65535.0f;
}

// --- Sampling tools ----------------------------------------------------------------------------

void VelkeyRTPlus::converge(const pixeli* samples, int count, fixcoef* key, int kind,
                            bool include) {
    // One kind across all seven triples becomes the hexagon's heights, with triple t at vertex t.
    // setVertexZ clamps each height to [0, 1], so a radius such as 1.3856 comes back as 1 even if
    // no sample moves it. Samples are applied in order, and each convergence starts from the
    // surface the previous one left.
    Hexagon hex;
    for (int t = 0; t < kTriples; ++t)
        hex.setVertexZ(t, key->rtplus_radii[t][kind]);
    // translate runs before the samples are read, so transfer16 uses coefficients built from this
    // record's radii as they stood before convergence.
    translate(key);
    for (int i = 0; i < count; ++i) {
        float x, y, z;
        transfer16(samples[i], &x, &y, &z);
        const double p[3] = {x, y, z};
        hex.convergence(p, include ? HexInclude : HexExclude);
    }
    for (int t = 0; t < kTriples; ++t)
        key->rtplus_radii[t][kind] = float(hex.vertexZ(t));
}

void VelkeyRTPlus::csm_jut_base(const pixeli* samples, int count, fixcoef* key) {
    converge(samples, count, key, kBase, true);
    csm_remove_inconsistency_obey_base(key);
}

void VelkeyRTPlus::csm_jut_in_out(const pixeli* samples, int count, fixcoef* key) {
    converge(samples, count, key, kKey, true);
    csm_remove_inconsistency_obey_key(key);
}

void VelkeyRTPlus::csm_jut_out(const pixeli* samples, int count, fixcoef* key) {
    converge(samples, count, key, kCol, true);
    csm_remove_inconsistency_obey_col(key);
}

void VelkeyRTPlus::csm_ljut_out(const pixeli* samples, int count, fixcoef* key) {
    // csm_ljut_out does exactly what csm_jut_out does in this model.
    converge(samples, count, key, kCol, true);
    csm_remove_inconsistency_obey_col(key);
}

void VelkeyRTPlus::csm_dent_base(const pixeli* samples, int count, fixcoef* key) {
    converge(samples, count, key, kBase, false);
    csm_remove_inconsistency_obey_base(key);
}

void VelkeyRTPlus::csm_dent_key(const pixeli* samples, int count, fixcoef* key) {
    converge(samples, count, key, kKey, false);
    csm_remove_inconsistency_obey_key(key);
}

void VelkeyRTPlus::csm_dent_col(const pixeli* samples, int count, fixcoef* key) {
    converge(samples, count, key, kCol, false);
    csm_remove_inconsistency_obey_col(key);
}

void VelkeyRTPlus::csm_remove_inconsistency(fixcoef* key) {
    // Each of the seven triples is ordered on its own; the plain form matches obey_base.
    for (auto& t : key->rtplus_radii)
        order_obey_base(t);
}
void VelkeyRTPlus::csm_remove_inconsistency_obey_base(fixcoef* key) {
    for (auto& t : key->rtplus_radii)
        order_obey_base(t);
}
void VelkeyRTPlus::csm_remove_inconsistency_obey_key(fixcoef* key) {
    for (auto& t : key->rtplus_radii)
        order_obey_key(t);
}
void VelkeyRTPlus::csm_remove_inconsistency_obey_col(fixcoef* key) {
    for (auto& t : key->rtplus_radii)
        order_obey_col(t);
}

// --- Step and slider tools ---------------------------------------------------------------------

void VelkeyRTPlus::get_contribute(const pixeli* samples, int count) {
    // contrib is reset first, so count < 1 leaves every weight at 0, and later steps or slides
    // then change nothing.
    std::fill_n(contrib, kTriples, 0.0f);
    if (count < 1) return;
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < count; ++i) {
        sum[0] += samples[i].r;
        sum[1] += samples[i].g;
        sum[2] += samples[i].b;
    }
    // The mean colour is normalised to about 0..1, and pix_lum_offset is multiplied by kNorm16 to
    // undo translate's 65535 scaling, so x and y are in hexagon-plane units.
    const float r = float(sum[0] / count) * kNorm16, g = float(sum[1] / count) * kNorm16,
                b = float(sum[2] / count) * kNorm16;
    const float x = pix_lum_gain * (r + g + b) + pix_lum_offset * kNorm16;
    const float y = pix_cross[0] * r + pix_cross[1] * g + pix_cross[2] * b;
    // Within radius 0.2 of the centre (x² + y² < 0.04), only triple 0 moves.
    if (double(x) * x + double(y) * y < 0.04) {
        contrib[0] = 1.0f;
        return;
    }
    // Otherwise the centre gets 0.3 and the two corners of the facet under the point get 1. These
    // are the same corners as Hexagon facet k, e.g. facet 5 gives corners 6 and 1.
    contrib[0] = 0.3f;
    const int f = Hexagon::facet(x, y);
    contrib[f + 1] = 1.0f;
    contrib[f + 2 == 7 ? 1 : f + 2] = 1.0f;
}

void VelkeyRTPlus::step_radii(const pixeli* samples, int count, int kind, double step,
                              fixcoef* key) {
    get_contribute(samples, count);
    for (int t = 0; t < kTriples; ++t) {
        float& radius = key->rtplus_radii[t][kind];
        // Example: contrib 0.3 and step 0.04 raise that radius by 0.012, while triples with
        // contrib 0 are untouched.
        radius = float(double(radius) + double(contrib[t]) * step);
    }
}

int VelkeyRTPlus::spillMinus(const pixeli* samples, int count, fixcoef* key) {
    // count < 1 returns -1 before contrib is touched; spillMinus raises col without an ordering
    // pass.
    if (count < 1) return -1;
    step_radii(samples, count, kCol, kStep, key);
    return 1;
}

int VelkeyRTPlus::spillPlus(const pixeli* samples, int count, fixcoef* key) {
    if (count < 1) return -1;
    step_radii(samples, count, kCol, -kStep, key);
    csm_remove_inconsistency_obey_key(key);
    return 1;
}

int VelkeyRTPlus::matteMinus(const pixeli* samples, int count, fixcoef* key) {
    if (count < 1) return -1;
    step_radii(samples, count, kKey, kStep, key);
    csm_remove_inconsistency_obey_key(key);
    return 1;
}

int VelkeyRTPlus::mattePlus(const pixeli* samples, int count, fixcoef* key) {
    if (count < 1) return -1;
    step_radii(samples, count, kKey, -kStep, key);
    csm_remove_inconsistency_obey_base(key);
    return 1;
}

int VelkeyRTPlus::detailMinus(const pixeli* samples, int count, fixcoef* key) {
    if (count < 1) return -1;
    step_radii(samples, count, kBase, kStep, key);
    csm_remove_inconsistency_obey_base(key);
    return 1;
}

int VelkeyRTPlus::detailPlus(const pixeli* samples, int count, fixcoef* key) {
    if (count < 1) return -1;
    get_contribute(samples, count);
    for (int t = 0; t < kTriples; ++t) {
        float& base = key->rtplus_radii[t][kBase];
        // Base is clamped at 0 (0.01 - 0.04 gives 0), and no ordering pass follows.
        base = float(std::max(0.0, double(base) - double(contrib[t]) * kStep));
    }
    return 1;
}

int VelkeyRTPlus::registerTuneColor(pixeli colour, fixcoef* key) {
    // contrib is taken from this one colour, so later slider moves weight the triples near it.
    get_contribute(&colour, 1);
    regist_offset_shape(key);
    return 1;
}

void VelkeyRTPlus::regist_offset_shape(fixcoef* key) {
    for (int t = 0; t < kTriples; ++t) {
        saved_base[t] = key->rtplus_radii[t][kBase];
        saved_key[t] = key->rtplus_radii[t][kKey];
        saved_col[t] = key->rtplus_radii[t][kCol];
    }
}

// Each radius of one kind = its saved value moved by contrib * (v - 0.5), never below 0.
void VelkeyRTPlus::slide_radii(float value, int kind, const float* saved, fixcoef* key) {
    // Example: saved 0.4, contrib 0.3 and value 1 give 0.4 + 0.15 = 0.55; value 0.5 restores every
    // saved radius.
    for (int t = 0; t < kTriples; ++t)
        key->rtplus_radii[t][kind] =
            float(std::max(0.0, double(saved[t]) + double(contrib[t]) * (double(value) - 0.5)));
}

void VelkeyRTPlus::modify_col(float value, fixcoef* key) {
    slide_radii(value, kCol, saved_col, key);
    csm_remove_inconsistency_obey_key(key);
}

void VelkeyRTPlus::modify_key(float value, fixcoef* key) {
    slide_radii(value, kKey, saved_key, key);
    csm_remove_inconsistency_obey_base(key);
}

void VelkeyRTPlus::modify_base(float value, fixcoef* key) {
    slide_radii(value, kBase, saved_base, key);
    csm_remove_inconsistency_obey_key(key);
}

int VelkeyRTPlus::set_radius(float value, int index, int kind, fixcoef* key) {
    // Only index is checked, and kind comes from the modify wrappers as kBase, kKey or kCol. The
    // value is stored as given, with no clamp or ordering pass.
    if (index < 0 || index >= kTriples) return -1;
    key->rtplus_radii[index][kind] = value;
    return 1;
}

int VelkeyRTPlus::modifyBase(float value, int index, fixcoef* key) {
    return set_radius(value, index, kBase, key);
}
int VelkeyRTPlus::modifyKey(float value, int index, fixcoef* key) {
    return set_radius(value, index, kKey, key);
}
int VelkeyRTPlus::modifyCol(float value, int index, fixcoef* key) {
    return set_radius(value, index, kCol, key);
}

void VelkeyRTPlus::weightave(fixcoef* out, const fixcoef* a, const fixcoef* b, float t) {
    // t 0 gives a and t 1 gives b for all 21 radii; t is not clamped, and out may be a or b
    // because each element is read before it is written.
    for (int i = 0; i < kTriples; ++i)
        for (int j = 0; j < 3; ++j)
            out->rtplus_radii[i][j] =
                (1.0f - t) * a->rtplus_radii[i][j] + t * b->rtplus_radii[i][j];
}
