// Backing colour detection and histogram shaping, judged on small generated screen shots: the
// backing is found, and the key shaped from the picture clears the backing and keeps the
// subject.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/detection.h"
#include "engine/velkey.h"

namespace {

// Engine tables and the scratch allocator, once for every test.
class EngineTables : public ::testing::Environment {
    // Builds the engine's tables once, before any test runs.
    void SetUp() override { gen_axtable(); }
};
// Registering through a namespace-scope constant makes this happen during static initialisation,
// before RUN_ALL_TESTS. Google Test takes ownership of the environment.
const auto* const kTables = ::testing::AddGlobalTestEnvironment(new EngineTables);

// The subject is centred at (32, 26) with an outer edge radius of 15, which leaves backing all
// around it inside 64 x 48.
constexpr int kW = 64, kH = 48;
constexpr pixeli kGreen{8000, 40000, 9000, 65535};
constexpr pixeli kBlue{5000, 12000, 45000, 65535};
constexpr pixeli kSkin{52000, 38000, 30000, 65535};
constexpr pixeli kCloth{30000, 9000, 11000, 65535}; // dark red
// The noise is given in 16-bit units, so the backing channels vary by up to plus or minus 256 out
// of 65535.
constexpr int kNoise = 256;                         // +- per channel on the backing

struct Picture {
    int w = kW, h = kH;
    std::vector<pixeli> px;
    // Pixels are stored row by row, so (x, y) is at index y * w + x.
    const pixeli& at(int x, int y) const { return px[size_t(y) * w + x]; }
};

// A backing with deterministic noise and a soft-edged subject: a skin disc over a cloth disc,
// blended into the backing over a 3-pixel ramp at their edge.
Picture screen_shot(pixeli backing, bool subject = true) {
    // The fixed seed of 7 makes each call produce the same noise.
    Picture p;
    p.px.resize(size_t(p.w) * p.h);
    uint32_t seed = 7;
    // Three noise values are drawn for every pixel, covered or not, so the noise sequence is the
    // same with or without a subject.
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % (2 * kNoise + 1)) - kNoise;
    };
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            float rgb[3] = {float(backing.r + noise()), float(backing.g + noise()),
                            float(backing.b + noise())};
            // The ramp factor t is 1 up to d 12 and 0 from d 15, and it falls linearly in between.
            // For example, d 13.5 gives t = 0.5, an even mix of backing and subject.
            const float d = std::hypot(x - 32.0f, y - 26.0f);
            const float t = subject ? std::clamp((15.0f - d) / 3.0f, 0.0f, 1.0f) : 0.0f;
            // Pixels within 8 of (32, 20) are skin and the rest of the disc is cloth, so the skin
            // sits in the upper part of the subject.
            const pixeli& s = std::hypot(x - 32.0f, y - 20.0f) < 8.0f ? kSkin : kCloth;
            const float fg[3] = {float(s.r), float(s.g), float(s.b)};
            for (int c = 0; c < 3; ++c)
                rgb[c] = rgb[c] * (1 - t) + fg[c] * t;
            // Noise can push a channel past the 16-bit range, for example white plus 256, so each
            // channel is clamped before narrowing.
            p.px[size_t(y) * p.w + x] = {uint16_t(std::clamp(rgb[0], 0.0f, 65535.0f)),
                                         uint16_t(std::clamp(rgb[1], 0.0f, 65535.0f)),
                                         uint16_t(std::clamp(rgb[2], 0.0f, 65535.0f)), 65535};
        }
    return p;
}

Picture flat(pixeli colour) {
    Picture p;
    p.px.assign(size_t(p.w) * p.h, colour);
    return p;
}

// initialize_data runs on a zero-filled record, so every field it does not set starts at zero.
fixcoef fresh_key() {
    fixcoef key{};
    initialize_data(&key);
    return key;
}

// Keys the picture with the record and returns the alpha plane.
std::vector<uint16_t> alphas(const Picture& p, fixcoef& key) {
    std::vector<pixeli> out(p.px.size());
    vekcoef_begin(&key);
    EXPECT_EQ(doVekProc(p.px.data(), out.data(), nullptr, nullptr, p.w, p.h, &key, nullptr), 1);
    vekcoef_finish(&key);
    std::vector<uint16_t> a;
    for (const pixeli& o : out)
        a.push_back(o.a);
    return a;
}

