/*
 * Tests the engine's colour correction and its outer-shape slider. The 16-bit calls (fg_colcor,
 * bg_colcor) and the packed 8-bit calls (guifg_colcor, guibg_colcor) are checked against a
 * double-precision reference: a luma/chroma/hue matrix built by changing to the Y, R - Y, B - Y
 * basis, then per-channel levels and gamma. The return codes are checked too: 1 for an identity
 * set, 0 when pixels are corrected, -2 for refused input. Splitting the work across render threads
 * must give the same bytes as a single-threaded run. The last two tests register a tune face with
 * velkey_registtuneaxis and move the key's radii with velkey_modify_color.
 */
#include "engine/colcor.h"
#include "engine/velkey.h"

#include <gtest/gtest.h>

#include "engine_memory.h"
#include "key_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using Params = std::array<float, 12>;
constexpr Params kIdentity = {0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1};

// Every other field of the key is value-initialised, so only the two colour sets differ from a
// zeroed record.
fixcoef key_with(const Params& fg, const Params& bg = kIdentity) {
    fixcoef key{};
    std::copy(fg.begin(), fg.end(), key.fg_ccparam);
    std::copy(bg.begin(), bg.end(), key.bg_ccparam);
    return key;
}

// Deterministic pseudo-random pixels, the alpha channel included, so that a failure reproduces
// from the seed alone.
std::vector<pixeli> random16(size_t n, uint32_t seed) {
    std::vector<pixeli> v(n);
    // The seed is captured by reference, so each call advances the generator; each value is the
    // top 16 bits of the new state.
    const auto next = [&] { return uint16_t((seed = seed * 1664525u + 1013904223u) >> 16); };
    for (pixeli& p : v)
        p = {next(), next(), next(), next()};
    return v;
}

// Display pixels: bytes alpha, B, G, R in memory.
uint32_t pack8(int r, int g, int b, int a) {
    // The bytes are written in memory order through memcpy, so the layout holds on any host byte
    // order.
    const uint8_t bytes[4] = {uint8_t(a), uint8_t(b), uint8_t(g), uint8_t(r)};
    uint32_t w;
    std::memcpy(&w, bytes, 4);
    return w;
}
// Inverse of pack8, returning the channels in r, g, b, a order.
std::array<int, 4> unpack8(uint32_t w) { // r, g, b, a
    uint8_t bytes[4];
    std::memcpy(bytes, &w, 4);
    return {bytes[3], bytes[2], bytes[1], bytes[0]};
}

// --- Reference: the correction in double precision with the exact basis inverse ---------------

// Y, R - Y, B - Y rows, and their inverse solved by hand: R = Y + (R - Y), B = Y + (B - Y),
// G = (Y - 0.3 R - 0.11 B) / 0.59.
constexpr double kB[3][3] = {{0.3, 0.59, 0.11}, {0.7, -0.59, -0.11}, {-0.3, -0.59, 0.89}};
// Multiplying kB by this gives the identity. The middle row comes from substituting R and B into
// the G formula: G = Y - (0.3/0.59)(R - Y) - (0.11/0.59)(B - Y).
constexpr double kBInv[3][3] = {{1, 1, 0}, {1, -0.3 / 0.59, -0.11 / 0.59}, {1, 0, 1}};

// Returns Binv * S * B in row-major order, where S scales Y by luma and rotates and scales the
// chroma plane. Row r gives output channel r. With angle 0, chroma 1 and luma 1, S is the
// identity, so the result is the identity.
std::array<double, 9> exact_matrix(double angle, double chroma, double luma) {
    const double c = chroma * std::cos(angle), s = chroma * std::sin(angle);
    const double S[3][3] = {{luma, 0, 0}, {0, c, s}, {0, -s, c}};
    double SB[3][3] = {};
    for (int r = 0; r < 3; ++r)
        for (int c2 = 0; c2 < 3; ++c2)
            for (int k = 0; k < 3; ++k)
                SB[r][c2] += S[r][k] * kB[k][c2];
    std::array<double, 9> m{};
    for (int r = 0; r < 3; ++r)
        for (int c2 = 0; c2 < 3; ++c2)
            for (int k = 0; k < 3; ++k)
                m[r * 3 + c2] += kBInv[r][k] * SB[k][c2];
    return m;
}

