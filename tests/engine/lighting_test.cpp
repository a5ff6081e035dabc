// Adjust lighting and the hybrid matte, judged by what they are for: an unevenly lit backing
// becomes one that a key made from its centre colour clears, the simulated background is a
// clean plate of the backing, and the hybrid key keeps the core of the subject solid.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/lighting.h"
#include "engine/velkey.h"
#include "engine_memory.h"

namespace {

constexpr int W = 160, H = 120;
constexpr float kIdeal[3] = {8000, 40000, 9000};     // the backing under full light
constexpr float kSubject[3] = {52000, 26000, 18000}; // a skin-like subject
constexpr int kBlobX = 112, kBlobY = 56, kBlobR = 22;

// Light falls linearly from 1 at x = 0 to 0.6 at x = W − 1, so the backing's green goes from 40000
// on the left to 24000 on the right.
float light_at(int x) {
    return 1.0f - 0.4f * float(x) / float(W - 1);
} // 40 % fall-off

// Disc of radius 22 centred at (112, 56), on the dimmer right side; pixels exactly on the edge
// count as backing.
bool in_subject(int x, int y) {
    return (x - kBlobX) * (x - kBlobX) + (y - kBlobY) * (y - kBlobY) < kBlobR * kBlobR;
}

// Noise-free backing at column x under the same fall-off, truncated. The simulated-background test
// measures its error against this.
pixeli ideal_backing_at(int x) {
    const float f = light_at(x);
    return {uint16_t(kIdeal[0] * f), uint16_t(kIdeal[1] * f), uint16_t(kIdeal[2] * f), 65535};
}

// The backing lit from the left with a little sensor noise, and a subject blob lit the same.
std::vector<pixeli> uneven_screen() {
    std::vector<pixeli> img(size_t(W) * H);
    uint32_t seed = 99;
    // Linear congruential step with a fixed seed, giving repeatable noise in −200..200 per
    // channel.
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(int((seed >> 8) % 401u) - 200);
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float* c = in_subject(x, y) ? kSubject : kIdeal;
            const float f = light_at(x);
            // Each channel draws fresh noise and is clamped into 16 bits; alpha is always opaque.
            auto ch = [&](int i) { return uint16_t(std::clamp(c[i] * f + noise(), 0.f, 65535.f)); };
            img[size_t(y) * W + x] = {ch(0), ch(1), ch(2), 65535};
        }
    return img;
}

// A key-only key around the colour at the centre of the frame: spheres of radii 6000 (inner),
// 12000 (middle) and 20000 (outer).
fixcoef centre_key(const std::vector<pixeli>& img) {
    gen_axtable();
    fixcoef key{};
    initialize_data(&key);
    key.flags = VEK_KEY_ONLY | VEK_FLOAT_PATH;
    // The frame centre, (80, 60), is backing lit at about 0.8, so the key is centred on a colour
    // darker than the ideal backing.
    setcentercolor(&img[size_t(H / 2) * W + W / 2], &key);
    makesphereshape(6000, 0, &key);
    makesphereshape(12000, 1, &key);
    makesphereshape(20000, 2, &key);
    vekcoef_begin(&key);
    return key;
}

struct MatteScore {
    double backing_clear;  // share of backing pixels with alpha 0
    double subject_opaque; // share of subject pixels with alpha 65535
};

// Runs the full 16-bit driver and splits the frame by the known disc, so scoring needs no
// threshold on the output.
MatteScore score(const std::vector<pixeli>& img, fixcoef& key) {
    std::vector<pixeli> out(img.size());
    // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_EQ(doVekProc(img.data(), out.data(), nullptr, nullptr, W, H, &key, nullptr), 1);
    int clear = 0, backing = 0, opaque = 0, subject = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint16_t a = out[size_t(y) * W + x].a;
            if (in_subject(x, y))
                subject++, opaque += a == 65535;
            else
                backing++, clear += a == 0;
        }
    return {double(clear) / backing, double(opaque) / subject};
}

