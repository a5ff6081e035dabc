/*
 * Tests the RT-plus key model. The tests cover how set_center_backing seeds seven radius triples
 * (base, key, col) for each kind of backing, and how translate turns those triples into the state
 * that pixelproc, super_pixelproc and pixelstat read. They also cover how the sampling tools,
 * sliders and setters edit the triples. Every test builds its fixcoef with blank_key, sets a
 * backing, edits triples, and calls translate after the last edit and before keying. Results are
 * checked against the plain RT model, against pixelstat's sector colours, and against the 16-bit
 * path for the float forms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/models/rows.h"
#include "engine/models/rt.h"
#include "engine/models/rtplus.h"
#include "engine/velkey.h"

namespace {

// Fed in as a backing channel and as radii in NonFiniteValuesKeyWithoutFaults, together with both
// infinities.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// 1/65535, which maps a 16-bit channel onto 0..1 in the expected radii for grey backings.
constexpr float kNorm = 1.5259022e-05f;
// The green backing that GreenRtPlus sets, as a pixel, so that keying it samples exactly the
// backing.
constexpr pixeli kBackingPx{8000, 40000, 9000, 65535};
constexpr pixeli kGrey{32768, 32768, 32768, 65535};
// The expected output of a pixel keyed away here: all four channels zero.
constexpr pixeli kClear{0, 0, 0, 0};

// Compares all four channels at once, byte for byte, so alpha must match exactly as well as
// colour.
bool same(const pixeli& a, const pixeli& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Gives every test the same starting key: gen_axtable, then initialize_data, then the flags
// (key-only by default) and a centre tolerance of 1.
fixcoef blank_key(int32_t flags = VEK_KEY_ONLY) {
    gen_axtable();
    fixcoef key{};
    initialize_data(&key);
    key.flags = flags;
    key.center_tol = 1.0f;
    return key;
}

// With all seven triples equal, the model has no reason to behave differently around the hexagon.
void set_all_triples(fixcoef& key, float base, float k, float col) {
    for (auto& t : key.rtplus_radii)
        t[0] = base, t[1] = k, t[2] = col;
}

// A model and record on the green backing (8000, 40000, 9000).
struct GreenRtPlus {
    // set_center_backing seeds the triples for the green backing, and translate derives the pixel
    // state from them, so key_one works straight after construction.
    explicit GreenRtPlus(int32_t flags = VEK_KEY_ONLY) : key(blank_key(flags)) {
        m.set_center_backing(8000, 40000, 9000, &key);
        m.translate(&key);
    }
    // The pixel serves as both the matte source and the foreground, with no third input and an
    // optional mask.
    pixeli key_one(const pixeli& p, const pixeli* mask = nullptr) const {
        pixeli out;
        m.pixelproc(&p, &p, nullptr, mask, &out, &key, 1);
        return out;
    }
    // Packs the colour as bits R=4, G=2, B=1. Sector 0 reports (65535, 0, 0) and gives 0b100;
    // sector 3 reports (65535, 65535, 0) and gives 0b110.
    int sector_colour(const pixeli& p) const { // pixelstat's colour as R, G, B bits
        float o[4];
        m.pixelstat(p.r, p.g, p.b, o[0], o[1], o[2], o[3]);
        return (o[0] > 0) * 4 + (o[1] > 0) * 2 + (o[2] > 0);
    }
    fixcoef key;
    VelkeyRTPlus m;
};

// Colours spread over the whole cube, deterministic.
std::vector<pixeli> spread_colours(int n) {
    // A linear congruential generator with a fixed seed feeds the top 16 bits of each state into
    // each channel, so every run sees the same opaque colours.
    std::vector<pixeli> v(n);
    uint32_t seed = 99;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return uint16_t(seed >> 16);
    };
    for (auto& p : v)
        p = {next(), next(), next(), 65535};
    return v;
}

// Each channel is offset from (8000, 40000, 9000) by uniform noise in [-spread, spread]. For
// example, spread 5000 keeps red within 3000..13000. Any spread up to 8000 keeps every channel
// inside 0..65535.
std::vector<pixeli> green_samples(int n, int spread) {
    std::vector<pixeli> s(n);
    uint32_t seed = 11;
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(2 * spread + 1)) - spread;
    };
    for (auto& p : s)
        p = {uint16_t(8000 + noise()), uint16_t(40000 + noise()), uint16_t(9000 + noise()), 65535};
    return s;
}

TEST(RtPlusModel, SetCenterBackingPerBackingKind) {
    // Both grey levels normalised: Gd ≈ 0.0916 and Gb ≈ 0.9155.
    const double Gd = 6000 * kNorm, Gb = 60000 * kNorm;
    const struct {
        float r, g, b;
        int mode;
        // Per the expectations, key and col of a triple are equal. Dark grey gives a centre of ≈
        // 1.573 and corners of ≈ 0.707. Bright grey gives ≈ 1.586 and ≈ 0.720.
        float centre, corner; // key = col
    } cases[] = {
        {6000, 6000, 6000, 1, float((1.0 - Gd) * 1.732), float((0.5 - Gd) * 1.732)},
        {60000, 60000, 60000, 2, float(Gb * 1.732), float((Gb - 0.5) * 1.732)},
    };
    for (const auto& c : cases) {
        fixcoef key = blank_key();
        VelkeyRTPlus m;
        m.set_center_backing(c.r, c.g, c.b, &key);
        EXPECT_EQ(m.bw_mode, c.mode);
        // Triple 0 is the centre and 1..6 are the corners. Every base starts at 0.05.
        for (int t = 0; t < 7; ++t) {
            EXPECT_EQ(key.rtplus_radii[t][0], 0.05f);
            EXPECT_EQ(key.rtplus_radii[t][1], t ? c.corner : c.centre) << t;
            EXPECT_EQ(key.rtplus_radii[t][2], t ? c.corner : c.centre) << t;
        }
    }
    // Chromatic: every key and col at the chroma distance, the RT model's value.
    GreenRtPlus g;
    // For a chromatic backing each triple's key equals the RT model's middle radius for the same
    // backing.
    fixcoef rt_key = blank_key();
    VelkeyRT().set_center_backing(8000, 40000, 9000, &rt_key);
    for (const auto& t : g.key.rtplus_radii)
        EXPECT_EQ(t[1], rt_key.rt_radii[1]);
}

TEST(RtPlusModel, GreyBackingsMeasureLuminanceAndBlackKeysNothing) {
    fixcoef key = blank_key();
    VelkeyRTPlus m;
    m.set_center_backing(60000, 60000, 60000, &key);
    m.translate(&key);
    // The expected values are -1/√3, √3, √3 scaled to 16-bit units, and 1/√2.
    EXPECT_EQ(m.lum_gain, -0.57735026f);
    EXPECT_EQ(m.lum_offset, 1.7320509f);
    EXPECT_EQ(m.pix_lum_offset, 1.7320509f * 65535.0f);
    EXPECT_EQ(m.dist_axis[1], 0.70710677f);

    // A black backing selects bw_mode 3. Every pixel then keeps its colour and gets alpha 65535,
    // whatever its input alpha and whether or not a mask is given.
    m.set_center_backing(0, 0, 0, &key);
    m.translate(&key);
    EXPECT_EQ(m.bw_mode, 3);
    const pixeli pixels[] = {{0, 0, 0, 0}, {1000, 30000, 2000, 9}, kGrey};
    const pixeli mask{0, 65535, 0, 0};
    for (const auto& p : pixels) {
        for (const pixeli* mk : {static_cast<const pixeli*>(nullptr), &mask}) {
            pixeli out;
            m.pixelproc(&p, &p, nullptr, mk, &out, &key, 1);
            EXPECT_TRUE(same(out, pixeli{p.r, p.g, p.b, 65535}));
        }
        // Input alpha 0 on the float path is also returned as fully opaque.
        const pixelf f{float(p.r), float(p.g), float(p.b), 0};
        pixelf fo;
        m.super_pixelproc(&f, &f, nullptr, &fo, &key);
        EXPECT_EQ(fo.r, f.r);
        EXPECT_EQ(fo.a, 65535.0f);
    }
}

TEST(RtPlusModel, PixelSectorsFollowTheHexagon) {
    // A dark grey backing: x = 0.57735 (r + g + b), y = chroma c1, in 16-bit units. With
    // g = b, a target (x, y) is reached by g - r = y / 0.8165 and r + 2 g = x / 0.57735.
    fixcoef key = blank_key();
    VelkeyRTPlus m;
    m.set_center_backing(6000, 6000, 6000, &key);
    m.translate(&key);
    const struct {
        float x, y;
        int sector;
    } cases[] = {{1, 0.5f, 0},  {0.1f, 1, 1},   {-1, 0.5f, 2},
                 {1, -0.5f, 3}, {-0.1f, -1, 4}, {-1, -0.5f, 5}};
    // Maps each sector index to the flat colour that pixelstat reports for it.
    const float colours[6][3] = {{65535, 0, 0},     {0, 65535, 0},     {0, 0, 65535},
                                 {65535, 65535, 0}, {65535, 0, 65535}, {0, 65535, 65535}};
    for (const auto& c : cases) {
        // Worked example for case (1, 0.5): x = 10000 and y = 5000, so g = (17320.5 + 6123.7) / 3
        // ≈ 7815 and r ≈ 1691. The pixel (1691, 7815, 7815) must report sector 0, red.
        const float x = c.x * 10000, y = c.y * 10000;
        const float g = (x / 0.57735026f + y / 0.81649655f) / 3, r = g - y / 0.81649655f;
        float o[4];
        m.pixelstat(r, g, g, o[0], o[1], o[2], o[3]);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(o[i], colours[c.sector][i]) << c.sector;
        EXPECT_EQ(o[3], 65535.0f);
    }
    // Greys lie on y = 0, x > 0: sector 3, not sector 0.
    float o[4];
    // A grey sits on the sector boundary and must resolve to yellow.
    m.pixelstat(30000, 30000, 30000, o[0], o[1], o[2], o[3]);
    EXPECT_TRUE(o[0] == 65535 && o[1] == 65535 && o[2] == 0);
}

TEST(RtPlusModel, UniformTriplesKeyLikeTheRtModel) {
    GreenRtPlus g;
    VelkeyRT rt;
    fixcoef& key = g.key;
    // RT's radii and every RT-plus triple get the same values, and both models are translated, so
    // the two must key alike within 1 per channel.
    key.rt_radii[0] = 0.1f, key.rt_radii[1] = 0.3f, key.rt_radii[2] = 0.6f;
    set_all_triples(key, 0.1f, 0.3f, 0.6f);
    rt.translate(&key);
    g.m.translate(&key);
    int between = 0;
    for (const auto& p : spread_colours(20000)) {
        pixeli a, b;
        rt.pixelproc(&p, &p, nullptr, &a, &key, 1);
        g.m.pixelproc(&p, &p, nullptr, nullptr, &b, &key, 1);
        EXPECT_NEAR(a.a, b.a, 1);
        EXPECT_NEAR(a.r, b.r, 1);
        EXPECT_NEAR(a.g, b.g, 1);
        EXPECT_NEAR(a.b, b.b, 1);
        // Partial alphas are counted so that agreement is shown across the ramp and not only at 0
        // and 65535.
        between += a.a > 0 && a.a < 65535;
    }
    EXPECT_GT(between, 1000) << "the comparison covers the ramp";
}

TEST(RtPlusModel, ACornerTripleShapesOnlyTheSectorsAroundIt) {
    GreenRtPlus g;
    set_all_triples(g.key, 0.05f, 0.4f, 0.6f);
    g.m.translate(&g.key);
    const auto colours = spread_colours(20000);
    std::vector<pixeli> before(colours.size()), after(colours.size());
    g.m.pixelproc(colours.data(), colours.data(), nullptr, nullptr, before.data(), &g.key,
                  int(colours.size()));
    // Only pixels whose sector colour is red or yellow may change. Every other pixel must stay
    // byte-identical.
    g.key.rtplus_radii[1][1] = 0.8f; // corner 1: sectors 0 and 3 only
    g.m.translate(&g.key);
    g.m.pixelproc(colours.data(), colours.data(), nullptr, nullptr, after.data(), &g.key,
                  int(colours.size()));
    int changed = 0;
    for (size_t i = 0; i < colours.size(); ++i) {
        const int sc = g.sector_colour(colours[i]);
        const bool touches_corner_1 = sc == 0b100 || sc == 0b110; // sectors 0, 3
        if (!touches_corner_1) {
            EXPECT_TRUE(same(before[i], after[i])) << i;
        } else {
            changed += before[i].a != after[i].a;
        }
    }
    // Demands a real effect: more than 100 changed alphas among the touched sectors.
    EXPECT_GT(changed, 100);
}

TEST(RtPlusModel, CollapsedTriplesGiveASteepFiniteRamp) {
    GreenRtPlus g;
    // Equal base, key and col leave no width between the surfaces. The alpha must still climb
    // through a short ramp instead of jumping.
    set_all_triples(g.key, 0.1f, 0.1f, 0.1f);
    g.m.translate(&g.key);
    // Walk from the backing to grey: the alpha rises monotonically through a short ramp.
    int last = 0, ramp = 0;
    for (int i = 0; i <= 2000; ++i) {
        const float t = i / 2000.0f;
        // A linear walk from the backing to mid-grey. At t = 1 the pixel is (8000+24768,
        // 40000-7232, 9000+23768) = (32768, 32768, 32768).
        const pixeli p{uint16_t(8000 + t * 24768), uint16_t(40000 - t * 7232),
                       uint16_t(9000 + t * 23768), 65535};
        const int a = g.key_one(p).a;
        EXPECT_GE(a, last) << i;
        ramp += a > 0 && a < 65535;
        last = a;
    }
    EXPECT_EQ(last, 65535);
    // Of 2001 steps, more than 20 and fewer than 200 must have a partial alpha.
    EXPECT_GT(ramp, 20) << "not a hard step";
    EXPECT_LT(ramp, 200) << "a ramp 1/64 wide";
}

TEST(RtPlusModel, DarkBackingAddsTheFillWithoutSubtractingTheBacking) {
    for (uint16_t fill : {uint16_t(0), uint16_t(3000)}) {
        fixcoef key = blank_key();
        // The fill colour is grey at 0 or 3000 on each channel.
        key.repl_color = {fill, fill, fill, 65535};
        VelkeyRTPlus m;
        m.set_center_backing(6000, 6000, 6000, &key);
        m.translate(&key);
        int moved = 0, opaque = 0;
        for (const auto& p : spread_colours(3000)) {
            pixeli out;
            m.pixelproc(&p, &p, nullptr, nullptr, &out, &key, 1);
            if (out.a == 0) continue;
            ++opaque;
            // On a dark backing nothing is subtracted, so any opaque pixel's red can only stay or
            // rise.
            EXPECT_GE(out.r, p.r);
            moved += out.r > p.r;
        }
        EXPECT_GT(opaque, 1000);
        if (fill == 0) {
            EXPECT_EQ(moved, 0) << "a black fill changes nothing";
        } else {
            EXPECT_GT(moved, 100);
        }
    }
}

TEST(RtPlusModel, MatteSourceToleranceAndMask) {
    GreenRtPlus g;
    set_all_triples(g.key, 0.0f, 0.3f, 0.5f);
    g.m.translate(&g.key);
    // near sits 655 from the backing in every channel, and center_tol is set just above that.
    g.key.center_tol = 656.35f;
    const pixeli near{8655, 39345, 9655, 65535};
    pixeli out;
    // A matte source near the backing clears the pixel even though the foreground is grey.
    g.m.pixelproc(&kGrey, &near, nullptr, nullptr, &out, &g.key, 1);
    EXPECT_TRUE(same(out, kClear)) << "the matte source decides";
    // The same result with the roles swapped: the matte source is the backing pixel and the
    // foreground is grey.
    g.m.pixelproc(&kBackingPx, &kGrey, nullptr, nullptr, &out, &g.key, 1);
    EXPECT_TRUE(same(out, kClear)) << "then the foreground";

    const pixeli row[2] = {kGrey, {20384, 36384, 20884, 65535}};
    const pixeli zero[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}},
                 full[2] = {{0, 65535, 0, 0}, {0, 65535, 0, 0}};
    pixeli plain[2], masked[2];
    vekproc_rtplus(row, row, nullptr, full, plain, 2, &g.key); // the plain form ignores masks
    vek_shared_rtplus()->translate(&g.key);
    // The shared model is translated for this key before the plain result is used as the
    // reference.
    vekproc_rtplus(row, row, nullptr, full, plain, 2, &g.key);
    // An all-zero mask leaves the result equal to the unmasked plain form.
    vekproc_rtplus_extmask(row, row, nullptr, zero, masked, 2, &g.key);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(same(masked[i], plain[i]));
    // A mask with green at 65535 zeroes alpha but keeps the keyed colour.
    vekproc_rtplus_extmask(row, row, nullptr, full, masked, 2, &g.key);
    for (int i = 0; i < 2; ++i) {
        EXPECT_GT(plain[i].a, 0);
        EXPECT_TRUE(same(masked[i], pixeli{plain[i].r, plain[i].g, plain[i].b, 0}));
    }
}

TEST(RtPlusModel, FloatFormsFollowTheSixteenBitRule) {
    // Flags 0 and a black third input, so the colour output depends on that fill as well as the
    // key.
    GreenRtPlus g(0);
    set_all_triples(g.key, 0.05f, 0.3f, 0.9f);
    g.m.translate(&g.key);
    const pixelf black{0, 0, 0, 65535};
    const pixeli black16{0, 0, 0, 65535};
    for (const auto& p : spread_colours(2000)) {
        pixeli o16;
        g.m.pixelproc(&p, &p, &black16, nullptr, &o16, &g.key, 1);
        const pixelf f{float(p.r), float(p.g), float(p.b), 65535};
        pixelf raw, clamped, status;
        // super_pixelproc keeps values outside 0..65535, pixelproc clamps them, and
        // status_pixelproc reports the truncated alpha.
        g.m.super_pixelproc(&f, &f, &black, &raw, &g.key);
        g.m.pixelproc(&f, &f, &black, &clamped, &g.key);
        g.m.status_pixelproc(&f, &f, &black, &status, &g.key);
        EXPECT_NEAR(raw.a, o16.a, 1.0f);
        EXPECT_GE(raw.a, 0.0f);
        EXPECT_LE(raw.a, 65535.0f);
        EXPECT_EQ(clamped.g, std::clamp(raw.g, 0.0f, 65535.0f));
        EXPECT_NEAR(clamped.g, o16.g, 1.0f);
        const bool solid = clamped.a == 0 || uint16_t(clamped.a) == 65535;
        EXPECT_EQ(status.b, float(uint16_t(clamped.a)));
        // status.r repeats the alpha only for a solid pixel (alpha 0 or 65535) and is 0 otherwise.
        EXPECT_EQ(status.r, solid ? status.b : 0.0f);
    }
    // Just past the base surface toward the black fill, raw green goes negative and clamps to 0.
    const pixelf spill{12954, 38554, 13754, 65535}; // just past base, toward a black fill
    pixelf raw, clamped;
    g.m.super_pixelproc(&spill, &spill, &black, &raw, &g.key);
    g.m.pixelproc(&spill, &spill, &black, &clamped, &g.key);
    EXPECT_LT(raw.g, 0.0f);
    EXPECT_EQ(clamped.g, 0.0f);
}

// Triples whose col radius moved since a snapshot.
std::vector<int> moved_cols(const fixcoef& before, const fixcoef& after) {
    // Lists the triples whose col radius changed between the two snapshots.
    std::vector<int> v;
    for (int t = 0; t < 7; ++t)
        if (after.rtplus_radii[t][2] != before.rtplus_radii[t][2]) v.push_back(t);
    return v;
}

TEST(RtPlusModel, StepToolsMoveTheTriplesNearTheSample) {
    // Near the backing only the centre moves, by the full step.
    GreenRtPlus g;
    fixcoef before = g.key;
    EXPECT_EQ(g.m.spillMinus(&kBackingPx, 1, &g.key), 1);
    EXPECT_EQ(moved_cols(before, g.key), std::vector<int>{0});
    // Sampling the backing moves only the centre col, by the full step of 0.04.
    EXPECT_EQ(g.key.rtplus_radii[0][2], float(double(before.rtplus_radii[0][2]) + 0.04));

    // Farther out: the centre by 0.3 of the step, the two corners of the sample's facet fully.
    before = g.key;
    // A grey sample moves the centre by 0.3 × 0.04 = 0.012 and the two corners of its facet by
    // 0.04.
    EXPECT_EQ(g.m.spillMinus(&kGrey, 1, &g.key), 1);
    const auto moved = moved_cols(before, g.key);
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(moved[0], 0);
    // The two corners are neighbours on the ring 1..6, with 6 and 1 adjacent across the wrap.
    EXPECT_TRUE(moved[2] == moved[1] + 1 || (moved[1] == 1 && moved[2] == 6));
    EXPECT_EQ(g.key.rtplus_radii[0][2], float(double(before.rtplus_radii[0][2]) + 0.3f * 0.04));
    for (int t : {moved[1], moved[2]})
        EXPECT_EQ(g.key.rtplus_radii[t][2], float(double(before.rtplus_radii[t][2]) + 0.04));

    // detailPlus never takes a base below 0; count < 1 is refused.
    for (int i = 0; i < 5; ++i)
        g.m.detailPlus(&kBackingPx, 1, &g.key);
    EXPECT_EQ(g.key.rtplus_radii[0][0], 0.0f);
    before = g.key;
    // A count of 0 returns -1 and leaves the whole key byte-identical.
    EXPECT_EQ(g.m.matteMinus(&kGrey, 0, &g.key), -1);
    EXPECT_EQ(std::memcmp(&before, &g.key, sizeof before), 0);
}

TEST(RtPlusModel, SlidersMoveTheRegisteredTriples) {
    GreenRtPlus g;
    set_all_triples(g.key, 0.05f, 0.3f, 0.4f);
    // Registers the grey as the tuned colour, so the sliders act on the triples around it.
    EXPECT_EQ(g.m.registerTuneColor(kGrey, &g.key), 1);
    // Slider 1.0 raises the centre col by 0.3 × 0.5 (0.4 → 0.55), raises two corners by 0.5 (to
    // 0.9) and leaves four untouched.
    g.m.modify_col(1.0f, &g.key);
    int full = 0, untouched = 0;
    for (int t = 0; t < 7; ++t) {
        const float c = g.key.rtplus_radii[t][2];
        if (t == 0)
            EXPECT_EQ(c, float(double(0.4f) + double(0.3f) * 0.5));
        else if (c == 0.4f)
            ++untouched;
        else if (c == float(double(0.4f) + 0.5))
            ++full;
    }
    EXPECT_EQ(full, 2);
    EXPECT_EQ(untouched, 4);
    // Slider 0.5 puts every col back to 0.4, so moves are measured from the state at registration.
    g.m.modify_col(0.5f, &g.key);
    for (const auto& t : g.key.rtplus_radii)
        EXPECT_EQ(t[2], 0.4f);
    // Slider 0 lowers the centre key by 0.3 × 0.5 (0.3 → 0.15).
    g.m.modify_key(0.0f, &g.key);
    EXPECT_EQ(g.key.rtplus_radii[0][1], float(double(0.3f) - double(0.3f) * 0.5));
}

TEST(RtPlusModel, SamplingToolsClampTheirRadiusKind) {
    GreenRtPlus g;
    set_all_triples(g.key, 0.3f, 0.7f, 0.7f);
    g.key.rtplus_radii[0][0] = 1.5f;
    g.key.rtplus_radii[2][0] = -0.2f;
    // Bases are clamped into 0..1: 1.5 becomes 1 and -0.2 becomes 0. Centre key and col are then
    // raised to the new base of 1. Triple 2's key (0.7) and triple 4's base (0.3) stay as they
    // were.
    g.m.csm_jut_base(&kGrey, 0, &g.key);
    EXPECT_EQ(g.key.rtplus_radii[0][0], 1.0f);
    EXPECT_EQ(g.key.rtplus_radii[2][0], 0.0f);
    EXPECT_EQ(g.key.rtplus_radii[0][1], 1.0f) << "key raised to base by the consistency rule";
    EXPECT_EQ(g.key.rtplus_radii[0][2], 1.0f);
    EXPECT_EQ(g.key.rtplus_radii[2][1], 0.7f);
    EXPECT_EQ(g.key.rtplus_radii[4][0], 0.3f);
}

TEST(RtPlusModel, MatteSpongeMakesTheSampledColourOpaque) {
    GreenRtPlus g;
    set_all_triples(g.key, 0.05f, 0.6f, 0.6f);
    g.m.translate(&g.key);
    // Before sponging, the grey is partly transparent.
    ASSERT_LT(g.key_one(kGrey).a, 60000);
    EXPECT_EQ(g.m.matteSponge(&kGrey, 1, &g.key), 1);
    g.m.translate(&g.key);
    EXPECT_EQ(g.key_one(kGrey).a, 65535);
    // After the sponge, key never exceeds col on any triple.
    for (const auto& t : g.key.rtplus_radii)
        EXPECT_LE(t[1], t[2]);
}

TEST(RtPlusModel, RadiusSettersAndWeightave) {
    GreenRtPlus g;
    const fixcoef before = g.key;
    // Indices -1 and 7 fall outside 0..6, so each setter returns -1 and changes nothing.
    for (int bad : {-1, 7}) {
        EXPECT_EQ(g.m.modifyBase(0.2f, bad, &g.key), -1);
        EXPECT_EQ(g.m.modifyKey(0.2f, bad, &g.key), -1);
        EXPECT_EQ(g.m.modifyCol(0.2f, bad, &g.key), -1);
    }
    EXPECT_EQ(std::memcmp(&before, &g.key, sizeof before), 0);
    EXPECT_EQ(g.m.modifyKey(0.25f, 6, &g.key), 1);
    EXPECT_EQ(g.key.rtplus_radii[6][1], 0.25f);

    fixcoef a = blank_key(), b = blank_key(), out = blank_key();
    set_all_triples(a, 0.1f, 0.2f, 0.4f);
    set_all_triples(b, 0.3f, 0.6f, 0.8f);
    g.m.weightave(&out, &a, &b, 0.75f);
    // out = (1 − w)·a + w·b. For w = 0.75 the key is 0.25 × 0.2 + 0.75 × 0.6 = 0.5.
    EXPECT_EQ(out.rtplus_radii[3][1], 0.25f * 0.2f + 0.75f * 0.6f);
}

TEST(RtPlusModel, NonFiniteValuesKeyWithoutFaults) {
    const auto samples = green_samples(20, 2000);
    std::vector<pixeli> out(samples.size());
    for (float bad : {kNaN, INFINITY, -INFINITY}) {
        fixcoef key = blank_key();
        VelkeyRTPlus m;
        // A non-finite green channel in the backing, after which every tool, the register step and
        // the slider must leave all radii finite.
        key.backing[0] = 8000, key.backing[1] = bad, key.backing[2] = 9000;
        m.initialize(&key);
        set_all_triples(key, 0.05f, 0.3f, 0.5f);
        for (auto tool : {&VelkeyBase::cleanBGColor, &VelkeyBase::matteSponge,
                          &VelkeyBase::spillMinus, &VelkeyBase::detailPlus})
            (m.*tool)(samples.data(), 20, &key);
        m.registerTuneColor(samples[0], &key);
        m.modify_key(0.8f, &key);
        for (const auto& t : key.rtplus_radii)
            for (float r : t)
                EXPECT_TRUE(std::isfinite(r));
        m.translate(&key);
        // The samples also serve as the mask. Only completing without a fault is required here.
        m.pixelproc(samples.data(), samples.data(), nullptr, samples.data(), out.data(), &key, 20);

        key.backing[1] = 40000;
        // A finite backing again, but with non-finite key and base radii going into translate,
        // pixelproc and pixelstat.
        key.rtplus_radii[2][1] = bad;
        key.rtplus_radii[4][0] = bad;
        m.translate(&key);
        m.pixelproc(samples.data(), samples.data(), nullptr, nullptr, out.data(), &key, 20);
        float o[4];
        m.pixelstat(bad, 0, 0, o[0], o[1], o[2], o[3]);
    }
}

TEST(RtPlusRows, SampledGreenKeyClearsTheBackingAndKeepsSubjectsOpaque) {
    fixcoef key = blank_key(VEK_USE_RTPLUS | VEK_KEY_ONLY | VEK_FLOAT_PATH);
    VelkeyRTPlus* m = vek_shared_rtplus();
    EXPECT_EQ(m, g_vekRtPlus);
    // vek_shared_rtplus and the base-class accessor return the same global object.
    EXPECT_EQ(vek_shared_model_rtplus(), static_cast<VelkeyBase*>(m));

    // A wide spread, so that cleaning the backing has to raise the base surface.
    const auto samples = green_samples(300, 5000);
    // Selecting and then cleaning with a 5000-wide spread must lift the centre base above its 0.05
    // start.
    ASSERT_EQ(m->selectBGColor(samples.data(), int(samples.size()), &key), 1);
    ASSERT_EQ(m->cleanBGColor(samples.data(), int(samples.size()), &key), 1);
    EXPECT_GT(key.rtplus_radii[0][0], 0.05f);
    // The key is opened with vekcoef_begin before translate and keying, and closed with
    // vekcoef_finish at the end.
    vekcoef_begin(&key);
    m->translate(&key);

    std::vector<pixeli> out(samples.size());
    vekproc_rtplus(samples.data(), samples.data(), nullptr, nullptr, out.data(), int(out.size()),
                   &key);
    // Every sampled backing pixel is fully cleared.
    for (const auto& o : out)
        EXPECT_EQ(o.a, 0);

    const pixeli subjects[] = {kGrey, {50000, 30000, 25000, 65535}, {65535, 0, 65535, 65535}};
    pixeli res[3];
    vekproc_rtplus_extmask(subjects, subjects, nullptr, nullptr, res, 3, &key);
    EXPECT_GE(res[0].a, 65534) << "grey lies on the key surface";
    EXPECT_TRUE(same(res[1], subjects[1])) << "beyond the spill band: untouched";
    EXPECT_TRUE(same(res[2], subjects[2]));
    vekcoef_finish(&key);
}

} // namespace