// Compares the inner, middle and outer radius arrays byte for byte. The tests use this to tell
// whether shaping changed the key's shape.
bool same_radii(const fixcoef& a, const fixcoef& b) {
    return !std::memcmp(a.rad_in, b.rad_in, sizeof a.rad_in) &&
           !std::memcmp(a.rad_mid, b.rad_mid, sizeof a.rad_mid) &&
           !std::memcmp(a.rad_out, b.rad_out, sizeof a.rad_out);
}

// --- Detection -----------------------------------------------------------------------------------

// Detection averages every pixel within three hue bins of the peak, so besides the backing's
// noise (which averages out to a few units) the subject's blended edge pixels of nearly the
// backing's hue pull the mean: about 100 16-bit units on these pictures. A flat screen is found
// exactly (below).
constexpr int kDetectTolerance = 150;

// Alpha is not compared.
void expect_near_colour(const pixeli& got, const pixeli& want, int tol) {
    EXPECT_NEAR(got.r, want.r, tol);
    EXPECT_NEAR(got.g, want.g, tol);
    EXPECT_NEAR(got.b, want.b, tol);
}

// The blend ramp mixes subject colour into backing-hued pixels, so the found colour is only within
// kDetectTolerance of the painted backing. The preset alpha 4 must survive because detection
// writes only R, G and B.
TEST(Detection, FindsGreenAndBlueScreensBehindASubject) {
    for (const pixeli& backing : {kGreen, kBlue}) {
        const Picture p = screen_shot(backing);
        pixeli out{1, 2, 3, 4};
        ASSERT_EQ(autodetection_bgcolor(p.px.data(), p.w, p.h, &out, nullptr, nullptr), 1);
        expect_near_colour(out, backing, kDetectTolerance);
        EXPECT_EQ(out.a, 4) << "alpha is not written";
    }
}

// Without noise or a subject, every pixel shares the peak's bins, so the mean is the backing
// exactly.
TEST(Detection, OneColourScreenIsFoundExactly) {
    const Picture p = flat(kGreen);
    pixeli out{};
    ASSERT_EQ(autodetection_bgcolor(p.px.data(), p.w, p.h, &out, nullptr, nullptr), 1);
    expect_near_colour(out, kGreen, 0);
}

// Grey, red, yellow and black backings all make detection return -1 and leave the output's preset
// R of 1 in place.
TEST(Detection, RejectsGreyRedAndYellowScreens) {
    const pixeli screens[] = {{30000, 30000, 30000, 65535},
                              {50000, 6000, 6000, 65535},
                              {50000, 48000, 5000, 65535},
                              {0, 0, 0, 65535}};
    for (const pixeli& s : screens) {
        const Picture p = screen_shot(s);
        pixeli out{1, 2, 3, 4};
        EXPECT_EQ(autodetection_bgcolor(p.px.data(), p.w, p.h, &out, nullptr, nullptr), -1)
            << s.r << "," << s.g << "," << s.b;
        EXPECT_EQ(out.r, 1);
    }
}

// The blue band covers columns 42 to 63, 22 of 64, so green is the larger peak unless the bounds
// exclude it.
TEST(Detection, BoundsSteerToTheNextCandidate) {
    // Green on the left two thirds, blue on the right third: two peaks, green the larger.
    Picture p = flat(kGreen);
    for (int y = 0; y < p.h; ++y)
        for (int x = 2 * p.w / 3; x < p.w; ++x)
            p.px[size_t(y) * p.w + x] = kBlue;
    pixeli out{};
    ASSERT_EQ(autodetection_bgcolor(p.px.data(), p.w, p.h, &out, nullptr, nullptr), 1);
    expect_near_colour(out, kGreen, 0);

    // Green's G of 40000 is over the 30000 in this array, so detection moves on to blue, whose G
    // is 12000.
    const int32_t below_green[3] = {65535, 30000, 65535};
    ASSERT_EQ(autodetection_bgcolor(p.px.data(), p.w, p.h, &out, nullptr, below_green), 1);
    expect_near_colour(out, kBlue, 0);

    // Green's B of 9000 is under the 20000 here, while blue's B of 45000 is not, so blue is chosen
    // again.
    const int32_t above_green_blue[3] = {0, 0, 20000};
    ASSERT_EQ(autodetection_bgcolor(p.px.data(), p.w, p.h, &out, above_green_blue, nullptr), 1);
    expect_near_colour(out, kBlue, 0);

    // Bounds that no candidate meets: nothing found, the output untouched.
    const int32_t impossible[3] = {60000, 60000, 60000};
    out = {1, 2, 3, 4};
    EXPECT_EQ(autodetection_bgcolor(p.px.data(), p.w, p.h, &out, impossible, nullptr), -1);
    EXPECT_EQ(out.r, 1);
}