bool same_image(const std::vector<pixeli>& a, const std::vector<pixeli>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

class Lighting : public ::testing::Test {
  protected:
    // Render threads and the outer grid boundary are global settings that some tests change. They
    // go back to 1 and 5 after each test, so later tests start from the same state.
    void TearDown() override {
        setVelkeyRenderThreads(1);
        setVelkeyAdjustLightingOuterGridBoundry(5);
    }
    // Declared before key_ so it is initialised first; centre_key reads its centre pixel.
    const std::vector<pixeli> img_ = uneven_screen();
    fixcoef key_ = centre_key(img_);
};

TEST_F(Lighting, SimulatedForegroundLetsTheCentreColourKeyClearTheBacking) {
    const MatteScore before = score(img_, key_);
    std::vector<pixeli> fg(img_.size());
    ASSERT_EQ(generateAdjustLightingSimulatedFG(img_.data(), fg.data(), W, H, &key_, nullptr), 1);
    const MatteScore after = score(fg, key_);

    // Before correction the centre key clears only about 72 % of the backing. With |kIdeal| ≈
    // 41800, only light levels within 6000 / 41800 ≈ 0.14 of the centre's 0.8 lie inside the inner
    // surface, which leaves out about 23 columns on the left and 22 on the right.
    EXPECT_LT(before.backing_clear, 0.85);
    EXPECT_GT(after.backing_clear, 0.995);
    // The subject must stay opaque both before and after, so the correction does not eat into it.
    EXPECT_GT(before.subject_opaque, 0.99);
    EXPECT_GT(after.subject_opaque, 0.99);
    for (int y = 0; y < H; ++y) // the subject is far from the backing's hue: copied untouched
        for (int x = 0; x < W; ++x)
            if (in_subject(x, y)) {
                const size_t i = size_t(y) * W + x;
                ASSERT_EQ(std::memcmp(&fg[i], &img_[i], sizeof(pixeli)), 0) << x << "," << y;
            }
}

TEST_F(Lighting, DriversRunThePassBeforeKeyingWhenTheRecordAsks) {
    // With VEK_ADJ_LIGHT the driver corrects the source itself, so the plain doVekProc call must
    // reach the same thresholds as the explicit simulated-foreground pass.
    key_.flags |= VEK_ADJ_LIGHT;
    const MatteScore driven = score(img_, key_);
    EXPECT_GT(driven.backing_clear, 0.995);
    EXPECT_GT(driven.subject_opaque, 0.99);

    // The float driver keys the same corrected source, within the float pass's rounding.
    std::vector<pixelf> fgf(img_.size()), outf(img_.size());
    for (size_t i = 0; i < img_.size(); ++i)
        fgf[i] = {float(img_[i].r), float(img_[i].g), float(img_[i].b), 65535.0f};
    // A white level of 65535 keeps the float image on the 16-bit scale.
    ASSERT_EQ(
        doVekProc_Float(fgf.data(), outf.data(), nullptr, nullptr, W, H, 65535, &key_, nullptr), 1);
    int clear = 0, backing = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (!in_subject(x, y)) backing++, clear += outf[size_t(y) * W + x].a == 0.0f;
    EXPECT_GT(double(clear) / backing, 0.99);

    // With the view flag the driver shows the simulated background, opaque.
    key_.flags |= VEK_ADJ_LIGHT_VIEW;
    std::vector<pixeli> out(img_.size()), plate(img_.size());
    ASSERT_EQ(doVekProc(img_.data(), out.data(), nullptr, nullptr, W, H, &key_, nullptr), 1);
    ASSERT_EQ(generateAdjustLightingSimulatedBG(img_.data(), plate.data(), W, H, &key_, nullptr),
              1);
    for (size_t i = 0; i < img_.size(); ++i) {
        ASSERT_EQ(out[i].g, plate[i].g) << i;
        ASSERT_EQ(out[i].a, 65535) << i;
    }
}

TEST_F(Lighting, SimulatedBackgroundIsACleanPlateOfTheIdealBacking) {
    std::vector<pixeli> plate(img_.size());
    ASSERT_EQ(generateAdjustLightingSimulatedBG(img_.data(), plate.data(), W, H, &key_, nullptr),
              1);
    // Worst channel error against the noise-free backing, kept separately inside and outside the
    // disc, because inside there is no backing to measure and the plate is filled in.
    int worst_inside = 0, worst_outside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const pixeli p = plate[size_t(y) * W + x], ideal = ideal_backing_at(x);
            ASSERT_EQ(p.a, 65535);
            const int err = std::max(
                {std::abs(p.r - ideal.r), std::abs(p.g - ideal.g), std::abs(p.b - ideal.b)});
            (in_subject(x, y) ? worst_inside : worst_outside) =
                std::max(err, in_subject(x, y) ? worst_inside : worst_outside);
        }
    EXPECT_LT(worst_outside, 1000); // the 5-pixel inward shift of the outer nodes, plus noise
    EXPECT_LT(worst_inside, 1500);  // grown in from the nodes around the blob
}

