/*
 * Tests VelkeyRT, the chroma-distance keyer, mostly on a green backing. A record from blank_key is
 * given a backing by set_center_backing, which picks the grey mode and sets the three rt_radii
 * (base, key, col). translate then turns the radii into the pixel state, such as alpha_gain and
 * alpha_offset, and only after that are pixels keyed through pixelproc and its mask, float and
 * status forms. The sampling, step, slider and consistency tests change the radii and check their
 * bounds and order, and the last test runs the shared instance through the row routines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/models/rows.h"
#include "engine/models/rt.h"
#include "engine/velkey.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// This is the backing GreenRt is set on, so keying it must give fully clear black.
constexpr pixeli kBackingPx{8000, 40000, 9000, 65535};
constexpr pixeli kGrey{32768, 32768, 32768, 65535};
constexpr pixeli kMagenta{65535, 0, 65535, 65535};
constexpr pixeli kClear{0, 0, 0, 0};

bool same(const pixeli& a, const pixeli& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// gen_axtable runs before initialize_data, and center_tol is fixed at 1 so each test starts from
// the same tolerance.
fixcoef blank_key(int32_t flags = VEK_KEY_ONLY) {
    gen_axtable();
    fixcoef key{};
    initialize_data(&key);
    key.flags = flags;
    key.center_tol = 1.0f;
    return key;
}

// A model and record set up on the green backing (8000, 40000, 9000): base 0.05, key = col = d.
struct GreenRt {
    // translate must follow set_center_backing because it derives the pixel state from the radii
    // the backing just set; tests that change the radii call it again.
    explicit GreenRt(int32_t flags = VEK_KEY_ONLY) : key(blank_key(flags)) {
        rt.set_center_backing(8000, 40000, 9000, &key);
        rt.translate(&key);
    }
    pixeli key_one(const pixeli& p) const {
        pixeli out;
        rt.pixelproc(&p, &p, nullptr, &out, &key, 1);
        return out;
    }
    fixcoef key;
    VelkeyRT rt;
};

// Backing samples: the green backing with deterministic noise of +-spread per channel.
std::vector<pixeli> green_samples(int n, int spread) {
    std::vector<pixeli> s(n);
    uint32_t seed = 7;
    auto noise = [&] {
        // A linear congruential step with a fixed seed of 7, so every run draws the same samples.
        seed = seed * 1664525u + 1013904223u;
        // The low 8 bits are dropped and the rest is mapped onto -spread..spread; a spread of 4000
        // uses modulus 8001.
        return int((seed >> 8) % uint32_t(2 * spread + 1)) - spread;
    };
    for (auto& p : s)
        p = {uint16_t(8000 + noise()), uint16_t(40000 + noise()), uint16_t(9000 + noise()), 65535};
    return s;
}

// Mode 0 is a coloured backing, 1 a dark grey and 2 a bright grey. 1.5259022e-05 is about 1/65535,
// so green 20000 normalises to 0.3052 and a dark grey gets (1 - 0.3052) * 1.732 = 1.203, while
// green 50000 gives the bright radius 0.763 * 1.732 = 1.321. Green 32767 falls just under 0.5 and
// stays dark, while 32768 falls just over and turns bright.
TEST(RtModel, GreyBackingsAreDetectedByChromaDistanceAndGreen) {
    // The first two backings have chroma distance exactly 0.05f, which is just above 0.05, and
    // the float below it; grey backings are bright from a normalised green of 0.5 on.
    const struct {
        float r, g, b;
        int mode;
        float key_radius; // set_center_backing's key and col
    } cases[] = {
        {16084.046875f, 20000, 20187.859375f, 0, 0.05f},
        {46076.9375f, 50000, 50174.546875f, 0, 0.05f},
        {15948.21875f, 20000, 19921.65625f, 1, float((1.0 - 20000 * 1.5259022e-05f) * 1.732)},
        {45890.109375f, 50000, 49799.03125f, 2, float(50000 * 1.5259022e-05f * 1.732)},
        {32767, 32767, 32767, 1, float((1.0 - 32767 * 1.5259022e-05f) * 1.732)},
        {32768, 32768, 32768, 2, float(32768 * 1.5259022e-05f * 1.732)},
    };
    for (const auto& c : cases) {
        fixcoef key = blank_key();
        VelkeyRT rt;
        rt.set_center_backing(c.r, c.g, c.b, &key);
        EXPECT_EQ(rt.bw_mode, c.mode) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(key.rt_radii[0], 0.05f);
        EXPECT_EQ(key.rt_radii[1], c.key_radius);
        EXPECT_EQ(key.rt_radii[2], c.key_radius);
        EXPECT_EQ(key.backing[0], c.r);
    }
}

// near is 100, 200 and 100 levels off the backing and still inside base, so it clears completely.
TEST(RtModel, FreshGreenKeyClearsTheBackingAndKeepsGreyOpaque) {
    const GreenRt m;
    EXPECT_EQ(m.rt.bw_mode, 0);
    EXPECT_TRUE(same(m.key_one(kBackingPx), kClear));
    EXPECT_EQ(m.key_one(kGrey).a, 65535);
    EXPECT_EQ(m.key_one(kMagenta).a, 65535);
    const pixeli near{8100, 39800, 9100, 65535}; // inside base
    EXPECT_TRUE(same(m.key_one(near), kClear));
}

TEST(RtModel, TransferMeasuresChromaDistanceFromTheBacking) {
    const GreenRt m;
    float x, y, z;
    // transfer takes channels normalised to 0..1 and returns the distance from the backing in z;
    // grey lands exactly on the key radius, with y at 0.
    m.rt.transfer(8000 / 65535.0f, 40000 / 65535.0f, 9000 / 65535.0f, &x, &y, &z);
    EXPECT_NEAR(z, 0.0f, 1e-6f);
    m.rt.transfer(0.5f, 0.5f, 0.5f, &x, &y, &z);
    EXPECT_NEAR(z, m.key.rt_radii[1], 1e-6f) << "grey lies at distance d";
    EXPECT_NEAR(y, 0.0f, 1e-6f);
}

// Each tool is reached through a pointer to a VelkeyBase member; counts of 0 and -5 must return -1
// and leave the record byte-identical to the copy taken before.
TEST(RtModel, ToolsRejectEmptySampleSetsAndChangeNothing) {
    using Tool = int (VelkeyBase::*)(const pixeli*, int, fixcoef*);
    const Tool tools[] = {
        &VelkeyBase::cleanBGColor, &VelkeyBase::cleanFGColor,  &VelkeyBase::selectBGColor,
        &VelkeyBase::matteSponge,  &VelkeyBase::restoreDetail, &VelkeyBase::makeFGTrans,
        &VelkeyBase::popDecolor,   &VelkeyBase::spillSponge,   &VelkeyBase::spillMinus,
        &VelkeyBase::spillPlus,    &VelkeyBase::matteMinus,    &VelkeyBase::mattePlus,
        &VelkeyBase::detailMinus,  &VelkeyBase::detailPlus};
    for (const Tool tool : tools) {
        for (int count : {0, -5}) {
            GreenRt m;
            const fixcoef before = m.key;
            EXPECT_EQ((m.rt.*tool)(&kGrey, count, &m.key), -1);
            EXPECT_EQ(std::memcmp(&before, &m.key, sizeof before), 0);
        }
    }
}

TEST(RtModel, SamplingToolsMoveRadiiToTheSamplesExtremeDistance) {
    GreenRt m;
    const auto samples = green_samples(50, 4000);
    // zmin and zmax are the samples' nearest and farthest distances, which the tools must
    // reproduce exactly.
    float zmin = 1e9f, zmax = -1e9f;
    for (const auto& s : samples) {
        float x, y, z;
        m.rt.transfer(s.r * 1.5259022e-05f, s.g * 1.5259022e-05f, s.b * 1.5259022e-05f, &x, &y, &z);
        zmin = std::min(zmin, z), zmax = std::max(zmax, z);
    }
    ASSERT_GT(zmax, 0.05f) << "some samples lie beyond the default base";

    // cleanBGColor widens base to the farthest sample, and restoreDetail pulls it to the nearest,
    // floored at 0.
    EXPECT_EQ(m.rt.cleanBGColor(samples.data(), 50, &m.key), 1);
    EXPECT_EQ(m.key.rt_radii[0], zmax);
    m.rt.restoreDetail(samples.data(), 50, &m.key);
    EXPECT_EQ(m.key.rt_radii[0], std::max(zmin, 0.0f));
    // Denting the outer radius onto backing samples drags key and base down with it.
    m.rt.cleanFGColor(samples.data(), 50, &m.key);
    EXPECT_EQ(m.key.rt_radii[2], std::max(zmin, 0.0f));
    EXPECT_LE(m.key.rt_radii[1], m.key.rt_radii[2]);
    EXPECT_LE(m.key.rt_radii[0], m.key.rt_radii[1]);
}

TEST(RtModel, StepToolsStayInBoundsAndKeepTheOrder) {
    GreenRt m;
    float* r = m.key.rt_radii;
    // Five detailPlus steps take base from 0.05 down to its floor of 0.
    for (int i = 0; i < 5; ++i)
        m.rt.detailPlus(&kGrey, 1, &m.key);
    EXPECT_EQ(r[0], 0.0f) << "base never below 0";

    const float col = r[2];
    // spillMinus adds 0.04 to col in double and rounds back to float, so the expected value is
    // built the same way.
    m.rt.spillMinus(&kGrey, 1, &m.key);
    EXPECT_EQ(r[2], float(double(col) + 0.04)) << "step added in double";

    for (int i = 0; i < 40; ++i)
        m.rt.spillPlus(&kGrey, 1, &m.key);
    EXPECT_EQ(r[2], r[1]) << "col held at key";

    for (int i = 0; i < 40; ++i)
        m.rt.spillSponge(&kGrey, 1, &m.key);
    EXPECT_EQ(r[2], 1.0f) << "spill sponge stops at 1";

    const float key_before = r[1];
    // Fifteen detailMinus steps lift base past the old key, and key is pushed up to stay equal to
    // base.
    for (int i = 0; i < 15; ++i)
        m.rt.detailMinus(&kGrey, 1, &m.key);
    EXPECT_GT(r[0], key_before);
    EXPECT_EQ(r[1], r[0]) << "key pushed up by base";
    EXPECT_GE(r[2], r[1]);

    for (int i = 0; i < 30; ++i)
        m.rt.mattePlus(&kGrey, 1, &m.key);
    EXPECT_EQ(r[1], r[0]) << "key held at base";
}

TEST(RtModel, ConsistencyRulesRestoreTheOrder) {
    using Rule = void (VelkeyBase::*)(fixcoef*);
    // With radii 0.5, 0.3, 0.2 out of order, the plain rule and obey_base raise key and col to
    // base. obey_key moves the other two to key's 0.3, and obey_col brings all three to col's 0.2;
    // an ordered set is left as it is.
    const struct {
        Rule rule;
        float in[3], out[3];
    } cases[] = {
        {&VelkeyBase::csm_remove_inconsistency, {0.5f, 0.3f, 0.2f}, {0.5f, 0.5f, 0.5f}},
        {&VelkeyBase::csm_remove_inconsistency_obey_base, {0.5f, 0.3f, 0.2f}, {0.5f, 0.5f, 0.5f}},
        {&VelkeyBase::csm_remove_inconsistency_obey_key, {0.5f, 0.3f, 0.2f}, {0.3f, 0.3f, 0.3f}},
        {&VelkeyBase::csm_remove_inconsistency_obey_col, {0.5f, 0.3f, 0.2f}, {0.2f, 0.2f, 0.2f}},
        {&VelkeyBase::csm_remove_inconsistency_obey_key, {0.1f, 0.3f, 0.6f}, {0.1f, 0.3f, 0.6f}},
    };
    for (const auto& c : cases) {
        fixcoef key = blank_key();
        VelkeyRT rt;
        std::copy_n(c.in, 3, key.rt_radii);
        (rt.*c.rule)(&key);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(key.rt_radii[i], c.out[i]);
    }
}

TEST(RtModel, SlidersOffsetFromTheRegisteredRadii) {
    GreenRt m;
    float* r = m.key.rt_radii;
    r[0] = 0.1f, r[1] = 0.3f, r[2] = 0.4f;
    // registerTuneColor records the radii; each slider then sets its radius to the recorded value
    // plus (value - 0.5). So 1.0 puts col at 0.9, and for key, 0 gives -0.2, which is floored to 0
    // and then raised to base's 0.1.
    EXPECT_EQ(m.rt.registerTuneColor(kGrey, &m.key), 1);
    m.rt.modify_col(1.0f, &m.key);
    EXPECT_EQ(r[2], float(1.0 - 0.5 + double(0.4f)));
    m.rt.modify_col(0.5f, &m.key);
    EXPECT_EQ(r[2], 0.4f);
    m.rt.modify_key(0.0f, &m.key);
    EXPECT_EQ(r[1], 0.1f) << "floored at 0, then raised to base";
    m.rt.modify_key(0.5f, &m.key);
    EXPECT_EQ(r[1], 0.3f);
    m.rt.modify_base(0.0f, &m.key);
    EXPECT_EQ(r[0], 0.0f);
}

TEST(RtModel, WeightaveInterpolatesTheRadii) {
    fixcoef a = blank_key(), b = blank_key(), out = blank_key();
    const float ra[3] = {0.1f, 0.2f, 0.4f}, rb[3] = {0.3f, 0.6f, 0.8f};
    std::copy_n(ra, 3, a.rt_radii);
    std::copy_n(rb, 3, b.rt_radii);
    // The weight goes to the second record: col becomes 0.75 * 0.4 + 0.25 * 0.8 = 0.5.
    VelkeyRT().weightave(&out, &a, &b, 0.25f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out.rt_radii[i], 0.75f * ra[i] + 0.25f * rb[i]);
}

TEST(RtModel, FixedPointFormSaturates) {
    // The fixed form scales by 65536 (0.5 gives 32768) and saturates at 2^28 = 268435456, which
    // 5000 and -infinity both reach. 1.00001 gives 65536.66, truncated to 65536, and NaN gives 0;
    // an unfixed value passes through.
    const struct {
        float value;
        bool fixed;
        float out;
    } cases[] = {{0.5f, true, 32768},
                 {-0.5f, true, -32768},
                 {1e-3f, false, 1e-3f},
                 {5000, true, 268435456},
                 {-INFINITY, true, -268435456},
                 {1.00001f, true, 65536}, // truncated
                 {kNaN, true, 0}};
    for (const auto& c : cases) {
        float out = -1;
        VelkeyBase::float_to_fix(out, c.value, c.fixed);
        EXPECT_EQ(out, c.out) << c.value;
    }
}

TEST(RtModel, CoincidentBaseAndKeyGiveAStepAtDistanceOne) {
    GreenRt m;
    m.key.rt_radii[0] = m.key.rt_radii[1] = 0.3f;
    // With base equal to key there is no ramp: the gain saturates at 2^28 and the offset is minus
    // gain times 65535, which puts the step at distance 1 rather than at the radius.
    m.rt.translate(&m.key);
    EXPECT_EQ(m.rt.alpha_gain, 268435456.0f);
    EXPECT_EQ(m.rt.alpha_offset, -268435456.0f * 65535.0f);
    EXPECT_EQ(m.key_one(kGrey).a, 0) << "grey lies at d < 1";
    EXPECT_EQ(m.key_one(kMagenta).a, 65535) << "magenta lies beyond 1";

    // Both at 0 (0/0 offset): a step at 0, so every non-backing colour is opaque.
    m.key.rt_radii[0] = m.key.rt_radii[1] = 0.0f;
    // With both radii at 0 the offset comes out 0, so the step sits at distance 0 and even a
    // colour near the backing stays opaque.
    m.rt.translate(&m.key);
    EXPECT_EQ(m.rt.alpha_offset, 0.0f);
    EXPECT_EQ(m.key_one(kGrey).a, 65535);
    EXPECT_EQ(m.key_one({9000, 38000, 9000, 65535}).a, 65535);
}

TEST(RtModel, BlackBackingPassesPixelsThrough) {
    fixcoef key = blank_key();
    VelkeyRT rt;
    rt.set_center_backing(0, 0, 0, &key);
    rt.translate(&key);
    // Each colour is kept and alpha is forced to 65535, whatever the input alpha, including 7 and
    // 0.
    const pixeli pixels[] = {{1000, 30000, 2000, 7}, kGrey, kMagenta, {65535, 65535, 65535, 0}};
    for (const auto& p : pixels) {
        pixeli out;
        rt.pixelproc(&p, &p, nullptr, &out, &key, 1);
        EXPECT_TRUE(same(out, pixeli{p.r, p.g, p.b, 65535}));
    }
}

TEST(RtModel, MatteSourceWithinToleranceIsClearWhateverTheForeground) {
    GreenRt m;
    m.key.rt_radii[0] = 0.0f; // no base: only the tolerance clears near-backing colours
    m.rt.translate(&m.key);
    // Here center_tol applies to the matte source, and near, 655 off per channel, lies inside it.
    // The foreground, passed first to pixelproc, is tested with tolerance 1. far is 657 off in red
    // and is kept.
    m.key.center_tol = 656.35f;
    const pixeli near{8655, 39345, 9655, 65535}; // 655 off in every channel
    const pixeli far{8657, 40000, 9000, 65535};
    const struct {
        pixeli matte, fg;
        bool clear;
    } cases[] = {
        {near, kGrey, true},                              // the matte source decides
        {kGrey, kBackingPx, true},                        // then the foreground, with tolerance 1
        {kGrey, pixeli{8001, 40000, 9000, 65535}, false}, // 1 off: outside tolerance 1
        {kGrey, kGrey, false},
        {far, far, false},
    };
    for (const auto& c : cases) {
        pixeli out;
        m.rt.pixelproc(&c.fg, &c.matte, nullptr, &out, &m.key, 1);
        EXPECT_EQ(same(out, kClear), c.clear) << c.matte.r << " / " << c.fg.r;
    }
    // One array (matte source = foreground): the tolerance applies to it.
    pixeli out;
    m.rt.pixelproc(&near, &near, nullptr, &out, &m.key, 1);
    EXPECT_TRUE(same(out, kClear));
}

TEST(RtModel, FillComesFromTheRecordOrTheReplacementLayer) {
    // A colour in the spill band, half way from the backing to grey.
    const pixeli p{20384, 36384, 20884, 65535};
    const pixeli backing_repl = kBackingPx, other_repl{60000, 1000, 60000, 65535};
    for (int32_t flags : {0, VEK_KEY_ONLY, VEK_SOLID_REPL}) {
        GreenRt m(flags);
        m.key.repl_color = {8000, 40000, 9000, 65535}; // the backing: no colour change
        // With flags 0 the layer supplies the fill, otherwise the record's repl_color does, so the
        // magenta layer is ignored; the fill always equals the backing, so only alpha changes.
        const pixeli* repl = flags ? &other_repl : &backing_repl;
        pixeli out;
        m.rt.pixelproc(&p, &p, repl, &out, &m.key, 1);
        EXPECT_GT(out.a, 0);
        EXPECT_LT(out.a, 65535);
        EXPECT_TRUE(same(out, pixeli{p.r, p.g, p.b, out.a})) << "flags " << flags;
    }
    // Toward a magenta replacement the colour moves by the spill weight.
    GreenRt m(0);
    pixeli out;
    m.rt.pixelproc(&p, &p, &other_repl, &out, &m.key, 1);
    EXPECT_GT(out.r, p.r);
    EXPECT_LT(out.g, p.g);
}

TEST(RtModel, MaskScalesTheAlpha) {
    GreenRt m;
    const pixeli row[3] = {kGrey, kMagenta, {20384, 36384, 20884, 65535}};
    pixeli plain[3], masked[3];
    // The mask's green channel lowers alpha: 0 leaves the plain output, 65535 clears alpha but
    // keeps the colour, and 32768 on opaque grey leaves 32767 after truncation.
    m.rt.pixelproc(row, row, nullptr, plain, &m.key, 3);

    const pixeli none[3] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    m.rt.pixelproc_mask(row, row, nullptr, none, masked, &m.key, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(same(masked[i], plain[i]));

    const pixeli full[3] = {{0, 65535, 0, 0}, {0, 65535, 0, 0}, {0, 65535, 0, 0}};
    m.rt.pixelproc_mask(row, row, nullptr, full, masked, &m.key, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(same(masked[i], pixeli{plain[i].r, plain[i].g, plain[i].b, 0}));

    const pixeli half{0, 32768, 0, 0};
    m.rt.pixelproc_mask(row, row, nullptr, &half, masked, &m.key, 1);
    EXPECT_EQ(masked[0].a, uint16_t(float(65535 - 32768) * 65535.0f * (1.0f / 65535.0f)));
}

TEST(RtModel, FloatFormsFollowTheSixteenBitRule) {
    GreenRt m(0);
    const pixeli pixels[] = {
        kBackingPx, kGrey, kMagenta, {20384, 36384, 20884, 65535}, {3000, 45000, 2000, 65535}};
    const pixelf black{0, 0, 0, 65535};
    for (const auto& p : pixels) {
        const pixeli repl16{0, 0, 0, 65535};
        pixeli out16;
        m.rt.pixelproc(&p, &p, &repl16, &out16, &m.key, 1);
        const pixelf f{float(p.r), float(p.g), float(p.b), float(p.a)};
        pixelf raw, clamped, status;
        // Raw alpha truncates to the 16-bit level, and the float pixelproc clamps colour to
        // 0..65535 without touching alpha. Status is black when clear, white when opaque, and blue
        // at alpha's level in between.
        m.rt.super_pixelproc(&f, &f, &black, &raw, &m.key);
        m.rt.pixelproc(&f, &f, &black, &clamped, &m.key);
        m.rt.status_pixelproc(&f, &f, &black, &status, &m.key);
        EXPECT_EQ(uint16_t(raw.a), out16.a);
        EXPECT_EQ(clamped.a, raw.a);
        EXPECT_EQ(clamped.r, std::clamp(raw.r, 0.0f, 65535.0f));
        EXPECT_EQ(uint16_t(clamped.g), out16.g);
        // Status: clear black, opaque white, otherwise blue at the alpha's level.
        const float a = float(out16.a);
        const bool solid = out16.a == 0 || out16.a == 65535;
        EXPECT_EQ(status.r, solid ? a : 0.0f);
        EXPECT_EQ(status.g, solid ? a : 0.0f);
        EXPECT_EQ(status.b, a);
    }
    // Just past base, toward a black fill, green overshoots below 0 unclamped; the slot form
    // clamps it.
    const pixelf spill{12954, 38554, 13754, 65535};
    pixelf raw, clamped;
    m.key.rt_radii[2] = 0.9f;
    m.rt.translate(&m.key);
    m.rt.super_pixelproc(&spill, &spill, &black, &raw, &m.key);
    m.rt.pixelproc(&spill, &spill, &black, &clamped, &m.key);
    EXPECT_GT(raw.a, 0.0f);
    EXPECT_LT(raw.g, 0.0f);
    EXPECT_EQ(clamped.g, 0.0f);
}

TEST(RtModel, NonFiniteValuesKeyWithoutFaults) {
    fixcoef key = blank_key();
    VelkeyRT rt;
    const auto samples = green_samples(20, 2000);
    std::vector<pixeli> out(samples.size());
    // There are no expectations: the test passes if every step completes with a NaN or infinite
    // backing and then key radius; the samples also serve as the mask.
    for (float bad : {kNaN, INFINITY}) {
        key.backing[0] = key.backing[1] = bad;
        key.backing[2] = 9000;
        rt.initialize(&key);
        rt.cleanBGColor(samples.data(), 20, &key);
        rt.translate(&key);
        rt.pixelproc(samples.data(), samples.data(), nullptr, out.data(), &key, 20);
        key.rt_radii[1] = bad;
        rt.translate(&key);
        rt.pixelproc_mask(samples.data(), samples.data(), nullptr, samples.data(), out.data(), &key,
                          20);
    }
}

TEST(RtRows, SampledGreenKeyClearsTheBackingAndKeepsSubjectsOpaque) {
    fixcoef key = blank_key(VEK_USE_RT | VEK_KEY_ONLY | VEK_FLOAT_PATH);
    VelkeyRT* rt = vek_shared_rt();
    EXPECT_EQ(rt, g_vekRt);
    EXPECT_EQ(vek_shared_model_rt(), static_cast<VelkeyBase*>(rt));

    const auto samples = green_samples(400, 3000);
    // The 400 samples lie within 3000 of the backing; after selection and cleaning, the backing's
    // green must be within 300 of 40000.
    ASSERT_EQ(rt->selectBGColor(samples.data(), int(samples.size()), &key), 1);
    ASSERT_EQ(rt->cleanBGColor(samples.data(), int(samples.size()), &key), 1);
    EXPECT_NEAR(key.backing[1], 40000, 300);
    vekcoef_begin(&key);
    rt->translate(&key);

    std::vector<pixeli> out(samples.size());
    // Row routines take foreground, matte source, two null pointers, output, count and record, and
    // both forms must clear every sample.
    vekproc_rt(samples.data(), samples.data(), nullptr, nullptr, out.data(), int(out.size()), &key);
    for (const auto& o : out)
        EXPECT_EQ(o.a, 0);
    vekproc_rt_extmask(samples.data(), samples.data(), nullptr, nullptr, out.data(),
                       int(out.size()), &key);
    for (const auto& o : out)
        EXPECT_EQ(o.a, 0);

    // Grey lies exactly on the key radius, so rounding may leave it one level short.
    const pixeli subjects[] = {kGrey, {50000, 30000, 25000, 65535}, kMagenta};
    pixeli res[3];
    vekproc_rt(subjects, subjects, nullptr, nullptr, res, 3, &key);
    EXPECT_GE(res[0].a, 65534);
    // The reddish subject lies beyond the spill band and must come back byte for byte.
    EXPECT_TRUE(same(res[1], subjects[1])) << "beyond the spill band: untouched";
    EXPECT_TRUE(same(res[2], subjects[2]));
    vekcoef_finish(&key);
}

} // namespace