// A null image, a zero width, a negative height and a null output each return -1.
TEST(Detection, BadInputFindsNothing) {
    const Picture p = flat(kGreen);
    pixeli out{};
    EXPECT_EQ(autodetection_bgcolor(nullptr, 4, 4, &out, nullptr, nullptr), -1);
    EXPECT_EQ(autodetection_bgcolor(p.px.data(), 0, 4, &out, nullptr, nullptr), -1);
    EXPECT_EQ(autodetection_bgcolor(p.px.data(), 4, -1, &out, nullptr, nullptr), -1);
    EXPECT_EQ(autodetection_bgcolor(p.px.data(), 4, 4, nullptr, nullptr, nullptr), -1);
}

// --- Automatic keys ------------------------------------------------------------------------------

// Backing pixels far from the subject come out clear; the subject's core stays solid.
void expect_keyed(const Picture& p, fixcoef& key) {
    // Radius 10 lies inside the full-subject region, which ends at d 12. Radius 18 lies three
    // pixels past the ramp's outer edge at 15, so only pure backing plus noise is counted there.
    const std::vector<uint16_t> a = alphas(p, key);
    int backing_clear = 0, backing_total = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const float d = std::hypot(x - 32.0f, y - 26.0f);
            // ASSERT inside a helper returns only from the helper, so the first solid-core failure
            // ends the pixel scan for that picture.
            if (d < 10.0f) {
                ASSERT_EQ(a[size_t(y) * p.w + x], 65535) << "subject at " << x << "," << y;
            }
            if (d > 18.0f) ++backing_total, backing_clear += a[size_t(y) * p.w + x] == 0;
        }
    EXPECT_EQ(backing_clear, backing_total);
}

TEST(AutoKey, ShapedKeyClearsTheScreenAndKeepsTheSubject) {
    struct Case {
        pixeli backing;
        int32_t flags;
    };
    // The third case repeats green with VEK_ADJ_LIGHT set while shaping.
    for (const Case& c : {Case{kGreen, 0}, Case{kBlue, 0}, Case{kGreen, VEK_ADJ_LIGHT}}) {
        const pixeli& backing = c.backing;
        const Picture p = screen_shot(backing);
        fixcoef key = fresh_key();
        key.flags = c.flags; // with lighting, shaped from the lighting-corrected copy
        pixeli out{};
        // The last argument is 1 here, while the failure tests below pass 0.
        ASSERT_EQ(
            autocompute_pixel_chromascreen(p.px.data(), p.w, p.h, &out, nullptr, &key, 0, 0, 1), 1);
        expect_near_colour(out, backing, kDetectTolerance);
        // The record's backing is set from the detected colour, so its G equals out.g converted to
        // float.
        EXPECT_EQ(key.backing[1], float(out.g));
        // Each shaped axis keeps inner within middle within outer radius.
        for (int i = 0; i < VEK_NUM_AXES; ++i) {
            EXPECT_LE(key.rad_in[i], key.rad_mid[i]);
            EXPECT_LE(key.rad_mid[i], key.rad_out[i]);
        }
        // Lighting is cleared before keying so that only the shaped radii decide the alpha.
        key.flags = 0;
        expect_keyed(p, key);
    }
}

// A null backing output is given and only the second output is requested. The record's backing
// array must stay as initialize_data left it, while the radii still change.
TEST(AutoKey, WithoutABackingOutputTheRecordKeepsItsBacking) {
    const Picture p = screen_shot(kGreen);
    fixcoef key = fresh_key();
    const fixcoef before = key;
    pixeli second{};
    ASSERT_EQ(autocompute_pixel(p.px.data(), p.w, p.h, nullptr, &second, &key, 0, 0, 1, 1, 0,
                                nullptr, nullptr),
              1);
    EXPECT_EQ(std::memcmp(before.backing, key.backing, sizeof key.backing), 0);
    EXPECT_FALSE(same_radii(before, key)) << "shaped around the detected colour all the same";
}