TEST_F(Lighting, WeightMapIsHighOnTheBackingAndZeroOnTheSubject) {
    std::vector<pixeli> w(img_.size());
    // Mode 2 writes the weight map. 12 and 2550 are the grid and threshold that initialize_data
    // stores as light_grid and light_thresh.
    ASSERT_EQ(adjust_lighting_pass(img_.data(), w.data(), W, H, 12, 2550, &key_, nullptr, 2), 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const pixeli p = w[size_t(y) * W + x];
            // Grey with opaque alpha everywhere, zero weight on the subject, and over 80 % on the
            // noisy, unevenly lit backing.
            ASSERT_TRUE(p.r == p.g && p.g == p.b && p.a == 65535);
            if (in_subject(x, y))
                ASSERT_EQ(p.r, 0);
            else
                ASSERT_GT(p.r, 0.8 * 65535) << x; // a 25 % saturation change costs 12.5 %
        }
}

// Modes 0, 1 and 2 are the simulated foreground, the simulated background and the weight map. Each
// must come out bit-identical at 1, 3 and 32 threads.
TEST_F(Lighting, ThreadSplitsGiveTheSingleThreadResult) {
    for (int mode : {0, 1, 2}) {
        std::vector<pixeli> first;
        for (int threads : {1, 3, 32}) {
            // The thread count is a global setting, which TearDown resets.
            setVelkeyRenderThreads(threads);
            std::vector<pixeli> out(img_.size());
            ASSERT_EQ(
                adjust_lighting_pass(img_.data(), out.data(), W, H, 12, 2550, &key_, nullptr, mode),
                1);
            if (threads == 1)
                first = out;
            else
                EXPECT_TRUE(same_image(out, first)) << "mode " << mode << " threads " << threads;
        }
    }
}

TEST_F(Lighting, InPlacePassGivesTheSameResult) {
    // Source and destination may be the same buffer; mode 0 there must match the result written
    // into a separate buffer.
    std::vector<pixeli> out(img_.size()), in_place = img_;
    adjust_lighting_pass(img_.data(), out.data(), W, H, 12, 2550, &key_, nullptr, 0);
    adjust_lighting_pass(in_place.data(), in_place.data(), W, H, 12, 2550, &key_, nullptr, 0);
    EXPECT_TRUE(same_image(in_place, out));
}

TEST_F(Lighting, FloatFormsAgreeWithTheSixteenBitOnes) {
    // White 65535 uses the 16-bit scale and white 1 the unit scale.
    for (float white : {65535.0f, 1.0f}) {
        // Inputs half a step above each 16-bit value, so the conversion truncates to it.
        std::vector<pixelf> src;
        for (const pixeli& p : img_)
            src.push_back({(p.r + 0.5f) / 65535.0f * white, (p.g + 0.5f) / 65535.0f * white,
                           (p.b + 0.5f) / 65535.0f * white, white});
        for (int mode : {0, 1}) {
            std::vector<pixeli> ref(img_.size());
            adjust_lighting_pass(img_.data(), ref.data(), W, H, key_.light_grid, key_.light_thresh,
                                 &key_, nullptr, mode);
            std::vector<pixelf> out(img_.size());
            const int rc = mode == 0
                               ? generateAdjustLightingSimulatedFG_Float(src.data(), out.data(), W,
                                                                         H, &key_, nullptr, white)
                               : generateAdjustLightingSimulatedBG_Float(src.data(), out.data(), W,
                                                                         H, &key_, nullptr, white);
            ASSERT_EQ(rc, 1);
            float worst = 0;
            for (size_t i = 0; i < ref.size(); ++i) {
                // Scales the float output back to 16-bit units before comparing; alpha is compared
                // too.
                const float s = 65535.0f / white;
                worst = std::max(
                    {worst, std::abs(out[i].r * s - ref[i].r), std::abs(out[i].g * s - ref[i].g),
                     std::abs(out[i].b * s - ref[i].b), std::abs(out[i].a * s - ref[i].a)});
            }
            // 0.02 of a 16-bit step, so the float pass must land on the 16-bit result and not
            // merely near it.
            EXPECT_LT(worst, 0.02f) << "white " << white << " mode " << mode;
        }
    }
}