// Levels and gamma on a value of a 0..full scale.
double exact_levels(double v, double low, double high, double gamma, double full) {
    // Maps 0..full linearly onto trunc(low*full)..trunc(high*full). For example, low 0.25 on 65535
    // starts at 16383. A high below the low gives a falling line.
    const double h =
        v * (std::trunc(high * full) - std::trunc(low * full)) / full + std::trunc(low * full);
    return std::pow(std::clamp(h / full, 0.0, 1.0), 1.0 / gamma) * full;
}

// The matrix result is clamped to 0..65535 and truncated before levels. Since the gamma step works
// on a value clamped to 0..1, the output stays within 0..65535.
std::array<int, 3> reference16(const Params& p, const pixeli& px) {
    const auto m = exact_matrix(p[0], p[2], p[1]);
    std::array<int, 3> out{};
    for (int c = 0; c < 3; ++c) {
        const double v = m[3 * c] * px.r + m[3 * c + 1] * px.g + m[3 * c + 2] * px.b;
        out[c] = int(exact_levels(std::trunc(std::clamp(v, 0.0, 65535.0)), p[3 + c], p[6 + c],
                                  p[9 + c], 65535));
    }
    return out;
}

// The 8-bit matrix truncates each of the three products before summing them.
std::array<int, 3> reference8(const Params& p, int r, int g, int b) {
    // Unlike the 16-bit path, the sum here is clamped to 0..255 but not truncated before levels;
    // the result is truncated after.
    const auto m = exact_matrix(p[0], p[2], p[1]);
    std::array<int, 3> out{};
    for (int c = 0; c < 3; ++c) {
        const double v =
            std::trunc(m[3 * c] * r) + std::trunc(m[3 * c + 1] * g) + std::trunc(m[3 * c + 2] * b);
        const double lv =
            exact_levels(std::clamp(v, 0.0, 255.0), p[3 + c], p[6 + c], p[9 + c], 255);
        out[c] = int(std::trunc(std::clamp(lv, 0.0, 255.0)));
    }
    return out;
}

// Scoped thread count: the destructor puts it back to 1 even when an ASSERT leaves the test early,
// so later tests run single-threaded.
struct RenderThreads {
    explicit RenderThreads(int n) { setVelkeyRenderThreads(n); }
    ~RenderThreads() { setVelkeyRenderThreads(1); }
};

// --- Tests --------------------------------------------------------------------------------------

TEST(ColourCorrection, IdentitySetCopiesAndEachLayerUsesItsOwnSet) {
    fixcoef key{};
    // The return value of 1 below depends on these setting an identity set for both layers.
    init_fg_col(&key);
    init_bg_col(&key);
    const auto src = random16(300, 7);
    std::vector<pixeli> dst(src.size());
    EXPECT_EQ(fg_colcor(dst.data(), src.data(), int(src.size()), &key), 1);
    EXPECT_EQ(0, std::memcmp(dst.data(), src.data(), src.size() * sizeof(pixeli)));
    auto in_place = src;
    // Source and destination may be the same buffer.
    EXPECT_EQ(bg_colcor(in_place.data(), in_place.data(), int(src.size()), &key), 1);
    EXPECT_EQ(0, std::memcmp(in_place.data(), src.data(), src.size() * sizeof(pixeli)));

    std::vector<uint32_t> src8(256), dst8(256);
    for (int i = 0; i < 256; ++i)
        src8[i] = pack8(i, 255 - i, (i * 37) % 256, i / 2);
    EXPECT_EQ(guifg_colcor(dst8.data(), src8.data(), 256, &key), 1);
    EXPECT_EQ(dst8, src8);
    // Run in place on src8; dst8 still matches it because the identity leaves src8 unchanged.
    EXPECT_EQ(guibg_colcor(src8.data(), src8.data(), 256, &key), 1);
    EXPECT_EQ(dst8, src8);

    // Only the foreground chroma goes to 0. The foreground calls now return 0 and change pixels,
    // while both background calls still return 1.
    key.fg_ccparam[2] = 0.0f; // foreground to grey; background stays the identity
    EXPECT_EQ(fg_colcor(dst.data(), src.data(), int(src.size()), &key), 0);
    EXPECT_NE(0, std::memcmp(dst.data(), src.data(), src.size() * sizeof(pixeli)));
    EXPECT_EQ(bg_colcor(dst.data(), src.data(), int(src.size()), &key), 1);
    EXPECT_EQ(guifg_colcor(dst8.data(), src8.data(), 256, &key), 0);
    EXPECT_NE(dst8, src8);
    EXPECT_EQ(guibg_colcor(dst8.data(), src8.data(), 256, &key), 1);
}