// Each call below fails, whether on a grey or black screen, a null image, a zero size, a null
// backing or a null output. None of them may change the radii, which are checked once at the end.
TEST(AutoKey, FailuresLeaveTheRecordAlone) {
    const Picture grey = flat({30000, 30000, 30000, 65535});
    const Picture black = flat({0, 0, 0, 65535});
    fixcoef key = fresh_key();
    const fixcoef before = key;
    pixeli out{};
    EXPECT_EQ(autocompute_pixel(grey.px.data(), kW, kH, nullptr, nullptr, &key, 0, 0, 1, 1, 0,
                                nullptr, nullptr),
              -1);
    EXPECT_EQ(autocompute_pixel_chromascreen(black.px.data(), kW, kH, &out, nullptr, &key, 0, 0, 0),
              -1);
    EXPECT_EQ(autocompute_pixel_chromascreen(nullptr, kW, kH, &out, nullptr, &key, 0, 0, 0), -1);
    EXPECT_EQ(autocompute_pixel_chromascreen(grey.px.data(), 0, 0, &out, nullptr, &key, 0, 0, 0),
              -1);
    EXPECT_EQ(autocompute_pixel_spill(nullptr, kW, kH, &kGreen, &key, 0, 0, 1, 1), -1);
    EXPECT_EQ(autocompute_pixel_spill(grey.px.data(), kW, kH, nullptr, &key, 0, 0, 1, 1), -1);
    EXPECT_EQ(autocompute_cleaner(nullptr, kW, kH, &out, nullptr, &key, 0, 0, 0, 0, 2, 7), -1);
    EXPECT_EQ(autocompute_pixel_whitescreen(grey.px.data(), kW, kH, nullptr, nullptr, &key), -1);
    EXPECT_EQ(autocompute_pixel_whitescreen(nullptr, kW, kH, &out, nullptr, &key), -1);
    EXPECT_TRUE(same_radii(before, key));
}

// Flat green, black and white pictures are used. The chromascreen result is not checked, since a
// black or white screen may be rejected. The spill, cleaner and white-screen calls must still
// return 1.
TEST(AutoKey, OneColourPicturesDoNotBreakTheAutomaticKeys) {
    for (const pixeli& c : {kGreen, pixeli{0, 0, 0, 65535}, pixeli{65535, 65535, 65535, 65535}}) {
        const Picture p = flat(c);
        fixcoef key = fresh_key();
        pixeli out{}, sample{};
        autocompute_pixel_chromascreen(p.px.data(), p.w, p.h, &out, nullptr, &key, 0.2f, 0.2f, 1);
        EXPECT_EQ(autocompute_pixel_spill(p.px.data(), p.w, p.h, &c, &key, 0.5f, 0.5f, 1, 1), 1);
        EXPECT_EQ(
            autocompute_cleaner(p.px.data(), p.w, p.h, &out, nullptr, &key, 0, 0, 0.5f, 0.1f, 4, 7),
            1);
        EXPECT_EQ(autocompute_pixel_whitescreen(p.px.data(), p.w, p.h, &out, &sample, &key), 1);
    }
}

// Cleaning a picture that the shaped key already keys cleanly must still give a clear screen and a
// solid subject.
TEST(AutoKey, CleanerKeepsAKeyThatIsAlreadyClean) {
    const Picture p = screen_shot(kGreen);
    fixcoef key = fresh_key();
    pixeli out{};
    ASSERT_EQ(
        autocompute_cleaner(p.px.data(), p.w, p.h, &out, nullptr, &key, 0, 0, 0.5f, 0.2f, 3, 1 | 2),
        1);
    expect_near_colour(out, kGreen, kDetectTolerance);
    expect_keyed(p, key);
}

// The picture has no subject, so after cleaning every pixel, specks included, must come out fully
// clear.
TEST(AutoKey, CleanerClearsIsolatedSpecksTheKeyKept) {
    // Dark green specks on the screen: half opaque under the shaped key, isolated in its matte.
    Picture p = screen_shot(kGreen, false);
    // The specks are a darker shade of the green backing, and they go at (7,5), (50,30) and
    // (20,40).
    const pixeli speck{3000, 16000, 3500, 65535};
    for (int i : {5 * kW + 7, 30 * kW + 50, 40 * kW + 20})
        p.px[size_t(i)] = speck;
    fixcoef shaped = fresh_key();
    pixeli out{};
    ASSERT_EQ(
        autocompute_pixel_chromascreen(p.px.data(), p.w, p.h, &out, nullptr, &shaped, 0, 0, 0), 1);
    // The check looks at the first speck only, to show that the plain shaped key leaves it over
    // half opaque.
    ASSERT_GT(alphas(p, shaped)[5 * kW + 7], 30000) << "the shaped key keeps the specks";

    fixcoef key = fresh_key();
    ASSERT_EQ(
        autocompute_cleaner(p.px.data(), p.w, p.h, &out, nullptr, &key, 0, 0, 0.0f, 0.6f, 2, 1 | 4),
        1);
    for (uint16_t a : alphas(p, key))
        ASSERT_EQ(a, 0);
}