TEST_F(Lighting, NothingToCorrectLeavesACopyOfTheSource) {
    // Far from the backing's hue, so no grid node counts as backing; the odd alpha of 1234 must be
    // copied through too.
    std::vector<pixeli> red(img_.size(), pixeli{50000, 9000, 7000, 1234});
    struct Case {
        const char* what;
        const std::vector<pixeli>* src;
        int grid;
    } cases[] = {{"grid 0", &img_, 0}, {"negative grid", &img_, -4}, {"no backing node", &red, 12}};
    for (const Case& c : cases) {
        std::vector<pixeli> out(img_.size(), pixeli{1, 2, 3, 4});
        // A return of 0 means nothing was corrected, and the output is then a byte copy of the
        // source.
        EXPECT_EQ(
            adjust_lighting_pass(c.src->data(), out.data(), W, H, c.grid, 2550, &key_, nullptr, 0),
            0)
            << c.what;
        EXPECT_TRUE(same_image(out, *c.src)) << c.what;
    }
}

// Grid output: N x N node colours, column by column. On the test image's backing red grows
// with x and blue with y by 10 a pixel, so a backing node's colour tells where its 3x3 window
// was; a subject patch in the middle gives the shaping of the scratch key something to find.
TEST_F(Lighting, GridNodesSitOnTheGridWithTheOuterOnesShiftedInwards) {
    // Node spacing is 60 / 12 = 5 pixels across and 48 / 12 = 4 down, giving 13 × 13 nodes.
    constexpr int GW = 61, GH = 49; // 12 cells of 5 x 4 pixels
    std::vector<pixeli> img(size_t(GW) * GH);
    // The subject patch covers x 22..38 and y 18..30, which holds the nodes at x 25, 30, 35 and y
    // 20, 24, 28: nine nodes.
    for (int y = 0; y < GH; ++y)
        for (int x = 0; x < GW; ++x)
            img[size_t(y) * GW + x] =
                x > 21 && x < 39 && y > 17 && y < 31
                    ? pixeli{52000, 26000, 18000, 65535}
                    : pixeli{uint16_t(6000 + 10 * x), 32000, uint16_t(7000 + 10 * y), 65535};
    // Mean of the clamped window around c on an axis of `size` pixels, as 10 x offset.
    auto window = [](int c, int size) {
        int sum = 0;
        for (int d = -1; d <= 1; ++d)
            sum += std::clamp(c + d, 0, size - 1);
        return 10 * sum / 3;
    };
    for (int boundary : {0, 5, 10}) {
        // Boundaries 0, 5 and 10 move the outer nodes inward by that many pixels; 5 is the value
        // TearDown restores.
        setVelkeyAdjustLightingOuterGridBoundry(boundary);
        std::vector<pixeli> grid(13 * 13);
        ASSERT_EQ(
            adjust_lighting_pass(img.data(), nullptr, GW, GH, 12, 2550, &key_, grid.data(), 0), 1);
        int backing_nodes = 0;
        for (int j = 0; j < 13; ++j)
            for (int i = 0; i < 13; ++i) {
                const pixeli n = grid[j * 13 + i];
                const bool outer = i == 0 || j == 0 || i == 12 || j == 12;
                ASSERT_EQ(n.a, outer ? 65535 : n.a) << "outer nodes are backing";
                if (n.a == 0) continue; // grown in from the backing
                backing_nodes++;
                // j counts columns (x) and i rows (y). A backing node's red and blue then reveal
                // where its 3x3 window sat: j = 0 with boundary 5 samples around x = 5 and reads
                // red 6050.
                const int x = j * 5 + (j == 0 ? boundary : j == 12 ? -boundary : 0);
                const int y = i * 4 + (i == 0 ? boundary : i == 12 ? -boundary : 0);
                ASSERT_EQ(n.r, 6000 + window(x, GW)) << boundary << " node " << j << "," << i;
                ASSERT_EQ(n.b, 7000 + window(y, GH)) << boundary << " node " << j << "," << i;
                ASSERT_EQ(n.g, 32000);
            }
        // At most 24 nodes may be non-backing: the nine inside the patch leave room for 15 more
        // near it.
        EXPECT_GT(backing_nodes, 13 * 13 - 25);
    }
}