TEST(ColourCorrection, MatrixMatchesTheExactBasisChange) {
    for (const auto& [angle, chroma, luma] : std::vector<std::array<float, 3>>{
             {0, 1, 1}, {1.5707964f, 1, 1}, {-2.0f, 1.5f, 0.8f}, {0.3f, 0, 2}, {3.0f, 0.25f, 1}}) {
        float m[9];
        makehsvmatrix(m, angle, chroma, luma);
        const auto want = exact_matrix(angle, chroma, luma);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(m[i], want[i], 2e-6) << angle << " entry " << i;
    }
}

// 16-bit: within 2 of the exact result (single-precision matrix, 65537/2^32 tables).
// 8-bit: within 2 of the exact per-product truncation.
TEST(ColourCorrection, KnownCorrectionsAgainstDoublePrecision) {
    struct Case {
        const char* name;
        Params p;
    };
    const Case cases[] = {
        {"hue quarter turn", {1.5707964f, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
        {"hue, chroma and luma", {-2.0f, 0.8f, 1.5f, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
        {"greyscale", {0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
        {"luma gain saturates", {0, 1.3f, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
        {"levels, inverted, gamma", {0, 1, 1, 0.25f, 1, 0, 0.75f, 0, 1, 1, 1, 2.2f}},
        {"gamma 2 with a rotation", {0.5f, 1, 1, 0, 0, 0, 1, 1, 1, 2, 2, 2}},
    };
    // Alphas from 1 to 65535 check that alpha passes through untouched. The 8-bit inputs are the
    // high byte of each channel.
    const std::vector<pixeli> colours = {{40000, 20000, 10000, 1},
                                         {65535, 0, 0, 2},
                                         {0, 65535, 0, 3},
                                         {0, 0, 65535, 4},
                                         {16384, 16384, 16384, 5},
                                         {65535, 65535, 65535, 6},
                                         {0, 0, 0, 7},
                                         {12345, 54321, 30000, 65535}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fixcoef key = key_with(c.p);
        std::vector<pixeli> out(colours.size());
        // No case is the identity set, so both depths must return 0.
        ASSERT_EQ(fg_colcor(out.data(), colours.data(), int(colours.size()), &key), 0);
        std::vector<uint32_t> in8, out8(colours.size());
        for (const pixeli& px : colours)
            in8.push_back(pack8(px.r >> 8, px.g >> 8, px.b >> 8, px.a >> 8));
        ASSERT_EQ(guifg_colcor(out8.data(), in8.data(), int(in8.size()), &key), 0);
        for (size_t i = 0; i < colours.size(); ++i) {
            const auto want = reference16(c.p, colours[i]);
            EXPECT_NEAR(out[i].r, want[0], 2) << i;
            EXPECT_NEAR(out[i].g, want[1], 2) << i;
            EXPECT_NEAR(out[i].b, want[2], 2) << i;
            EXPECT_EQ(out[i].a, colours[i].a);
            const auto got8 = unpack8(out8[i]);
            const auto want8 =
                reference8(c.p, colours[i].r >> 8, colours[i].g >> 8, colours[i].b >> 8);
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(got8[ch], want8[ch], 2) << i << " ch " << ch;
            // The 8-bit alpha must equal the high byte of the 16-bit alpha, unchanged.
            EXPECT_EQ(got8[3], colours[i].a >> 8);
        }
    }
}

TEST(ColourCorrection, ExactValuesOfTheTables) {
    // Gamma 2 lifts a mid-grey of 16384 to trunc(sqrt(16384 * 65537 / 2^32) * 65535) = 32767,
    // or to the entry of 16383 (32766) where the near-identity matrix rounds a channel down.
    const fixcoef gamma2 = key_with({0, 1, 1, 0, 0, 0, 1, 1, 1, 2, 2, 2});
    const pixeli grey{16384, 16384, 16384, 65535};
    pixeli out{};
    // Only the pixel values are checked here, not the return code.
    fg_colcor(&out, &grey, 1, &gamma2);
    for (uint16_t v : {out.r, out.g, out.b})
        EXPECT_TRUE(v == 32767 || v == 32766) << v;

    // A high level below the low one inverts the channel: black to white and white to black.
    const fixcoef inverted = key_with({0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1});
    const pixeli ends[2] = {{0, 0, 0, 9}, {65535, 65535, 65535, 9}};
    pixeli inv[2];
    fg_colcor(inv, ends, 2, &inverted);
    EXPECT_EQ(inv[0].r, 65535);
    EXPECT_EQ(inv[1].r, 0);

    // 8-bit greyscale: each product is truncated alone, so white (76.5 + 150.45 + 28.05) gives
    // 76 + 150 + 28 = 254, and pure red 76.
    const fixcoef grey_key = key_with({0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1});
    // Alphas of 200 and 17 must survive greyscale conversion unchanged.
    const uint32_t in8[2] = {pack8(255, 255, 255, 200), pack8(255, 0, 0, 17)};
    uint32_t out8[2];
    guifg_colcor(out8, in8, 2, &grey_key);
    EXPECT_EQ(unpack8(out8[0]), (std::array<int, 4>{254, 254, 254, 200}));
    EXPECT_EQ(unpack8(out8[1]), (std::array<int, 4>{76, 76, 76, 17}));
}

TEST(ColourCorrection, ThreadSplitsMatchTheSingleThreadRun) {
    // Every group of parameters is active and differs per channel, so a thread split that mixed up
    // channels or offsets would change bytes.
    const fixcoef key = key_with({0.7f, 1.1f, 1.3f, 0.05f, 0.1f, 0, 0.9f, 1, 0.8f, 1.8f, 0.7f, 1});
    // 1001 is 7 * 11 * 13, so it divides evenly among none of 2, 3 or 32 threads, and the last
    // chunk differs in size from the others.
    const auto src = random16(1001, 99);
    std::vector<pixeli> single(src.size());
    ASSERT_EQ(fg_colcor(single.data(), src.data(), int(src.size()), &key), 0);
    for (int threads : {2, 3, 32}) {
        RenderThreads rt(threads);
        std::vector<pixeli> out(src.size());
        ASSERT_EQ(fg_colcor(out.data(), src.data(), int(src.size()), &key), 0);
        EXPECT_EQ(0, std::memcmp(out.data(), single.data(), out.size() * sizeof(pixeli)))
            << threads;
        auto in_place = src;
        // An in-place run must match as well, so one thread's chunk may not read pixels another
        // has already rewritten.
        fg_colcor(in_place.data(), in_place.data(), int(src.size()), &key);
        EXPECT_EQ(0, std::memcmp(in_place.data(), single.data(), out.size() * sizeof(pixeli)))
            << threads;
    }
}

TEST(ColourCorrection, BadInputIsRefusedAndHostileParametersSaturate) {
    const fixcoef key = key_with({0.5f, 1, 1, 0, 0, 0, 1, 1, 1, 2, 2, 2});
    pixeli px[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    uint32_t w[2] = {1, 2};
    // Each of these is refused with -2: a null destination, source or key, or a negative count.
    EXPECT_EQ(fg_colcor(nullptr, px, 2, &key), -2);
    EXPECT_EQ(fg_colcor(px, nullptr, 2, &key), -2);
    EXPECT_EQ(bg_colcor(px, px, 2, nullptr), -2);
    EXPECT_EQ(fg_colcor(px, px, -1, &key), -2);
    EXPECT_EQ(guifg_colcor(nullptr, w, 2, &key), -2);
    EXPECT_EQ(guibg_colcor(w, w, 2, nullptr), -2);
    EXPECT_EQ(guifg_colcor(w, w, -5, &key), -2);
    // A count of 0 succeeds and writes nothing, as the two checks that follow show.
    EXPECT_EQ(fg_colcor(px, px, 0, &key), 0);
    EXPECT_EQ(guifg_colcor(w, w, 0, &key), 0);
    EXPECT_EQ(px[0].r, 1);
    EXPECT_EQ(w[0], 1u);
    // Both of these must return quietly when given a null pointer.
    makehsvmatrix(nullptr, 0, 1, 1);
    velkey_modify_color(nullptr, 1, 0.7f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN angle, infinite gains, huge and NaN levels, and gammas of 0, NaN and -1. Only completion
    // and a return of 0 are required, not particular pixel values.
    for (const Params& p :
         std::vector<Params>{{nan, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1},
                             {0, inf, -inf, 0, 0, 0, 1, 1, 1, 1, 1, 1},
                             {0, 1, 1, 1e30f, -1e30f, nan, -1e30f, 1e30f, 1, 1, 1, 1},
                             {0, 1, 1, 0, 0, 0, 1, 1, 1, 0, nan, -1}}) {
        const fixcoef hostile = key_with(p);
        const auto src = random16(64, 3);
        std::vector<pixeli> out(src.size());
        EXPECT_EQ(fg_colcor(out.data(), src.data(), 64, &hostile), 0);
        std::vector<uint32_t> out8(64);
        EXPECT_EQ(
            guifg_colcor(out8.data(), reinterpret_cast<const uint32_t*>(src.data()), 64, &hostile),
            0);
    }
    // A negative gamma raises every normalised value to a negative power: saturated white.
    const fixcoef negative = key_with({0, 1, 1, 0, 0, 0, 1, 1, 1, -1, -1, -1});
    const pixeli mid{30000, 100, 0, 5};
    pixeli out{};
    fg_colcor(&out, &mid, 1, &negative);
    EXPECT_EQ(out.r, 65535);
    // Blue starts at 0 and still ends at 65535, so even zero saturates under a negative gamma.
    EXPECT_EQ(out.b, 65535);
}

// --- The outer-shape slider ----------------------------------------------------------------------

TEST(ModifyColor, MovesTheRegisteredOuterCornersAndHalfRestoresThem) {
    fixcoef key = make_key();
    // 1 means a face was registered. The tune state then holds the three axes of that face, their
    // weights and their outer radii at registration.
    ASSERT_EQ(velkey_registtuneaxis(from_backing(9000, -14000, 6000), &key), 1);
    const VekTuneState tune = velkey_tune_state();
    for (float w : tune.weights)
        ASSERT_GT(w, 0.05f); // a colour inside its face: every corner moves
    const fixcoef before = key;

    velkey_modify_color(&key, 1, 0.75f); // outward
    for (int i = 0; i < 3; ++i) {
        const int a = tune.axes[i];
        // At 0.75, each registered corner's outer radius becomes its weight times 32767.5 added to
        // its registered radius, floored at 1.
        EXPECT_EQ(key.rad_out[a], std::max(tune.weights[i] * 32767.5f + tune.rad_out[i], 1.0f));
        EXPECT_GT(key.rad_out[a], before.rad_out[a]);
    }
    velkey_modify_color(&key, 1, 0.45f); // inward, still outside the middle surface
    for (int a : tune.axes)
        EXPECT_LT(key.rad_out[a], before.rad_out[a]);
    // Far inward, the outer radii stop at the middle surface. The in <= mid <= out order holds on
    // every axis, and the middle radii never move.
    velkey_modify_color(&key, 1, 0.0f); // far inward: held at the middle surface
    for (int a = 0; a < VEK_NUM_AXES; ++a) {
        EXPECT_LE(key.rad_in[a], key.rad_mid[a]);
        EXPECT_LE(key.rad_mid[a], key.rad_out[a]);
        EXPECT_EQ(key.rad_mid[a], before.rad_mid[a]);
    }
    // 0.5 is the neutral point: the inner and outer radii return bit for bit to their registered
    // values.
    velkey_modify_color(&key, 1, 0.5f);
    EXPECT_EQ(0, std::memcmp(key.rad_out, before.rad_out, sizeof key.rad_out));
    EXPECT_EQ(0, std::memcmp(key.rad_in, before.rad_in, sizeof key.rad_in));

    // With apply at 0, the slider leaves the polyhedra alone.
    velkey_modify_color(&key, 0, 0.9f); // apply 0: the polyhedra stay
    EXPECT_EQ(0, std::memcmp(key.rad_out, before.rad_out, sizeof key.rad_out));
}

TEST(ModifyColor, DrivesTheModelsAndSkipsThePolyhedraWithoutARegisteredFace) {
    fixcoef key = make_key(VEK_USE_RT);
    vekcoef_finish(&key); // the slider works on the shape, not on a prepared record
    ASSERT_EQ(velkey_registtuneaxis(from_backing(9000, -14000, 6000), &key), 1);
    const float col = key.rt_radii[2];
    velkey_modify_color(&key, 1, 0.7f);
    // The model radius moves by the slider value minus 0.5: 0.7 gives +0.2, and 0.9 below gives
    // +0.4.
    EXPECT_NEAR(key.rt_radii[2], col + 0.2f, 1e-6);
    velkey_modify_color(&key, 1, 0.5f);
    EXPECT_FLOAT_EQ(key.rt_radii[2], col);

    // Registering a colour on the backing itself fails with -1. After that the slider still moves
    // the model radius but leaves the outer radii as they were.
    ASSERT_EQ(velkey_registtuneaxis(from_backing(0, 0, 0), &key), -1); // on the backing
    const fixcoef before = key;
    velkey_modify_color(&key, 1, 0.9f);
    EXPECT_EQ(0, std::memcmp(key.rad_out, before.rad_out, sizeof key.rad_out));
    EXPECT_NEAR(key.rt_radii[2], col + 0.4f, 1e-6);
}

} // namespace