// The backing is white plus noise, clamped, so many backing pixels fall a little short of pure
// white.
TEST(AutoKey, WhiteScreenClearsWhiteAndKeepsTheSubject) {
    Picture p = screen_shot({65535, 65535, 65535, 65535});
    fixcoef key = fresh_key();
    pixeli out{}, sample{1, 1, 1, 1};
    ASSERT_EQ(autocompute_pixel_whitescreen(p.px.data(), p.w, p.h, &out, &sample, &key), 1);
    EXPECT_EQ(out.r, 65535);
    EXPECT_EQ(out.b, 65535);
    EXPECT_EQ(key.backing[0], 65535.0f);
    // These luma weights are the ones the median filter's luminance uses. The sample must be
    // darker than 90 percent of white, so it cannot be a backing pixel.
    const double luma = 0.299 * sample.r + 0.5864 * sample.g + 0.1146 * sample.b;
    EXPECT_LT(luma, 0.9 * 65535) << "the last subject colour fed to the key";

    const pixeli white{65535, 65535, 65535, 65535};
    // Pixel 0 is set to exact white, since the noisy one may differ, so a pure backing colour is
    // what gets tested.
    p.px[0] = white;
    const std::vector<uint16_t> a = alphas(p, key);
    EXPECT_EQ(a[0], 0);
    // (32, 26) is 6 from (32, 20), which puts it in the skin disc with t = 1.
    EXPECT_EQ(a[size_t(26) * p.w + 32], 65535);
}

// --- Shaping -------------------------------------------------------------------------------------

TEST(Shaping, ProjectionVectorsMeasureOffsetFromTheBacking) {
    // The dot products take each vector as RGB weights plus a constant term, evaluated at the
    // pixel.
    float a[4], b[4];
    pix_backcolor_proc(&kGreen, a, b);
    auto dot = [](const float* v, float r, float g, float bl) {
        return v[0] * r + v[1] * g + v[2] * bl + v[3];
    };
    EXPECT_NEAR(dot(a, kGreen.r, kGreen.g, kGreen.b), 0.0f, 1.0f);
    EXPECT_NEAR(dot(b, kGreen.r, kGreen.g, kGreen.b), 0.0f, 1.0f);
    // Each of a's RGB weights is multiplied by the same 20000, and the result equals a[3] alone,
    // so a's RGB weights sum to zero and every grey gives the same value.
    EXPECT_NEAR(dot(a, 20000, 20000, 20000), a[3], 1.0f) << "grey lies 65535 c away";
    EXPECT_NEAR(dot(b, 20000, 20000, 20000), 0.0f, 1.0f);

    // A grey backing has no chroma direction: the fallback (w, v) = (0, 1).
    const pixeli grey{30000, 30000, 30000, 65535};
    pix_backcolor_proc(&grey, a, b);
    // Both fallback vectors have unit length, are orthogonal and have weights summing to zero. A
    // grey backing therefore projects to 0 on both, which leaves no constant term.
    const float want_a[4] = {0.0f, -0.70710677f, 0.70710677f, 0.0f};
    const float want_b[4] = {-0.81649655f, 0.40824828f, 0.40824828f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(a[i], want_a[i]);
        EXPECT_FLOAT_EQ(b[i], want_b[i]);
    }
}

TEST(Shaping, NothingToFeedLeavesTheRecordUnchanged) {
    // Magenta against green projects beyond grey, outside every bin.
    const Picture magenta = flat({65535, 0, 65535, 65535});
    fixcoef key = fresh_key();
    velkey_select_bg_chromascreen(&kGreen, &key);
    const fixcoef before = key;
    // histogram_proc returns 0 when no pixel is fed, and the radii are compared with those from
    // velkey_select_bg_chromascreen.
    EXPECT_EQ(histogram_proc(&kGreen, magenta.px.data(), kW, kH, &key, 1, 1, 1, 0, 1, 0.5f, 0.5f,
                             1.0f, 1.0f),
              0);
    EXPECT_TRUE(same_radii(before, key));

    // A null image and a zero width also return 0 and leave the record unchanged.
    EXPECT_EQ(histogram_proc(&kGreen, nullptr, kW, kH, &key, 1, 1, 1, 0, 1, 0, 0, 1, 1), 0);
    EXPECT_EQ(histogram_proc(&kGreen, magenta.px.data(), 0, kH, &key, true, true, 0, 0, false, true,
                             1, 1, 1, 1),
              0);
    EXPECT_EQ(select_fg_histogram(0.0f, nullptr, kW, kH, &key, false), 0);
    EXPECT_TRUE(same_radii(before, key));
}