TEST_F(Lighting, OuterGridBoundaryIsClampedToZeroToTen) {
    // Each pair is the value set and the value read back.
    const int cases[][2] = {{-3, 0}, {0, 0}, {7, 7}, {10, 10}, {25, 10}};
    for (const auto& c : cases) {
        setVelkeyAdjustLightingOuterGridBoundry(c[0]);
        EXPECT_EQ(getVelkeyAdjustLightingOuterGridBoundry(), c[1]) << c[0];
    }
}

TEST_F(Lighting, GridSizeGivesTheNodeCount) {
    // Each pair is the grid size and the node count per side. Up to 99 the count is one more than
    // the grid, while 100 and 200 give 99.
    const int cases[][2] = {{1, 2}, {12, 13}, {99, 100}, {100, 99}, {200, 99}};
    for (const auto& c : cases) {
        // 101 × 101 sentinel pixels; only changed ones are counted, so the count is the number of
        // nodes written.
        std::vector<pixeli> grid(101 * 101, pixeli{1, 2, 3, 4});
        ASSERT_EQ(
            adjust_lighting_pass(img_.data(), nullptr, W, H, c[0], 2550, &key_, grid.data(), 0), 1);
        const auto written = std::count_if(grid.begin(), grid.end(), [](const pixeli& p) {
            return p.r != 1 || p.g != 2 || p.b != 3 || p.a != 4;
        });
        EXPECT_EQ(written, c[1] * c[1]) << "grid " << c[0];
    }
}

TEST_F(Lighting, BadInputIsRefusedOrHandledWithoutCrashing) {
    std::vector<pixeli> out(img_.size());
    // Each of these returns −2: a null source, a null key, a null output with no grid, zero width,
    // negative height, the unknown mode 3, a null key through the foreground wrapper, and a white
    // level of 0.
    EXPECT_EQ(adjust_lighting_pass(nullptr, out.data(), W, H, 12, 2550, &key_, nullptr, 0), -2);
    EXPECT_EQ(adjust_lighting_pass(img_.data(), out.data(), W, H, 12, 2550, nullptr, nullptr, 0),
              -2);
    EXPECT_EQ(adjust_lighting_pass(img_.data(), nullptr, W, H, 12, 2550, &key_, nullptr, 0), -2);
    EXPECT_EQ(adjust_lighting_pass(img_.data(), out.data(), 0, H, 12, 2550, &key_, nullptr, 0), -2);
    EXPECT_EQ(adjust_lighting_pass(img_.data(), out.data(), W, -1, 12, 2550, &key_, nullptr, 0),
              -2);
    EXPECT_EQ(adjust_lighting_pass(img_.data(), out.data(), W, H, 12, 2550, &key_, nullptr, 3), -2);
    EXPECT_EQ(generateAdjustLightingSimulatedFG(img_.data(), out.data(), W, H, nullptr, nullptr),
              -2);
    std::vector<pixelf> outf(img_.size()), srcf(img_.size(), pixelf{8000, 32000, 7000, 65535});
    EXPECT_EQ(generateAdjustLightingSimulatedBG_Float(srcf.data(), outf.data(), W, H, &key_,
                                                      nullptr, 0.0f),
              -2);

    // Images smaller than the grid, down to a single column or row, are corrected from the
    // grid without reading outside it.
    const int sizes[][2] = {{1, 40}, {40, 1}, {1, 1}, {3, 3}, {7, 150}};
    for (const auto& s : sizes) {
        // A flat colour near the backing. Grid 99 exceeds every side here, and mode 1 builds the
        // plate, whose green must stay at the source's 32000.
        std::vector<pixeli> src(size_t(s[0]) * s[1], pixeli{6500, 32000, 7200, 65535});
        std::vector<pixeli> dst(src.size());
        const int rc =
            adjust_lighting_pass(src.data(), dst.data(), s[0], s[1], 99, 2550, &key_, nullptr, 1);
        EXPECT_EQ(rc, 1) << s[0] << "x" << s[1];
        for (const pixeli& p : dst)
            EXPECT_NEAR(p.g, 32000, 1) << s[0] << "x" << s[1];
    }
}

