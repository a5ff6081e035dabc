/*
 * Tests the keying rule and the routines built on it against a plain per-pixel restatement that
 * uses only getsegment and crosspoint. Every row routine must match it exactly, for all eight
 * combinations of float path, key-only and external mask. Other tests pin hand-worked values along
 * the red axis, the defaults of a fresh key record, the grain-widened near-backing tolerance, the
 * clearing by a separate matte source, and the single-pixel, status, float and 8-bit forms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "key_fixture.h"

namespace {

constexpr pixeli kZero{0, 0, 0, 0};

bool same(const pixeli& a, const pixeli& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Clamps to 0..65535 and then truncates toward zero, so 65535.9 gives 65535 and 0.9 gives 0; the
// expected values rely on truncation, not rounding.
uint16_t clamp_trunc(float v) {
    return v <= 0 ? 0 : v >= 65535 ? 65535 : uint16_t(v);
}

// The keying rule written out plainly, one pixel at a time, on the public geometry queries.
struct Variant {
    bool float_path, key_only, ext_mask;
};

// Expected output for one pixel, where p is the keyed colour and r the replacement. The steps run
// in order: mask clear, near-backing clear, inner-surface clear, opaque beyond the outer surface,
// and otherwise the ramp.
pixeli reference(const pixeli& p, const pixeli& r, const pixeli* mask, Variant v,
                 const fixcoef& key) {
    // A mask green of 65535 clears the pixel before any geometry on every variant, even without
    // the external-mask flag.
    if (mask && mask->g == 65535) return kZero;
    const float* k = key.backing;
    float t[3];
    int mid;
    // The float path compares against the exact backing with center_tol. The integer path
    // truncates the backing to int and uses center_tol_i, which is why the grain test sees 656
    // treated differently on the two paths.
    if (v.float_path) {
        if (std::fabs(p.r - k[0]) < key.center_tol && std::fabs(p.g - k[1]) < key.center_tol &&
            std::fabs(p.b - k[2]) < key.center_tol)
            return kZero;
        crosspoint(float(p.r), float(p.g), float(p.b), t, &mid,
                   getsegment(float(p.r), float(p.g), float(p.b), &key), &key);
    } else {
        if (std::abs(p.r - int(k[0])) < key.center_tol_i &&
            std::abs(p.g - int(k[1])) < key.center_tol_i &&
            std::abs(p.b - int(k[2])) < key.center_tol_i)
            return kZero;
        crosspoint(int(p.r), int(p.g), int(p.b), t, &mid,
                   getsegment(int(p.r), int(p.g), int(p.b), &key), &key);
    }
    // t holds, per surface, its radius over the pixel's distance from the backing along the
    // pixel's ray, so a value below 1 means the pixel lies outside that surface. At d = 9000 on
    // the red axis, t_in = 2/3, t_out = 20/9 and t_mid = 4/3.
    const float t_in = t[0], t_out = t[1], t_mid = t[2];
    if (t_in >= 1) return kZero;
    pixeli out;
    // At or beyond the outer surface the pixel keeps its colour and is opaque, with no replacement
    // blend.
    if (t_out <= 1) {
        out = {p.r, p.g, p.b, 65535};
    } else {
        // Blend weight, 0 on the inner surface and 1 on the outer: at d = 9000 it is (1/3) /
        // (14/9) = 3/14.
        const float l = (1 - t_in) / (t_out - t_in);
        auto channel = [&](uint16_t pc, float kc, uint16_t rc) -> uint16_t {
            if (!v.float_path) kc = float(int(kc));
            // Pushes the colour out along its ray to the outer surface: red 8000 + 9000 × 20/9 =
            // 28000 at d = 9000. The integer path truncates both the backing and this result.
            float q = (pc - kc) * t_out + kc;
            if (!v.float_path) q = float(int(q));
            if (v.key_only) return clamp_trunc(q);
            if (!v.float_path) {
                // Integer blend: a negative q floors at 0, the difference from the replacement is
                // scaled by l, and the sum is truncated before clamping.
                const int d = std::max(int(q), 0) - rc;
                return clamp_trunc(float(int(rc + d * l)));
            }
            // Float blend, e.g. red 1000 + 27000 × 3/14 ≈ 6785 over a replacement red of 1000.
            return clamp_trunc(rc + (std::max(q, 0.0f) - rc) * l);
        };
        out = {channel(p.r, k[0], r.r), channel(p.g, k[1], r.g), channel(p.b, k[2], r.b), 65535};
        // When crosspoint reports a middle surface and the pixel lies inside it, alpha becomes
        // partial: (1/3) / (2/3) × 65535 gives 32767 at d = 9000.
        if (mid && t_mid > 1) out.a = clamp_trunc((1 - t_in) / (t_mid - t_in) * 65535);
    }
    // With the external-mask flag, alpha is scaled by (65535 − mask green) times about 1/65535 and
    // truncated, so green 32768 turns 65535 into 32767.
    if (v.ext_mask && mask) out.a = uint16_t(out.a * ((65535 - mask->g) * 1.5259022e-05f));
    return out;
}

int32_t flags_of(Variant v) {
    return (v.float_path ? VEK_FLOAT_PATH : 0) | (v.key_only ? VEK_KEY_ONLY : 0) |
           (v.ext_mask ? VEK_EXTMASK : 0);
}

const Variant kVariants[] = {{false, false, false}, {false, false, true}, {false, true, false},
                             {false, true, true},   {true, false, false}, {true, false, true},
                             {true, true, false},   {true, true, true}};

TEST(KeyRecord, InitialisationDefaults) {
    fixcoef key;
    // Fills the record with 0x5a bytes first, so any field initialize_data leaves unwritten keeps
    // that pattern and shows up in the checks.
    std::memset(&key, 0x5a, sizeof key);
    initialize_data(&key);
    EXPECT_EQ(key.flags, 0);
    EXPECT_EQ(key.user_int1, 0);
    EXPECT_EQ(key.user_int2, 5);
    EXPECT_EQ(key.repl_color.a, 0x5a5a) << "alpha of repl_color is left alone";
    EXPECT_EQ(key.rad_out[65], 0.0f);
    EXPECT_EQ(key.tuner, nullptr);
    EXPECT_EQ(key.light_grid, 12);
    EXPECT_EQ(key.light_thresh, 2550);
    // Entries that still read 0x5a5a5a5a are ones initialize_data must leave alone.
    const int32_t wipe[12] = {-1,     0x5a5a5a5a, -1, 0x5a5a5a5a, -1, 0x5a5a5a5a,
                              999999, 999999,     -1, 0x5a5a5a5a, -1, 0x5a5a5a5a};
    EXPECT_EQ(0, std::memcmp(key.garb_wipe, wipe, sizeof wipe));
    const float identity[12] = {0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(0, std::memcmp(key.fg_ccparam, identity, sizeof identity));
    EXPECT_EQ(0, std::memcmp(key.bg_ccparam, identity, sizeof identity));

    fixcoef copy;
    EXPECT_EQ(copyKEYp(&copy, &key), &copy);
    EXPECT_EQ(0, std::memcmp(&copy, &key, sizeof key));
}

TEST(KeyRecord, GrainWidensTheNearBackingTolerance) {
    // A tiny inner surface, so that only the near-backing test can clear these pixels.
    fixcoef key = make_key(0, 10, 2000, 4000);
    EXPECT_EQ(key.center_tol, 1.0f);
    EXPECT_EQ(key.center_tol_i, 1);
    key.grain_type = 1;
    key.grain_tol = 0.01f;
    vekcoef_begin(&key);
    EXPECT_FLOAT_EQ(key.center_tol, 656.35f);
    EXPECT_EQ(key.center_tol_i, 656);
    EXPECT_FLOAT_EQ(key.center_tol8, 3.55f);
    EXPECT_EQ(key.center_tol8_i, 3);

    for (Variant v : kVariants) {
        // vekcoef_begin is rerun after each flag change and before pixproc is used, the order
        // every test here follows.
        key.flags = flags_of(v);
        vekcoef_begin(&key);
        // 655 is within the tolerance on every axis on both paths, and 657 is outside it on both.
        // 656 on red alone separates the paths, because the integer tolerance truncates to 656 and
        // the test is strict.
        const pixeli in[3] = {from_backing(655, -655, 655), from_backing(656, 0, 0),
                              from_backing(0, 0, 657)};
        pixeli out[3];
        key.pixproc(in, in, in, nullptr, out, 3, &key);
        EXPECT_EQ(out[0].a, 0);
        EXPECT_EQ(out[1].a == 0, v.float_path) << "656 is near only below 656.35";
        EXPECT_NE(out[2].a, 0);
    }
}

TEST(KeyRecord, ZeroRadiiKeyOnlyTheBackingItself) {
    gen_axtable();
    // A value-initialised record with no sphere shapes made, so every plane stays at zero.
    fixcoef key{};
    initialize_data(&key);
    for (int c = 0; c < 3; ++c)
        key.backing[c] = kBacking[c];
    auto img = zone_picture(16, 16);
    for (Variant v : kVariants) {
        key.flags = flags_of(v);
        vekcoef_begin(&key);
        for (int f = 0; f < VEK_NUM_FACES; ++f)
            for (float c : key.plane_mid[f])
                ASSERT_EQ(c, 0.0f);
        std::vector<pixeli> out(img.size());
        key.pixproc(img.data(), img.data(), img.data(), nullptr, out.data(), int(img.size()), &key);
        // The first zone_picture pixel is cleared; every other one keeps its colour with full
        // alpha, on all eight variants.
        EXPECT_TRUE(same(out[0], kZero));
        for (size_t i = 1; i < img.size(); ++i) {
            const pixeli expected{img[i].r, img[i].g, img[i].b, 65535};
            ASSERT_TRUE(same(out[i], expected)) << i;
        }
    }
}

TEST(KeyingRule, HandValuesAlongTheRedAxis) {
    // Along an axis the ratios are radius / distance: t_in = 6000/d, t_mid = 12000/d,
    // t_out = 20000/d. Key-only colour lands on the outer surface: R = 8000 + 20000.
    struct Case {
        int d;
        pixeli key_only;
        pixeli blended; // over replacement (1000, 2000, 3000)
    };
    // d = 5000 lies inside the inner surface (t_in = 1.2). At 9000 the pixel is in the ramp with
    // half alpha. At 15000 t_mid = 0.8, so alpha is full but the colour still blends (t_out =
    // 4/3). At 25000 t_out = 0.8 and the pixel is kept.
    const Case cases[] = {
        {5000, kZero, kZero},
        {9000, {28000, 40000, 9000, 32767}, {6785, 10142, 4285, 32767}},
        {15000, {28000, 40000, 9000, 65535}, {18357, 26428, 6857, 65535}},
        {25000, {33000, 40000, 9000, 65535}, {33000, 40000, 9000, 65535}},
    };
    const pixeli repl{1000, 2000, 3000, 65535};
    for (const Case& c : cases) {
        for (bool key_only : {true, false}) {
            fixcoef key = make_key(VEK_FLOAT_PATH | (key_only ? VEK_KEY_ONLY : 0));
            const pixeli p = from_backing(c.d, 0, 0);
            pixeli out;
            key.pixproc(&p, &p, &repl, nullptr, &out, 1, &key);
            const pixeli& e = key_only ? c.key_only : c.blended;
            EXPECT_NEAR(out.r, e.r, 1) << c.d;
            EXPECT_NEAR(out.g, e.g, 1) << c.d;
            EXPECT_NEAR(out.b, e.b, 1) << c.d;
            EXPECT_NEAR(out.a, e.a, 1) << c.d;
        }
    }
}

TEST(KeyingRule, EveryRoutineFollowsTheRuleInEveryZone) {
    auto img = zone_picture(64, 64);
    std::vector<pixeli> repl(img.size()), mask(img.size());
    for (size_t i = 0; i < img.size(); ++i) {
        repl[i] = {uint16_t(i * 37), uint16_t(60000 - i * 11), uint16_t(i * 5), 65535};
        // Mask greens cycle through none, full, about half and a little, so both the full-clear
        // branch and the scaling branch are reached.
        const uint16_t m[] = {0, 65535, 32768, 1000};
        mask[i] = {0, m[i % 4], 0, 0};
    }
    for (Variant v : kVariants) {
        fixcoef key = make_key(flags_of(v));
        ASSERT_EQ(key.pixproc, vek_select_row_routine(flags_of(v)));
        for (const pixeli* m :
             {static_cast<const pixeli*>(nullptr), static_cast<const pixeli*>(mask.data())}) {
            std::vector<pixeli> out(img.size());
            key.pixproc(img.data(), img.data(), repl.data(), m, out.data(), int(img.size()), &key);
            int clear = 0, opaque = 0, partial = 0;
            for (size_t i = 0; i < img.size(); ++i) {
                const pixeli e = reference(img[i], repl[i], m ? m + i : nullptr, v, key);
                ASSERT_TRUE(same(out[i], e))
                    << "variant " << flags_of(v) << " pixel " << i << " got " << out[i].r << ","
                    << out[i].g << "," << out[i].b << "," << out[i].a << " want " << e.r << ","
                    << e.g << "," << e.b << "," << e.a;
                clear += e.a == 0;
                opaque += e.a == 65535;
                partial += e.a != 0 && e.a != 65535;
            }
            // Each zone must occur, so the match covers clear, opaque and ramp pixels and not just
            // one branch.
            EXPECT_GT(clear, 0);
            EXPECT_GT(opaque, 0);
            EXPECT_GT(partial, 0);
        }
    }
}

TEST(KeyingRule, MaskOfHalfGreenHalvesAnOpaqueAlpha) {
    // A pixel about 42400 from the backing, far beyond the outer surface, so only the mask can
    // change its alpha: (65535 − 32768) / 65535 × 65535 truncates to 32767.
    const pixeli p = from_backing(30000, -30000, 0), mask{0, 32768, 0, 0};
    for (Variant v : kVariants) {
        fixcoef key = make_key(flags_of(v));
        pixeli out;
        key.pixproc(&p, &p, &p, &mask, &out, 1, &key);
        EXPECT_EQ(out.a, v.ext_mask ? 32767 : 65535);
    }
}

TEST(KeyingRule, SeparateMatteSourceDecidesTransparencyFirst) {
    fixcoef key = make_key(VEK_KEY_ONLY);
    const pixeli subject = from_backing(30000, -30000, 0);
    const pixeli backing = from_backing(0, 0, 0);
    struct Case {
        pixeli fg, matte;
        bool clear;
    };
    // Each case gives the foreground, the matte source and whether the result must be clear.
    // Subject over a backing matte, backing over a subject matte, and a pixel inside the inner
    // surface over a subject matte all clear. Only subject over subject stays, opaque with the
    // foreground colour.
    for (const Case& c :
         {Case{subject, backing, true}, Case{backing, subject, true}, Case{subject, subject, false},
          Case{from_backing(3000, 0, 0), subject, true}}) {
        for (Variant v : kVariants) {
            key.flags = flags_of(v);
            vekcoef_begin(&key);
            const pixeli fg[1] = {c.fg}, matte[1] = {c.matte};
            pixeli out;
            // The matte source goes in the second argument and the replacement in the third.
            key.pixproc(fg, matte, fg, nullptr, &out, 1, &key);
            EXPECT_EQ(out.a == 0, c.clear);
            if (!c.clear) {
                EXPECT_TRUE(same(out, pixeli{c.fg.r, c.fg.g, c.fg.b, 65535}));
            }
        }
    }
}

TEST(KeyPixel, AgreesWithTheIntegerRoutinesAndHandlesMasks) {
    auto img = zone_picture(32, 32);
    const pixeli repl{5000, 6000, 7000, 65535};
    for (bool key_only : {false, true}) {
        fixcoef key = make_key(key_only ? VEK_KEY_ONLY : 0);
        std::vector<pixeli> rows(img.size()), single(img.size());
        std::vector<pixeli> r(img.size(), repl);
        key.pixproc(img.data(), img.data(), r.data(), nullptr, rows.data(), int(img.size()), &key);
        for (size_t i = 0; i < img.size(); ++i) {
            key_pixel(&img[i], &img[i], &repl, &single[i], &key);
            ASSERT_TRUE(same(rows[i], single[i])) << i;
        }
    }

    // Without a row routine, vekproc keys pixel by pixel: a mask of 0 leaves the output alone.
    fixcoef key = make_key(VEK_KEY_ONLY | VEK_EXTMASK);
    key.pixproc = nullptr;
    const pixeli p[3] = {from_backing(30000, -30000, 0), from_backing(30000, -30000, 0),
                         from_backing(30000, -30000, 0)};
    const pixeli mask[3] = {{0, 0, 0, 0}, {0, 65535, 0, 0}, {0, 32768, 0, 0}};
    pixeli out[3] = {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}};
    vekproc(p, nullptr, p, nullptr, mask, out, 3, &key);
    EXPECT_TRUE(same(out[0], pixeli{1, 2, 3, 4}));
    EXPECT_TRUE(same(out[1], kZero));
    EXPECT_EQ(out[2].a, 32767);
}

TEST(KeyPixel, SingleForms) {
    fixcoef key = make_key();
    key.repl_color = {100, 200, 300, 65535};
    const pixeli ramp = from_backing(9000, 0, 0);
    pixeli a, b;
    // key_npm_procd takes its replacement from key.repl_color, so it matches key_pixel given that
    // colour.
    key_npm_procd(&ramp, &a, &key);
    key_pixel(&ramp, &ramp, &key.repl_color, &b, &key);
    EXPECT_TRUE(same(a, b));

    // The _nm run keys with VEK_KEY_ONLY alone and restores the flags.
    key.flags = VEK_SOLID_REPL | VEK_EXTMASK;
    const int32_t before = key.flags;
    vekproc_procd_nm(&ramp, &a, 1, &key);
    EXPECT_EQ(key.flags, before);
    // d = 9000 lies in the ramp, where the middle surface gives half alpha.
    EXPECT_NEAR(a.a, 32767, 1);
}

TEST(SuperKeyNpm, FloatRuleOnEveryZone) {
    fixcoef key = make_key(VEK_KEY_ONLY | VEK_FLOAT_PATH);
    // The backing, off by less than 1 per channel, falls to the near-backing test. d = 3000 is
    // inside the inner surface, d = 25000 is beyond the outer one, and d = 9000 is in the ramp.
    const pixelf backing{8000.2f, 40000.4f, 8999.7f, 1}, inside{11000, 40000, 9000, 1},
        subject{33000.25f, 40000, 9000, 1}, ramp{17000, 40000, 9000, 1};
    pixelf out;
    super_key_npm(&backing, &backing, nullptr, &out, &key);
    EXPECT_EQ(out.a, 0.0f);
    super_key_npm(&inside, &inside, nullptr, &out, &key);
    EXPECT_EQ(out.a, 0.0f);
    super_key_npm(&subject, &subject, nullptr, &out, &key);
    EXPECT_EQ(out.r, 33000.25f) << "opaque pixels keep their float colour";
    EXPECT_EQ(out.a, 65535.0f);
    super_key_npm(&ramp, &ramp, nullptr, &out, &key);
    EXPECT_NEAR(out.r, 28000, 0.5);
    // Float alpha is not truncated: half of 65535 is 32767.5.
    EXPECT_NEAR(out.a, 32767.5, 1);

    // Blend toward the replacement with l = (1 - t_in) / (t_out - t_in) = 3/14 at d = 9000.
    key.flags = VEK_FLOAT_PATH;
    const pixelf repl{1000, 2000, 3000, 65535};
    super_key_npm(&ramp, &ramp, &repl, &out, &key);
    EXPECT_NEAR(out.r, 1000 + 27000 * 3.0f / 14, 0.5);
    EXPECT_NEAR(out.g, 2000 + 38000 * 3.0f / 14, 0.5);

    // A run scales the alpha by the mask only with VEK_EXTMASK.
    const pixelf mask{0, 32768, 0, 0};
    key.flags = VEK_FLOAT_PATH | VEK_KEY_ONLY | VEK_EXTMASK;
    super_vekproc(&subject, nullptr, &subject, nullptr, &mask, &out, 1, &key);
    // 65535 scaled by (65535 − 32768) times the factor near 1/65535, all in float.
    EXPECT_FLOAT_EQ(out.a, 32767.0f * 65535 * 1.5259022e-05f);
}

TEST(StatusForms, ClassifyEveryZone) {
    fixcoef key = make_key();
    struct Case {
        pixeli p;
        pixeli status;
        pixeli status3;
        pixeli colour3;
    };
    // In the status records alpha carries the alpha and blue carries the blend weight times 65535,
    // so 3/14 gives about 14043 at d = 9000. The colour form puts the ramp pixel on the outer
    // surface.
    const Case cases[] = {
        {from_backing(0, 0, 0), kZero, kZero, kZero},
        {from_backing(3000, 0, 0), kZero, kZero, kZero},
        {from_backing(25000, 0, 0),
         {0, 65535, 65535, 65535},
         {0, 0, 65535, 65535},
         from_backing(25000, 0, 0)},
        // d = 9000: colour ramp 3/14, alpha 1/2, colour on the outer surface.
        {from_backing(9000, 0, 0),
         {0, 0, 14043, 32767},
         {0, 0, 14043, 32767},
         {28000, 40000, 9000, 32767}},
    };
    for (const Case& c : cases) {
        pixeli s, s3, c3;
        key_npm_status(&c.p, &s, &key);
        key_npm3(&c.p, &c3, &s3, &key);
        for (auto [got, want] : {std::pair{s, c.status}, {s3, c.status3}, {c3, c.colour3}}) {
            EXPECT_NEAR(got.r, want.r, 1);
            EXPECT_NEAR(got.g, want.g, 1);
            EXPECT_NEAR(got.b, want.b, 1);
            EXPECT_NEAR(got.a, want.a, 1);
        }
    }
    pixeli row[2] = {cases[2].p, cases[3].p}, status[2], single;
    // The row status routine must agree with key_npm_status on a ramp pixel that follows an opaque
    // one.
    vekstatproc(row, nullptr, nullptr, nullptr, status, 2, &key);
    key_npm_status(&row[1], &single, &key);
    EXPECT_TRUE(same(status[1], single));
}

TEST(Keying8, WidensKeysAndTakesTheHighBytes) {
    fixcoef key = make_key(VEK_KEY_ONLY | VEK_EXTMASK);
    std::vector<pixel_bgr8> fg;
    for (int i = 0; i < 256; ++i)
        fg.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i / 3)});
    fg.push_back({35, 156, 31}); // the backing's high bytes
    std::vector<pixel_bgr8> mask(fg.size(), pixel_bgr8{0, 128, 0}), out(fg.size());
    std::vector<uint8_t> alpha(fg.size());
    vekproc_8(fg.data(), nullptr, fg.data(), nullptr, mask.data(), out.data(), alpha.data(),
              int(fg.size()), &key);
    for (size_t i = 0; i < fg.size(); ++i) {
        // Widening by 257 maps 0..255 onto 0..65535 exactly (255 × 257 = 65535).
        const pixeli wide{uint16_t(fg[i].r * 257), uint16_t(fg[i].g * 257), uint16_t(fg[i].b * 257),
                          65535};
        pixeli o;
        key_pixel(&wide, &wide, nullptr, &o, &key);
        ASSERT_EQ(out[i].r, o.r >> 8);
        ASSERT_EQ(out[i].g, o.g >> 8);
        ASSERT_EQ(out[i].b, o.b >> 8);
        // Alpha is the high byte of the 16-bit alpha times (255 − mask green) / 255, with mask
        // green 128, truncated to a byte.
        ASSERT_EQ(alpha[i], uint8_t(float(o.a >> 8) * (float(255 - 128) * 0.0039215689f)));
    }
}

} // namespace