TEST(Shaping, SampledFormMatchesTheFullFormOnTheDecimatedPicture) {
    const Picture p = screen_shot(kGreen);
    Picture half;
    // Every second column and every third row give a 32 x 16 picture.
    half.w = p.w / 2, half.h = p.h / 3;
    for (int y = 0; y < p.h; y += 3)
        for (int x = 0; x < p.w; x += 2)
            half.px.push_back(p.at(x, y));

    fixcoef sampled = fresh_key();
    velkey_select_bg_chromascreen(&kGreen, &sampled);
    fixcoef full = sampled;
    // Arguments 2 and 3 here are the same column and row steps used to build half, so the two
    // shapes must match exactly.
    EXPECT_EQ(histogram_proc(&kGreen, p.px.data(), p.w, p.h, &sampled, false, true, 0.3f, 0.3f,
                             false, true, 2, 3, 1.0f, 1.02f),
              1);
    EXPECT_EQ(histogram_proc(&kGreen, half.px.data(), half.w, half.h, &full, 0, 1, 1, 0, 1, 0.3f,
                             0.3f, 1.0f, 1.02f),
              1);
    EXPECT_TRUE(same_radii(sampled, full));
}

TEST(Shaping, FloatSelectionMatchesTheIntegerForm) {
    const Picture p = screen_shot(kGreen);
    // Float pixels are scaled so that 65535 maps to 4.0 and alpha is 4.0. The float call is given
    // that white level.
    const float white = 4.0f;
    std::vector<pixelf> pf;
    for (const pixeli& c : p.px)
        pf.push_back(
            {c.r * (white / 65535.0f), c.g * (white / 65535.0f), c.b * (white / 65535.0f), white});
    fixcoef ki = fresh_key();
    velkey_select_bg_chromascreen(&kGreen, &ki);
    fixcoef kf = ki;
    const int ri = select_fg_histogram(p.px.data(), p.w, p.h, &ki, 1);
    EXPECT_EQ(select_fg_histogram(white, pf.data(), p.w, p.h, &kf, true), ri);
    // The float round trip may lose one unit on a few channels, so compare the shapes loosely.
    for (int i = 0; i < VEK_NUM_AXES; ++i)
        EXPECT_NEAR(kf.rad_out[i], ki.rad_out[i], 50.0f);
}

// --- Spill ---------------------------------------------------------------------------------------