// The clean-plate form: the pixel moves by (backing - plate) times its weight.
TEST(LightingPlate, PixelsMoveByTheBackingErrorTimesTheirWeight) {
    // Backing minus plate is (1000, 4000, 1000). A weight-1 pixel gains all of it and a
    // half-weight one half of it, so (4000, 20000, 4500) becomes (4500, 22000, 5000).
    const float backing[3] = {8000, 40000, 9000};
    const pixeli plate{7000, 36000, 8000, 65535};
    struct Case {
        pixeli src;
        pixeli expected;
        int tolerance;
    } cases[] = {
        {{8000, 40000, 9000, 9}, {9000, 44000, 10000, 65535}, 0},    // the backing: weight 1
        {{4000, 20000, 4500, 9}, {4500, 22000, 5000, 65535}, 1},     // half its chroma: weight 1/2
        {{30000, 30000, 30000, 9}, {30000, 30000, 30000, 65535}, 0}, // grey: weight 0, copied
        {{50000, 20000, 9000, 9}, {50000, 20000, 9000, 65535}, 0},   // another hue: copied
    };
    for (const Case& c : cases) {
        pixeli out;
        ASSERT_EQ(
            generateDiffKeyBasedAdjustLightingSimulatedFG(&c.src, &plate, &out, 1, 1, backing), 1);
        EXPECT_NEAR(out.r, c.expected.r, c.tolerance);
        EXPECT_NEAR(out.g, c.expected.g, c.tolerance);
        EXPECT_NEAR(out.b, c.expected.b, c.tolerance);
        EXPECT_EQ(out.a, 65535);
    }
}

// --- Hybrid matte -------------------------------------------------------------------------------

constexpr int HW = 64, HH = 48;
// Far from the backing, so the red half stays opaque under both keys.
constexpr pixeli kRed{45000, 12000, 9000, 65535};
constexpr pixeli kKhaki{15000, 34000, 15000, 65535}; // about 11000 from the backing

float disc_distance(int x, int y) {
    return std::hypot(float(x - 32), float(y - 24));
}

// Green backing with noise; a disc of radius 15 with a soft 3-pixel edge, its left half red and
// its right half a greenish khaki.
std::vector<pixeli> hybrid_picture() {
    std::vector<pixeli> img(size_t(HW) * HH);
    uint32_t seed = 5;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(int((seed >> 8) % 601u) - 300);
    };
    for (int y = 0; y < HH; ++y)
        for (int x = 0; x < HW; ++x) {
            // The subject weight is 1 up to distance 13.5 and 0 from 16.5, linear between, giving
            // a 3-pixel edge around radius 15. Noise enters only through the backing share.
            const float a = std::clamp((15.0f - disc_distance(x, y)) / 3.0f + 0.5f, 0.0f, 1.0f);
            const pixeli s = x < 32 ? kRed : kKhaki;
            auto mix = [&](uint16_t subject, float backing) {
                return uint16_t(float(subject) * a + (backing + noise()) * (1.0f - a));
            };
            img[size_t(y) * HW + x] = {mix(s.r, 8000), mix(s.g, 40000), mix(s.b, 9000), 65535};
        }
    return img;
}