TEST(Spill, DominanceFollowsTheBackingsStrongestChannel) {
    struct Case {
        pixeli backing;
        float r, g, b, f;
        bool dominant;
    };
    const pixeli red{50000, 6000, 6000, 65535};
    // For the first blue case, 1.6 * 20000 = 32000 exceeds B's 30000, so the larger factor makes
    // it fail. For the green cases with G > 2B, the limit is 1.2 * 30000 = 36000, so R 35000
    // passes and R 37000 does not.
    const Case cases[] = {
        {kBlue, 20000, 20000, 30000, 1.0f, true},
        {kBlue, 20000, 20000, 30000, 1.6f, false}, // factor raises the bar
        {kBlue, 20000, 31000, 30000, 1.0f, false},
        {kGreen, 20000, 30000, 10000, 1.0f, true},  // G > 2B: only 1.2 G > R counts
        {kGreen, 35000, 30000, 10000, 1.0f, true},  // red above green is still spill
        {kGreen, 37000, 30000, 10000, 1.0f, false}, // ... up to 1.2 G
        {kGreen, 20000, 30000, 20000, 1.0f, true},  // G <= 2B: G must beat R and B by f
        {kGreen, 20000, 30000, 20000, 1.6f, false},
        {red, 30000, 20000, 20000, 9.0f, true}, // other backings: red dominant, no factor
        {red, 30000, 30000, 20000, 1.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spill_dominance(c.r, c.g, c.b, c.backing, c.f), c.dominant)
            << c.r << "," << c.g << "," << c.b << " f " << c.f;
}

TEST(Spill, BoundaryLiesWhereDominanceEnds) {
    // From the green backing through (30000, 40000, 30000): R and B grow, G stays; red reaches
    // green first, at (40000, 40000, 39545).
    const pixeli pixel{30000, 40000, 30000, 65535};
    // The ray from green (8000, 40000, 9000) through the pixel moves by (22000, 0, 21000). R
    // reaches 40000 at step 32000 / 22000, about 1.4545, where B = 9000 + 21000 * 1.4545, about
    // 39545.
    const pixeli full = spill_boundary(pixel, kGreen, 1.0f, 1.0f);
    expect_near_colour(full, {40000, 40000, 39545, 0}, 4);
    EXPECT_EQ(full.a, 0);

    // A factor of 0.5 gives the point halfway between the pixel and the full boundary: (30000 +
    // 40000) / 2 = 35000 and (30000 + 39545) / 2, about 34772.
    const pixeli half = spill_boundary(pixel, kGreen, 0.5f, 1.0f);
    expect_near_colour(half, {35000, 40000, 34772, 0}, 3);

    // A pixel equal to the backing gives no ray, and its G stays at the backing's.
    EXPECT_EQ(spill_boundary(kGreen, kGreen, 1.0f, 1.0f).g, kGreen.g) << "no direction";
}

TEST(Spill, SpillShapingOnlyGrowsTheOuterSurface) {
    // A green screen with a greenish-grey spill ring between backing and a grey subject.
    Picture p = flat(kGreen);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const float d = std::hypot(x - 32.0f, y - 24.0f);
            // Grey inside radius 10, greenish grey from 10 up to 14, green beyond.
            if (d < 10.0f)
                p.px[size_t(y) * p.w + x] = {30000, 30000, 30000, 65535};
            else if (d < 14.0f)
                p.px[size_t(y) * p.w + x] = {28000, 34000, 28000, 65535};
        }
    fixcoef key = fresh_key();
    // The shape is centred on green with spheres of radius 1, 12000 and 20000 for indices 0, 1 and
    // 2.
    setcentercolor(&kGreen, &key);
    makesphereshape(1, 0, &key);
    makesphereshape(12000, 1, &key);
    makesphereshape(20000, 2, &key);
    const fixcoef before = key;
    EXPECT_EQ(autocompute_pixel_spill(p.px.data(), p.w, p.h, &kGreen, &key, 0, 0, 1.0f, 1.0f), 1);
    // Only rad_in and rad_out are checked. rad_out must not shrink on any axis and must grow on at
    // least one.
    bool grew = false;
    for (int i = 0; i < VEK_NUM_AXES; ++i) {
        EXPECT_EQ(key.rad_in[i], before.rad_in[i]);
        EXPECT_GE(key.rad_out[i], before.rad_out[i]);
        grew |= key.rad_out[i] > before.rad_out[i];
    }
    EXPECT_TRUE(grew);
}

// --- hgram ---------------------------------------------------------------------------------------

hgram make_hgram(std::initializer_list<int32_t> v) {
    // The hgram is sized to the list and filled in order.
    hgram h(int(v.size()));
    int i = 0;
    for (int32_t x : v)
        h.entries[i++] = x;
    return h;
}

std::vector<int32_t> values(const hgram& h) {
    // Copies only the first count entries.
    return {h.entries, h.entries + h.count};
}

TEST(Hgram, SmoothDiffNormalizeReverse) {
    hgram h = make_hgram({8, 0, 0, 4, 0});
    h.smooth();
    // The numbers fit a 1-2-1 weighting over four with end bins repeated: bin 0 is (8 + 16 + 0) /
    // 4 = 6 and bin 3 is (0 + 8 + 0) / 4 = 2.
    EXPECT_EQ(values(h), (std::vector<int32_t>{6, 2, 1, 2, 1}));
    h.diff();
    // diff keeps next minus current, so five bins become four: 2 - 6 = -4, 1 - 2 = -1, 2 - 1 = 1,
    // 1 - 2 = -1.
    EXPECT_EQ(values(h), (std::vector<int32_t>{-4, -1, 1, -1}));
    h.reverse_entry();
    EXPECT_EQ(values(h), (std::vector<int32_t>{-1, 1, -1, -4}));

    hgram n = make_hgram({1, 2, 0, 3});
    n.normalize_180x120();
    // The sum of 6 is scaled to 180 * 120 = 21600, so each unit becomes 3600.
    EXPECT_EQ(values(n), (std::vector<int32_t>{3600, 7200, 0, 10800}));
    hgram empty(4);
    empty.normalize_180x120();
    // An all-zero histogram stays all zero instead of being divided by its zero sum.
    EXPECT_EQ(values(empty), (std::vector<int32_t>(4, 0)));

    hgram one = make_hgram({5}); // too short to smooth: unchanged, and no reads past the end
    one.smooth();
    EXPECT_EQ(values(one), (std::vector<int32_t>{5}));
}