// Key-only, on the integer path, around the ideal backing; the three radii are truncated to int
// and set the inner, middle and outer spheres.
fixcoef sphere_key(float in, float mid, float out) {
    gen_axtable();
    fixcoef key{};
    initialize_data(&key);
    key.flags = VEK_KEY_ONLY;
    const pixeli backing{8000, 40000, 9000, 65535};
    setcentercolor(&backing, &key);
    makesphereshape(int(in), 0, &key);
    makesphereshape(int(mid), 1, &key);
    makesphereshape(int(out), 2, &key);
    vekcoef_begin(&key);
    return key;
}

// Main: a soft key whose inner surface swallows the khaki; core: a hard key keeping it solid.
fixcoef main_key() {
    // Its inner radius of 13000 exceeds the khaki's 11000, so this key alone clears the khaki
    // half.
    return sphere_key(13000, 16000, 20000);
}
fixcoef core_key() {
    // Its outer radius of 8000 is below 11000, so this key keeps the khaki opaque.
    return sphere_key(2000, 4000, 8000);
}

std::vector<pixelf> as_float(const std::vector<pixeli>& img) {
    std::vector<pixelf> f;
    for (const pixeli& p : img)
        f.push_back({float(p.r), float(p.g), float(p.b), float(p.a)});
    return f;
}

// Largest single-channel difference, alpha included, over the integer image's length.
float worst_difference(const std::vector<pixelf>& f, const std::vector<pixeli>& i) {
    float worst = 0;
    for (size_t k = 0; k < i.size(); ++k)
        worst = std::max({worst, std::abs(f[k].r - i[k].r), std::abs(f[k].g - i[k].g),
                          std::abs(f[k].b - i[k].b), std::abs(f[k].a - i[k].a)});
    return worst;
}

TEST(HybridMatte, CoreKeepsTheSubjectSolidWhereTheMainKeyWouldClearIt) {
    const auto img = hybrid_picture();
    // Both values of the last argument must give the same guarantees at the centre and far out.
    for (int radius : {0, 3}) {
        fixcoef main = main_key(), core = core_key();
        std::vector<pixeli> alone(img.size()), out(img.size());
        ASSERT_EQ(doVekProc(img.data(), alone.data(), nullptr, nullptr, HW, HH, &main, nullptr), 1);
        ASSERT_EQ(doHybridVekProc(img.data(), out.data(), nullptr, nullptr, HW, HH, 0.0f, &main,
                                  &core, nullptr, radius),
                  1);
        for (int y = 0; y < HH; ++y)
            for (int x = 0; x < HW; ++x) {
                const size_t i = size_t(y) * HW + x;
                // Within distance 10 the disc is solid and noise-free; beyond 20 only backing
                // remains.
                const bool inner = disc_distance(x, y)<10, far = disc_distance(x, y)> 20;
                if (inner) { // solid and untouched, the khaki too
                    ASSERT_EQ(std::memcmp(&out[i], &img[i], sizeof(pixeli)), 0) << x << "," << y;
                    if (x > 32) {
                        ASSERT_EQ(alone[i].a, 0) << "the main key alone clears the khaki";
                    }
                } else if (far) {
                    ASSERT_EQ(out[i].a, 0) << radius << " at " << x << "," << y;
                }
            }
        // core's radii differ from main's, so it counts as edited, and its inner radii must come
        // back unchanged.
        EXPECT_EQ(std::memcmp(core.rad_in, core_key().rad_in, sizeof core.rad_in), 0)
            << "an edited core is not reshaped";
    }
}