TEST(Hgram, AssignmentCopiesAndGrows) {
    hgram small(2), big = make_hgram({1, 2, 3, 4, 5, 6});
    // Assignment grows a two-bin hgram to six bins and shrinks a six-bin one to one.
    small = big;
    EXPECT_EQ(values(small), values(big));
    big = make_hgram({9});
    EXPECT_EQ(values(big), (std::vector<int32_t>{9}));
    const hgram copy(small);
    EXPECT_EQ(values(copy), values(small));
}

TEST(Hgram, PeakAndSlopeSearches) {
    const hgram h = make_hgram({0, 5, 5, 3, 9, 9, 9, 1});
    // From 0, the climb from 0 to 5 tops out at bin 1. From 2, the next climb tops out at bin 4,
    // the first bin of the 9 plateau. From 5, only a fall follows, so the answer is -1.
    EXPECT_EQ(h.search_pinnacle_from(0), 1);
    EXPECT_EQ(h.search_pinnacle_from(2), 4);
    EXPECT_EQ(h.search_pinnacle_from(5), -1);

    //                            0   1    2   3     4    5   6
    const hgram d = make_hgram({0, 7, 6, 20, -300, -290, 0});
    // The start positions include -5, below the first bin, and 10, past the last.
    EXPECT_EQ(d.diff_detect_forward_increase_from(-5), 1);
    EXPECT_EQ(d.diff_detect_forward_increase_from(1), 3);
    EXPECT_EQ(d.diff_detect_forward_increase_from(3), -1);
    EXPECT_EQ(d.diff_detect_reverse_increase_from(10), 4);
    EXPECT_EQ(d.diff_detect_reverse_increase_from(2), -1);
}

TEST(Hgram, GetInfo) {
    int32_t mn = 1, mx = 1;
    int first = 0, last = 0;
    // Min and max cover all entries, here -2 and 7. First and last are the outermost nonzero bins,
    // 1 and 4.
    make_hgram({0, 4, 0, -2, 7, 0}).get_info(mn, mx, first, last);
    EXPECT_EQ(mn, -2);
    EXPECT_EQ(mx, 7);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 4);
    make_hgram({0, 3, 0}).get_info(mn, mx, first, last);
    // The min starts at 0, so a histogram with no negative entry reports 0 rather than its
    // smallest entry, 3.
    EXPECT_EQ(mn, 0) << "min starts from 0";
    // An all-zero histogram reports first 4 and last 0, so first is after last.
    hgram(5).get_info(mn, mx, first, last);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, 0);
}

TEST(Hgram, FindSplitsRunsAboveTheLevel) {
    // Bins 30..26 above, a dip, 24..23 above (within 8 of the gap: resumes), a long dip,
    // 10..8 above: the second run.
    hgram h(32);
    for (int i : {30, 29, 28, 27, 26, 24, 23, 10, 9, 8})
        h.entries[i] = 10;
    int low = -1, second = -1, top = -1, gap = -1;
    // The top run ends at bin 23 and its gap starts at bin 22. The second run goes from 10 down to
    // 8, the low bin. Bin 25, a one-bin dip, does not end the top run.
    EXPECT_EQ(h.find(low, second, top, gap, 5), 1);
    EXPECT_EQ(top, 30);
    EXPECT_EQ(gap, 22);
    EXPECT_EQ(second, 10);
    EXPECT_EQ(low, 8);

    // One long run is cut 21 bins below its top; what follows is a second run.
    hgram run(40);
    for (int i = 0; i < 40; ++i)
        run.entries[i] = 10;
    // From top 39, the run is cut 21 bins down, at 18. Bin 17 starts the second run, which ends at
    // 0.
    EXPECT_EQ(run.find(low, second, top, gap, 5), 1);
    EXPECT_EQ(top, 39);
    EXPECT_EQ(gap, 18);
    EXPECT_EQ(second, 17);
    EXPECT_EQ(low, 0);

    hgram single(10);
    single.entries[4] = 9;
    low = second = -1;
    // A single bin gives top 4 and gap 3 and returns 0 with second left as it was.
    EXPECT_EQ(single.find(low, second, top, gap, 5), 0);
    EXPECT_EQ(top, 4);
    EXPECT_EQ(gap, 3);
    EXPECT_EQ(second, -1);
}

} // namespace