TEST(HybridMatte, MatteIsTheSoftenedAlphaAsGreyAndReshapesOnlyAnUneditedKey) {
    const auto img = hybrid_picture();
    fixcoef key = core_key(), reference = main_key();
    std::vector<pixeli> matte(img.size());
    ASSERT_EQ(doHybridMatte(img.data(), matte.data(), nullptr, nullptr, HW, HH, 0.0f, &reference,
                            &key, nullptr, 0),
              1);
    for (int y = 0; y < HH; ++y)
        for (int x = 0; x < HW; ++x) {
            const pixeli p = matte[size_t(y) * HW + x];
            ASSERT_TRUE(p.r == p.a && p.g == p.a && p.b == p.a) << x << "," << y;
            const float d = disc_distance(x, y);
            // Between distances 12 and 18 the soft edge allows any value.
            if (d < 12 || d > 18) {
                ASSERT_EQ(p.a, d < 12 ? 65535 : 0) << x << "," << y;
            }
        }
    const fixcoef edited = core_key();
    // key's radii differ from reference's, so it counts as edited and keeps its middle surface.
    EXPECT_EQ(std::memcmp(key.rad_mid, edited.rad_mid, sizeof key.rad_mid), 0);

    // Unedited (radii equal to the reference's): the histogram shaping pulls the soft key's
    // middle surface in below the khaki.
    key = main_key();
    reference = key;
    ASSERT_EQ(doHybridMatte(img.data(), matte.data(), nullptr, nullptr, HW, HH, 0.0f, &reference,
                            &key, nullptr, 0),
              1);
    // The shaping writes into key, so its middle radii now differ from the copy taken before the
    // call.
    EXPECT_NE(std::memcmp(key.rad_mid, reference.rad_mid, sizeof key.rad_mid), 0);
}

// Without a blur (the 16-bit blur clamps between its two passes, the float one does not), the
// float forms differ from the 16-bit ones only by the 16-bit roundings (key colour, level and
// blend each truncate).
TEST(HybridMatte, FloatFormsAgreeWithTheSixteenBitOnes) {
    const auto img = hybrid_picture();
    {
        fixcoef key = core_key(), key_f = core_key(), reference = main_key();
        std::vector<pixeli> matte(img.size());
        auto fg = as_float(img);
        std::vector<pixelf> matte_f(img.size());
        // Each form gets its own fresh records, so neither call starts from a key the other has
        // changed.
        ASSERT_EQ(doHybridMatte(img.data(), matte.data(), nullptr, nullptr, HW, HH, 0.25f,
                                &reference, &key, nullptr, 0),
                  1);
        ASSERT_EQ(doHybridMatte_Float(fg.data(), matte_f.data(), nullptr, nullptr, HW, HH, 0.25f,
                                      &reference, &key_f, nullptr, 0),
                  1);
        EXPECT_LT(worst_difference(matte_f, matte), 2.0f);
    }
    fixcoef main = main_key(), core = core_key(), main_f = main_key(), core_f = core_key();
    std::vector<pixeli> out(img.size());
    auto fg = as_float(img);
    std::vector<pixelf> out_f(img.size());
    ASSERT_EQ(doHybridVekProc(img.data(), out.data(), nullptr, nullptr, HW, HH, 0.25f, &main, &core,
                              nullptr, 0),
              1);
    ASSERT_EQ(doHybridVekProc_Float(fg.data(), out_f.data(), nullptr, nullptr, HW, HH, 0.25f,
                                    &main_f, &core_f, nullptr, 0),
              1);
    EXPECT_LT(worst_difference(out_f, out), 3.0f);
}

TEST(HybridMatte, BadInputIsRefused) {
    const auto img = hybrid_picture();
    fixcoef main = main_key(), core = core_key();
    std::vector<pixeli> out(img.size());
    // Refused with −2: a null source, a null core key, a null output, and a zero width.
    EXPECT_EQ(
        doHybridVekProc(nullptr, out.data(), nullptr, nullptr, HW, HH, 0, &main, &core, nullptr, 3),
        -2);
    EXPECT_EQ(doHybridVekProc(img.data(), out.data(), nullptr, nullptr, HW, HH, 0, &main, nullptr,
                              nullptr, 3),
              -2);
    EXPECT_EQ(
        doHybridMatte(img.data(), nullptr, nullptr, nullptr, HW, HH, 0, &main, &core, nullptr, 3),
        -2);
    EXPECT_EQ(
        doHybridMatte(img.data(), out.data(), nullptr, nullptr, 0, HH, 0, &main, &core, nullptr, 3),
        -2);
}

} // namespace
