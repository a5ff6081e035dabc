// Key shape editing tools, judged by what they are for: after a tool, the row routines key the
// sampled colours the way the user asked, and the three surfaces stay nested.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/key_samples.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/tools.h"
#include "engine/velkey.h"

namespace {

// The backing of every test here; its channels leave room for the offsets added in
// MiddleToolsMoveTheMatteOfTheSampledColours without leaving 0..65535.
constexpr pixeli kGreen{9000, 42000, 12000, 65535};

// A patch of the green backing as a camera sees it.
std::vector<pixeli> noisy_backing(int n, int spread = 1500, uint32_t seed = 1) {
    return noisy_colours(kGreen, n, spread, seed);
}

// Skin, navy cloth, red cloth, white shirt, dark hair, black, grey, greenish khaki.
const std::vector<pixeli> kSubject = {{52000, 38000, 30000, 65535}, {8000, 8000, 20000, 65535},
                                      {45000, 5000, 6000, 65535},   {60000, 60000, 58000, 65535},
                                      {12000, 9000, 7000, 65535},   {3000, 3000, 3000, 65535},
                                      {30000, 30000, 30000, 65535}, {20000, 30000, 20000, 65535}};

// Colours anywhere in the cube, the backing itself and the cube's corners among them.
std::vector<pixeli> wide_colours() {
    // Six fixed colours, then pseudo-random ones until there are 36.
    std::vector<pixeli> out = {kGreen,
                               {0, 0, 0, 65535},
                               {65535, 65535, 65535, 65535},
                               {65535, 0, 0, 65535},
                               {0, 65535, 0, 65535},
                               {0, 0, 65535, 65535}};
    uint32_t seed = 7;
    while (out.size() < 36) {
        // A linear congruential step on seed; the top 16 bits of each new state make one channel,
        // so the colours are the same on every run.
        auto channel = [&] { return uint16_t((seed = seed * 1664525u + 1013904223u) >> 16); };
        out.push_back({channel(), channel(), channel(), 65535});
    }
    return out;
}

// The colours keyed by the record's polyhedra, through its own row routine.
std::vector<pixeli> keyed(fixcoef key, const std::vector<pixeli>& colours) {
    // key is a copy, so clearing the RT flags and the begin/finish pair leave the caller's record
    // as it was; without those flags the polyhedra alone decide each alpha.
    key.flags &= ~(VEK_USE_RT | VEK_USE_RTPLUS);
    vekcoef_begin(&key);
    std::vector<pixeli> out(colours.size());
    // The colours serve as both of the first two inputs, the next two are null, and out receives
    // the keyed pixels.
    key.pixproc(colours.data(), colours.data(), nullptr, nullptr, out.data(), int(colours.size()),
                &key);
    vekcoef_finish(&key);
    return out;
}

std::vector<int> alphas(const std::vector<pixeli>& keyed_colours) {
    std::vector<int> out;
    for (const pixeli& p : keyed_colours)
        out.push_back(p.a);
    return out;
}

bool same_colour(const pixeli& a, const pixeli& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

class ToolsTest : public testing::Test {
  protected:
    // Tests that loop call SetUp again to start from a fresh record.
    void SetUp() override {
        gen_axtable();
        initialize_data(&key);
        key.flags = VEK_KEY_ONLY | VEK_FLOAT_PATH; // as the plug-in keys
    }

    // Backing green, spheres of the given radii around it.
    void spheres(int in, int mid, int out) {
        setcentercolor(&kGreen, &key);
        makesphereshape(in, 0, &key);
        makesphereshape(mid, 1, &key);
        makesphereshape(out, 2, &key);
    }

    fixcoef key{};
};

TEST_F(ToolsTest, JutInClearsSampledBackingAndSparesTheSolidSubject) {
    for (int32_t extra : {0, VEK_LUT_SEGMENT}) { // the tools' faces never come from the cube
        SCOPED_TRACE(extra);
        // SetUp is rerun so the second pass does not start from the first pass's edited key.
        SetUp();
        key.flags |= extra;
        velkey_select_bg(&kGreen, &key);
        const std::vector<pixeli> patch = noisy_backing(8 * 6);
        // Part of the patch is not yet clear, so the later all-zero check has something to prove.
        ASSERT_THAT(alphas(keyed(key, patch)), testing::Contains(testing::Gt(0)));
        const std::vector<pixeli> subject_before = keyed(key, kSubject);

        // 8 x 6 = 48 samples as one block, followed by repair 0, the one paired with jut_in in
        // SurfacesStayNestedAfterEveryTool.
        jut_in(patch.data(), 8, 6, &key);
        remove_inconsistence(0, &key);

        EXPECT_THAT(alphas(keyed(key, patch)), testing::Each(0));
        const std::vector<pixeli> subject_after = keyed(key, kSubject);
        // Only subject colours that were fully opaque before must stay so.
        for (size_t i = 0; i < kSubject.size(); ++i)
            if (subject_before[i].a == 65535) {
                EXPECT_EQ(subject_after[i].a, 65535) << i;
            }
        EXPECT_TRUE(nested(key));
    }
}

TEST_F(ToolsTest, DntOutKeepsTheSubjectSolidAndUnchanged) {
    // With these radii some subject colours are keyed or recoloured (touched > 0), so dnt_out has
    // real work.
    spheres(2000, 40000, 60000);
    const std::vector<pixeli> patch = noisy_backing(20, 1000);
    std::vector<pixeli> subject = kSubject;
    int touched = 0;
    const std::vector<pixeli> before = keyed(key, subject);
    for (size_t i = 0; i < subject.size(); ++i)
        touched += before[i].a != 65535 || !same_colour(before[i], subject[i]);
    ASSERT_GT(touched, 0);

    // The eight subject colours as a 4 x 2 block, followed by the outer-surface repair.
    dnt_out(subject.data(), 4, 2, &key);
    remove_inconsistence(2, &key);

    const std::vector<pixeli> after = keyed(key, subject);
    for (size_t i = 0; i < subject.size(); ++i) {
        EXPECT_EQ(after[i].a, 65535) << i;
        EXPECT_TRUE(same_colour(after[i], subject[i])) << i;
    }
    EXPECT_THAT(alphas(keyed(key, patch)), testing::Each(0));
    EXPECT_TRUE(nested(key));
}

// Colours between the inner and middle surfaces are semi-transparent; dnt_mid makes them
// opaque. Colours between the middle and outer surfaces are opaque; jut_mid lets them through.
TEST_F(ToolsTest, MiddleToolsMoveTheMatteOfTheSampledColours) {
    // Offsets from the backing; with kGreen every result stays in 0..65535, the lowest being red
    // 9000 - 8000 = 1000.
    auto around = [](int dr, int dg, int db) {
        return pixeli{uint16_t(kGreen.r + dr), uint16_t(kGreen.g + dg), uint16_t(kGreen.b + db),
                      65535};
    };
    const std::vector<pixeli> semi = {around(15000, 0, 0), around(0, -15000, 0),
                                      around(-8000, -10000, 9000), around(8000, -8000, 8000)};
    const std::vector<pixeli> solid = {around(30000, 0, 0), around(0, -35000, 0),
                                       around(-8000, -20000, 20000), around(15000, -15000, 15000)};
    // The semi offsets lie roughly 14000 to 16000 from the backing, between inner 2000 and middle
    // 25000, and the solid ones roughly 26000 to 35000, between middle and outer 45000; the
    // ASSERTs confirm both before any tool runs.
    spheres(2000, 25000, 45000);
    const std::vector<int> semi_before = alphas(keyed(key, semi));
    ASSERT_THAT(semi_before, testing::Each(testing::AllOf(testing::Gt(0), testing::Lt(65535))));
    ASSERT_THAT(alphas(keyed(key, solid)), testing::Each(65535));

    // Each tool starts from its own copy of the same key so the two results do not mix.
    fixcoef dented = key;
    dnt_mid(semi.data(), 2, 2, &dented);
    remove_inconsistence(1, &dented);
    EXPECT_THAT(alphas(keyed(dented, semi)), testing::Each(65535));
    EXPECT_TRUE(nested(dented));

    fixcoef jutted = key;
    jut_mid(solid.data(), 2, 2, &jutted);
    remove_inconsistence(1, &jutted);
    EXPECT_THAT(alphas(keyed(jutted, solid)), testing::Each(testing::Lt(65535)));
    EXPECT_TRUE(nested(jutted));
}

// Each tool, followed by the repair its callers run, leaves the surfaces nested, whatever the
// samples: backing noise, subject colours, colours from all over the cube.
TEST_F(ToolsTest, SurfacesStayNestedAfterEveryTool) {
    using Apply = std::function<void(std::vector<pixeli>&, int w, int h, fixcoef*)>;
    // block adapts the whole-block tools and each applies a single-colour tool to every sample in
    // turn; jut_out gets its own lambda because it writes into its samples, which the const
    // signature of block does not fit.
    auto block = [](void (*tool)(const pixeli*, int, int, fixcoef*)) -> Apply {
        return
            [tool](std::vector<pixeli>& s, int w, int h, fixcoef* k) { tool(s.data(), w, h, k); };
    };
    auto each = [](int (*tool)(pixeli, fixcoef*)) -> Apply {
        return [tool](std::vector<pixeli>& s, int, int, fixcoef* k) {
            for (const pixeli& c : s)
                tool(c, k);
        };
    };
    const struct {
        const char* name;
        Apply apply;
        int repair; // -1: the tool cannot break the nesting
    } tools[] = {
        {"jut_in", block(jut_in), 0},
        {"jut_mid", block(jut_mid), 1},
        {"jut_out", [](auto& s, int w, int h, fixcoef* k) { jut_out(s.data(), w, h, k); }, -1},
        {"dnt_in", block(dnt_in), -1},
        {"dnt_mid", block(dnt_mid), 1},
        {"dnt_out", block(dnt_out), 2},
        {"ljut_in", each(ljut_in), 0},
        {"ljut_mid", each(ljut_mid), 1},
        {"ljut_out", each(ljut_out), -1},
        {"ldnt_in", each(ldnt_in), -1},
        {"ldnt_mid", each(ldnt_mid), 1},
        {"ldnt_out", each(ldnt_out), 2},
    };
    const struct {
        const char* name;
        std::vector<pixeli> colours;
        int width;
    } sets[] = {
        {"backing", noisy_backing(20), 5}, {"subject", kSubject, 4}, {"wide", wide_colours(), 6}};
    // 2 flag sets x 12 tools x 3 sample sets = 72 fresh records; each width splits its set into
    // whole rows: 20 / 5, 8 / 4, 36 / 6.
    for (int32_t extra : {0, VEK_MEDIAN_SAMPLES}) {
        for (const auto& tool : tools) {
            for (const auto& set : sets) {
                SCOPED_TRACE(std::string(tool.name) + " on " + set.name + " flags " +
                             std::to_string(extra));
                fixcoef k{};
                initialize_data(&k);
                k.flags = extra;
                velkey_select_bg(&kGreen, &k);
                makesphereshape(2000, 0, &k); // give the shrinking tools an inner surface
                std::vector<pixeli> samples = set.colours;
                tool.apply(samples, set.width, int(samples.size()) / set.width, &k);
                if (tool.repair >= 0) remove_inconsistence(tool.repair, &k);
                EXPECT_TRUE(nested(k));
            }
        }
    }
}

TEST_F(ToolsTest, MedianPreFilterKeepsAnOutlierOutOfTheBacking) {
    const pixeli skin = kSubject[0];
    std::vector<pixeli> patch = noisy_backing(5 * 5);
    patch[12] = skin; // centre of the 5 x 5 block: in every 3x3 window, never its median
    for (bool median : {false, true}) {
        SCOPED_TRACE(median);
        // spheres resets the radii every pass while the median flag is added only in the second,
        // so the passes differ by that flag alone.
        spheres(3000, 30000, 40000);
        if (median) key.flags |= VEK_MEDIAN_SAMPLES;
        // Skin starts fully opaque, so a 0 afterwards means jut_in pulled it into the clear
        // region.
        ASSERT_EQ(keyed(key, {skin})[0].a, 65535);
        jut_in(patch.data(), 5, 5, &key);
        remove_inconsistence(0, &key);
        EXPECT_EQ(keyed(key, {skin})[0].a, median ? 65535 : 0);
    }
}

TEST_F(ToolsTest, JutOutPushesSamplesTenPercentFurtherInPlace) {
    setcentercolor(&kGreen, &key);
    // 20000 -> 9000 + 11000 * 1.1 = 21100; 17000 -> 42000 - 25000 * 1.1 = 14499.99.. in double;
    // 64000 and 0 run past the ends and are clamped.
    std::vector<pixeli> block = {{20000, 17000, 12000, 7}, {64000, 42000, 0, 7}};
    jut_out(block.data(), 2, 1, &key);
    EXPECT_EQ(block[0].r, 21100);
    EXPECT_EQ(block[0].g, 14499);
    EXPECT_EQ(block[0].b, 12000);
    EXPECT_EQ(block[1].r, 65535);
    EXPECT_EQ(block[1].g, 42000);
    EXPECT_EQ(block[1].b, 0);
    // Alpha is never touched.
    EXPECT_EQ(block[1].a, 7);

    // With the median pre-filter only blocks larger than 2 x 2 are copied.
    key.flags |= VEK_MEDIAN_SAMPLES;
    // Only the 3 x 3 block leaves the caller's samples at 20000; the narrower blocks are pushed in
    // place to 9000 + 11000 x 1.1 = 21100.
    for (auto [w, h, copied] : {std::tuple{3, 3, true}, {2, 3, false}, {3, 2, false}}) {
        std::vector<pixeli> samples(size_t(w * h), {20000, 30000, 12000, 65535});
        jut_out(samples.data(), w, h, &key);
        EXPECT_EQ(samples[0].r, copied ? 20000 : 21100) << w << "x" << h;
    }
}

// Subject colours with a green cast: jut_out takes them into the spill band, where keying
// moves them away from the backing (less green) and keeps them solid.
TEST_F(ToolsTest, JutOutTakesSpillIntoTheSuppressionBand) {
    spheres(2000, 15000, 20000);
    const std::vector<pixeli> spill = {{30000, 36000, 24000, 65535}, {40000, 38000, 28000, 65535}};
    // Both colours start opaque and untouched, so any later change comes from jut_out.
    const std::vector<pixeli> before = keyed(key, spill);
    for (size_t i = 0; i < spill.size(); ++i)
        ASSERT_TRUE(before[i].a == 65535 && same_colour(before[i], spill[i])) << i;
    // The tool rewrites its samples, so it gets a copy and spill keeps the original colours.
    std::vector<pixeli> samples = spill;
    jut_out(samples.data(), 2, 1, &key);
    const std::vector<pixeli> after = keyed(key, spill);
    for (size_t i = 0; i < spill.size(); ++i) {
        EXPECT_LT(after[i].g, spill[i].g) << i;
        EXPECT_EQ(after[i].a, 65535) << i;
    }
    EXPECT_TRUE(nested(key));
}

TEST_F(ToolsTest, GetcontribWeightsLocateTheColourInItsFace) {
    velkey_select_bg(&kGreen, &key);
    std::vector<pixeli> colours = wide_colours();
    for (const pixeli& p : noisy_backing(200, 3000))
        colours.push_back(p);
    int located = 0;
    for (const pixeli& p : colours) {
        int axes[3];
        float w[3];
        // Colours getcontrib cannot place are skipped; the check after the loop allows at most
        // three.
        if (getcontrib(&p, axes, w, &key) != 1) continue;
        ++located;
        // The face the colour falls in must be the one whose corner axes getcontrib returned.
        const int face = getsegment(int(p.r), int(p.g), int(p.b), &key);
        EXPECT_THAT(axes, testing::ElementsAreArray(vek_face[face]));
        EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-5f);
        // The weighted corner axes point where the colour lies.
        float sum[3] = {},
              d[3] = {p.r - key.backing[0], p.g - key.backing[1], p.b - key.backing[2]};
        // Weights must be non-negative and sum to 1, and the weighted sum of the face's corner
        // axes must point along d, the colour's offset from the backing, within a relative 1e-3.
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(w[i], 0.0f);
            for (int c = 0; c < 3; ++c)
                sum[c] += w[i] * vek_axis[axes[i]][c];
        }
        float cross[3], len_cross, len_sum, len_d;
        pr_gaiseki(sum, d, cross);
        pr_vecLength(cross, &len_cross);
        pr_vecLength(sum, &len_sum);
        pr_vecLength(d, &len_d);
        EXPECT_LT(len_cross / (len_sum * len_d), 1e-3f);
    }
    EXPECT_GE(located, int(colours.size()) - 3); // only the backing itself and rare edge cases
}

TEST_F(ToolsTest, GetcontribErrors) {
    velkey_select_bg(&kGreen, &key);
    int axes[3];
    float w[3];
    // -1 marks a colour with nothing to locate: the backing itself, whose offset is zero, and a
    // null pointer.
    EXPECT_EQ(getcontrib(&kGreen, axes, w, &key), -1);
    EXPECT_EQ(getcontrib(nullptr, axes, w, &key), -1);

    // Almost along axis 0, the first corner of face 45: the plane through that corner and the
    // colour is nearly parallel to the far edge.
    const pixeli near_corner{uint16_t(kGreen.r + 40000), kGreen.g, uint16_t(kGreen.b + 5), 65535};
    // stderr is captured so the message can be compared exactly; the second capture below only
    // discards it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(getcontrib(&near_corner, axes, w, &key), -2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error : Axis mis-definision (1)\n");

    // A single-colour tool hands the failure back and leaves the radii alone.
    const fixcoef before = key;
    EXPECT_EQ(ljut_in(kGreen, &key), -1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ldnt_out(near_corner, &key), -2);
    testing::internal::GetCapturedStderr();
    // Compared with the copy taken before both failing calls.
    EXPECT_TRUE(same_radii(key, before));
}

TEST_F(ToolsTest, SingleColourToolsScaleTheCornersByTheirWeights) {
    const struct {
        int (*tool)(pixeli, fixcoef*);
        int surface; // 0 inner, 1 middle, 2 outer
        bool grow;
    } tools[] = {{ljut_in, 0, true},  {ljut_mid, 1, true},  {ljut_out, 2, true},
                 {ldnt_in, 0, false}, {ldnt_mid, 1, false}, {ldnt_out, 2, false}};
    // Picks surface s's radius array from a record.
    auto radii = [](fixcoef& k, int s) {
        return s == 0 ? k.rad_in : s == 1 ? k.rad_mid : k.rad_out;
    };
    // Only red above the backing: all the weight on axis 0, so only that radius moves.
    const pixeli on_axis{uint16_t(kGreen.r + 20000), kGreen.g, kGreen.b, 65535};
    const pixeli spread{20000, 30000, 20000, 65535};
    for (const auto& t : tools) {
        for (const pixeli& c : {on_axis, spread}) {
            spheres(2000, 20000, 40000);
            int axes[3];
            float w[3];
            ASSERT_EQ(getcontrib(&c, axes, w, &key), 1);
            fixcoef before = key;
            ASSERT_EQ(t.tool(c, &key), 1);
            for (int a = 0; a < VEK_NUM_AXES; ++a) {
                float expected = radii(before, t.surface)[a];
                // Each of the face's three axes is scaled by its own weight: with w = 1 a middle
                // radius of 20000 becomes 21400 when growing and 20000 x 0.9346 = 18692 when
                // shrinking; axes outside the face keep their radius exactly.
                for (int i = 0; i < 3; ++i)
                    if (axes[i] == a)
                        expected *= t.grow ? 1.0f + 0.07f * w[i] : 1.0f - 0.0654f * w[i];
                EXPECT_EQ(radii(key, t.surface)[a], expected) << "axis " << a;
            }
        }
    }
    int axes[3];
    float w[3];
    getcontrib(&on_axis, axes, w, &key);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w[i], axes[i] == 0 ? 1.0f : 0.0f) << axes[i];
}

TEST_F(ToolsTest, PushAndSwellPlaceACornerJustPastAnOnAxisSample) {
    setcentercolor(&kGreen, &key);
    const pixeli on_axis{uint16_t(kGreen.r + 20000), kGreen.g, kGreen.b, 65535};
    const int axes[3] = {26, 0, 34}; // face 81, holding +red
    const float w[3] = {0, 1, 0};
    float radii[3] = {5000, 5000, 5000};
    EXPECT_EQ(push_plane(&on_axis, axes, w, radii, &key), 1);
    // push_plane puts the full-weight corner 1% short of the sample's 20000 from the backing,
    // 19800, and swell_plane 1% past it, 20200; the zero-weight radii stay 5000.
    EXPECT_FLOAT_EQ(radii[1], 20000 * 0.99f);
    EXPECT_EQ(swell_plane(&on_axis, axes, w, radii, &key), 1);
    EXPECT_FLOAT_EQ(radii[1], 20000 * 1.01f);
    EXPECT_EQ(radii[0], 5000);
    EXPECT_EQ(push_plane(nullptr, axes, w, radii, &key), -1);

    // No face within the search's reach holds white seen from black.
    const pixeli black{0, 0, 0, 65535}, white{65535, 65535, 65535, 65535};
    setcentercolor(&black, &key);
    int face_axes[3];
    float contrib[3];
    ASSERT_EQ(getcontrib(&white, face_axes, contrib, &key), 1);
    float r[3] = {1, 1, 1};
    EXPECT_EQ(swell_plane(&white, face_axes, contrib, r, &key), -1);
}

TEST_F(ToolsTest, SelectBgShapesTheKeyAroundSyntheticSubjectColours) {
    // With VEK_USE_RT set, selecting the backing also sets the RT radii checked below.
    key.flags |= VEK_USE_RT;
    velkey_select_bg(&kGreen, &key);
    EXPECT_EQ(key.backing[0], kGreen.r);
    EXPECT_EQ(key.backing[1], kGreen.g);
    EXPECT_EQ(key.backing[2], kGreen.b);
    // Inner surface at the minimum 1 and middle equal to outer.
    EXPECT_THAT(key.rad_in, testing::Each(1.0f));
    EXPECT_THAT(key.rad_out, testing::Contains(testing::Lt(130560.0f)));
    EXPECT_EQ(std::memcmp(key.rad_mid, key.rad_out, sizeof key.rad_out), 0);
    EXPECT_TRUE(nested(key));
    EXPECT_EQ(keyed(key, {kGreen})[0].a, 0);
    // The model takes the backing too: base 0.05, key = col = the chroma distance.
    EXPECT_FLOAT_EQ(key.rt_radii[0], 0.05f);
    EXPECT_GT(key.rt_radii[1], 0.05f);
    EXPECT_EQ(key.rt_radii[1], key.rt_radii[2]);

    // The colours the key was shaped around stay solid and untouched.
    pixeli* list;
    // The list is allocated by generate_fakefg, copied out and released with vek_free before any
    // ASSERT can return early.
    const int n = generate_fakefg(&list, key.backing);
    const std::vector<pixeli> fake(list, list + n);
    vek_free(list);
    ASSERT_EQ(n, 10000);
    const std::vector<pixeli> out = keyed(key, fake);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(out[i].a, 65535) << i;
        ASSERT_TRUE(same_colour(out[i], fake[i])) << i;
    }

    // A grey backing has no hue to oppose: a plain sphere.
    const pixeli grey{30000, 30000, 30000, 65535};
    velkey_select_bg(&grey, &key);
    EXPECT_THAT(key.rad_in, testing::Each(1.0f));
    EXPECT_THAT(key.rad_mid, testing::Each(32640.0f));
    EXPECT_THAT(key.rad_out, testing::Each(32640.0f));
}

TEST_F(ToolsTest, ChromascreenSelectionAlwaysShapesAndLeavesTheModelsAlone) {
    key.flags |= VEK_USE_RT;
    // Preset RT radii that must come through the chromascreen selection unchanged.
    const float rt[3] = {0.2f, 0.5f, 0.8f};
    std::copy_n(rt, 3, key.rt_radii);
    const pixeli grey{30000, 30000, 30000, 65535};
    velkey_select_bg_chromascreen(&grey, &key);
    EXPECT_THAT(key.rad_in, testing::Each(1.0f));
    EXPECT_THAT(key.rad_out, testing::Contains(testing::Lt(130560.0f)));
    // Unlike velkey_select_bg, a grey backing is still shaped: no outer radius keeps the
    // plain-sphere value 32640.
    EXPECT_THAT(key.rad_out, testing::Not(testing::Contains(32640.0f)));
    EXPECT_TRUE(nested(key));
    EXPECT_THAT(key.rt_radii, testing::ElementsAreArray(rt));

    velkey_select_bg_chromascreen(&kGreen, &key);
    pixeli* list;
    // With spread 0.1 the second generator fills 10000 colours for the green backing, and each
    // must key fully opaque.
    ASSERT_EQ(generate_fakefg2(&list, key.backing, 0.1f), 10000);
    const std::vector<pixeli> fake(list, list + 10000);
    vek_free(list);
    EXPECT_THAT(alphas(keyed(key, fake)), testing::Each(65535));
}

TEST_F(ToolsTest, FakeForegroundLattice) {
    // Saturated backings get the 10000-entry lattice, grey, pale and black ones none, while
    // generate_fakefg2 gives 10000 for every backing.
    const struct {
        float backing[3];
        int count;
    } cases[] = {{{9000, 42000, 12000}, 10000},
                 {{0, 65535, 0}, 10000},
                 {{30000, 30000, 30000}, 0}, // grey
                 {{3000, 4000, 3000}, 0},    // dark and pale
                 {{40000, 65000, 40000}, 0}, // bright and pale
                 {{0, 0, 0}, 0}};
    for (const auto& c : cases) {
        pixeli* list = nullptr;
        EXPECT_EQ(generate_fakefg(&list, c.backing), c.count) << c.backing[0];
        // The pointer is set even when the count is 0, so the list is always passed to vek_free.
        EXPECT_NE(list, nullptr);
        vek_free(list);
        EXPECT_EQ(generate_fakefg2(&list, c.backing, 0.1f), 10000);
        vek_free(list);
    }
    // Entry 0: t = 25 * 1337.449, u = 50 * 661.9697, the first lattice's (u - 6553.5, u, t);
    // entry 5000 is the second lattice's (u - 6553.5, t, u). A red backing leaves hues as they
    // are; a green one turns them by two sextants.
    auto entries = [](const float backing[3]) {
        pixeli* list;
        generate_fakefg(&list, backing);
        // The first two entries and the two around 5000, where the first lattice ends and the
        // second begins.
        std::vector<pixeli> out = {list[0], list[1], list[4999], list[5000]};
        vek_free(list);
        return out;
    };
    auto rgb = [](const pixeli& p) { return std::vector<int>{p.r, p.g, p.b}; };
    const float red[3] = {65535, 0, 0}, green[3] = {0, 65535, 0};
    const std::vector<pixeli> r = entries(red), g = entries(green);
    using testing::ElementsAre;
    EXPECT_THAT(rgb(r[0]), ElementsAre(26544, 33098, 33436));
    EXPECT_THAT(rgb(r[1]), ElementsAre(65535, 65535, 65535)); // t < u: white placeholder
    EXPECT_THAT(rgb(r[2]), ElementsAre(0, 0, 0));             // t = u = 0
    EXPECT_THAT(rgb(r[3]), ElementsAre(26544, 33436, 33098));
    EXPECT_THAT(rgb(g[0]), ElementsAre(33436, 26544, 33098));
    EXPECT_THAT(rgb(g[3]), ElementsAre(33098, 26544, 33436));
}

TEST_F(ToolsTest, WholeShapes) {
    // Every radius of all three surfaces becomes 1.
    makesmallestshape(&key);
    for (const float* radii : {key.rad_in, key.rad_mid, key.rad_out})
        EXPECT_THAT(std::vector<float>(radii, radii + VEK_NUM_AXES), testing::Each(1.0f));
    // which 0, 1 and 2 pick a surface and any other value, here -1 or 7, writes the outer one; the
    // other surfaces stay at 1.
    for (auto [which, surface] : {std::pair{0, 0}, {1, 1}, {2, 2}, {-1, 2}, {7, 2}}) {
        makesmallestshape(&key);
        makesphereshape(500, which, &key);
        const float* radii[3] = {key.rad_in, key.rad_mid, key.rad_out};
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(radii[s][33], s == surface ? 500.0f : 1.0f) << which << " " << s;
    }

    // Inner 10 above middle 5 breaks the nesting: type 0 raises middle and outer to 10, types 1
    // and 2 lower the inner to 5, types 3 and -1 change nothing.
    const struct {
        int type;
        float in, mid, out;
    } repairs[] = {{0, 10, 10, 10}, {1, 5, 5, 7}, {2, 5, 5, 7}, {3, 10, 5, 7}, {-1, 10, 5, 7}};
    for (const auto& r : repairs) {
        makesphereshape(10, 0, &key);
        makesphereshape(5, 1, &key);
        makesphereshape(7, 2, &key);
        remove_inconsistence(r.type, &key);
        EXPECT_EQ(key.rad_in[40], r.in) << r.type;
        EXPECT_EQ(key.rad_mid[40], r.mid) << r.type;
        EXPECT_EQ(key.rad_out[40], r.out) << r.type;
    }
}

TEST_F(ToolsTest, WeightaveInterpolatesTwoKeys) {
    fixcoef a = key, b = key;
    a.flags = b.flags = VEK_KEY_ONLY;
    a.user_int1 = 3, b.user_int1 = 4;
    std::strcpy(a.name1, "first"), std::strcpy(b.name1, "second");
    setcentercolor(&kGreen, &a);
    const pixeli blue{4000, 10000, 50000, 65535};
    setcentercolor(&blue, &b);
    makesphereshape(1000, 0, &a), makesphereshape(3000, 0, &b);
    makesphereshape(20000, 2, &a), makesphereshape(40000, 2, &b);
    a.repl_color = {1000, 2000, 3001, 11}, b.repl_color = {2000, 4001, 3000, 22};
    a.garb_wipe[0] = 10, b.garb_wipe[0] = 13;
    a.garb_wipe[1] = -1, b.garb_wipe[1] = -4;
    a.fg_ccparam[1] = 1, b.fg_ccparam[1] = 2;
    a.grain_type = 2, b.grain_type = 3;
    a.grain_tol = 0.1f, b.grain_tol = 0.5f;
    a.rt_radii[1] = 0.4f, b.rt_radii[1] = 0.8f;
    a.rtplus_radii[3][2] = 0.2f, b.rtplus_radii[3][2] = 0.6f;

    fixcoef out = key;
    out.light_grid = 77;
    out.repl_color.a = 99;
    // With t = 0.25 each blended field is 0.75 of a plus 0.25 of b: backing red 0.75 x 9000 + 0.25
    // x 4000 = 7750, inner radius 0.75 x 1000 + 0.25 x 3000 = 1500.
    weightave(&out, &a, &b, 0.25f);
    EXPECT_EQ(out.backing[0], 0.75f * 9000 + 0.25f * 4000);
    EXPECT_EQ(out.backing[2], 0.75f * 12000 + 0.25f * 50000);
    // Flags end as 0, user values and names come from a, and integer fields are blended then
    // truncated toward zero.
    EXPECT_EQ(out.flags, 0);
    EXPECT_EQ(out.user_int1, 3);
    EXPECT_STREQ(out.name1, "first");
    EXPECT_EQ(out.rad_in[5], 1500.0f);
    EXPECT_EQ(out.rad_out[5], 25000.0f);
    EXPECT_EQ(out.repl_color.r, 1250);
    EXPECT_EQ(out.repl_color.g, 2500); // 2500.25 truncated
    EXPECT_EQ(out.repl_color.b, 3000); // 3000.75 truncated
    EXPECT_EQ(out.repl_color.a, 99);
    EXPECT_EQ(out.garb_wipe[0], 10); // 10.75
    EXPECT_EQ(out.garb_wipe[1], -1); // -1.75, truncated toward zero
    EXPECT_EQ(out.fg_ccparam[1], 1.25f);
    EXPECT_EQ(out.grain_type, 2);
    EXPECT_FLOAT_EQ(out.grain_tol, 0.2f);
    EXPECT_FLOAT_EQ(out.rt_radii[1], 0.5f);
    EXPECT_FLOAT_EQ(out.rtplus_radii[3][2], 0.3f);
    // Fields weightave does not blend, such as light_grid and the replacement alpha, keep out's
    // own values.
    EXPECT_EQ(out.light_grid, 77);

    fixcoef in_place = a;
    // The output may be a itself; the result matches the separate run.
    weightave(&in_place, &in_place, &b, 0.25f);
    EXPECT_EQ(std::memcmp(in_place.rad_out, out.rad_out, sizeof out.rad_out), 0);
    EXPECT_EQ(std::memcmp(in_place.backing, out.backing, sizeof out.backing), 0);
    EXPECT_STREQ(in_place.name1, "first");
}

TEST_F(ToolsTest, TuningSlidersMoveTheRegisteredCornersFromWhereTheyWere) {
    spheres(2000, 20000, 40000);
    const pixeli colour{20000, 30000, 20000, 65535};
    // Registering stores the colour's face axes, weights and current radii in the global tune
    // state, and the sliders work from that stored copy.
    ASSERT_EQ(velkey_registtuneaxis(colour, &key), 1);
    const VekTuneState& tune = velkey_tune_state();
    ASSERT_TRUE(tune.valid);
    int axes[3];
    float w[3];
    ASSERT_EQ(getcontrib(&colour, axes, w, &key), 1);
    EXPECT_THAT(tune.axes, testing::ElementsAreArray(axes));
    EXPECT_THAT(tune.weights, testing::ElementsAreArray(w));
    EXPECT_THAT(tune.rad_mid, testing::Each(20000.0f));

    // Position 0.75 is 0.25 above centre, which scales to 0.25 x 2 x 65535 = 32767.5 radius units
    // shared among the three axes by weight.
    const float s = (0.75f - 0.5f) * 2.0f * 65535.0f;
    for (int repeat = 0; repeat < 2; ++repeat) { // the same position twice: no accumulation
        velkey_modify_low(&key, 1, 0.75f);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(key.rad_in[axes[i]], std::max(w[i] * s + 2000.0f, 1.0f)) << i;
        EXPECT_TRUE(nested(key));
    }
    velkey_modify_low(&key, 1, 0.5f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(key.rad_in[axes[i]], 2000.0f);
    velkey_modify_low(&key, 1, 0.0f); // far below: held at 1
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(key.rad_in[axes[i]], std::max(w[i] * -65535.0f + 2000.0f, 1.0f));

    // The high slider moves the middle radii the same way; 0.25 is as far below centre as 0.75 is
    // above, hence -s.
    velkey_modify_high(&key, 1, 0.25f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(key.rad_mid[axes[i]], std::max(w[i] * -s + 20000.0f, 1.0f));
    EXPECT_TRUE(nested(key));

    const fixcoef before = key;
    velkey_modify_high(&key, 0, 0.9f); // mode 0: the polyhedra stay
    EXPECT_TRUE(same_radii(key, before));

    // A colour with no face registers nothing, and the sliders then leave the polyhedra alone.
    EXPECT_EQ(velkey_registtuneaxis(kGreen, &key), -1);
    EXPECT_FALSE(velkey_tune_state().valid);
    velkey_modify_low(&key, 1, 0.9f);
    velkey_modify_high(&key, 1, 0.9f);
    EXPECT_TRUE(same_radii(key, before));
}

// The samples also reach the fine-tuning models the record's flags choose.
TEST_F(ToolsTest, ToolsDriveTheFlaggedModels) {
    const float rt[3] = {0.2f, 0.5f, 0.8f};
    auto stepped = [](float v, double step) { return float(double(v) + step); };
    // With VEK_USE_RT each single-colour tool moves one RT radius by 0.04: outer tools radius 2,
    // middle 1, inner 0, growing adds and shrinking subtracts; without the flag all three stay as
    // preset.
    const struct {
        int (*tool)(pixeli, fixcoef*);
        int radius;
        double step;
    } steps[] = {{ljut_out, 2, 0.04},  {ldnt_out, 2, -0.04}, {ljut_mid, 1, 0.04},
                 {ldnt_mid, 1, -0.04}, {ljut_in, 0, 0.04},   {ldnt_in, 0, -0.04}};
    const pixeli colour{20000, 30000, 20000, 65535};
    for (const auto& t : steps) {
        for (int32_t flag : {0, VEK_USE_RT}) {
            spheres(2000, 20000, 40000);
            key.flags = flag;
            std::copy_n(rt, 3, key.rt_radii);
            t.tool(colour, &key);
            for (int r = 0; r < 3; ++r)
                EXPECT_FLOAT_EQ(key.rt_radii[r],
                                flag && r == t.radius ? stepped(rt[r], t.step) : rt[r]);
        }
    }

    // Grey samples lie at the far end of the model's chroma coordinate from a green backing.
    const std::vector<pixeli> grey(4, pixeli{30000, 30000, 30000, 65535});
    spheres(2000, 20000, 40000);
    key.flags |= VEK_USE_RT | VEK_USE_RTPLUS;
    std::copy_n(rt, 3, key.rt_radii);
    // Both block tools start from this same record.
    const fixcoef start = key;
    jut_in(grey.data(), 2, 2, &key);
    EXPECT_GT(key.rt_radii[0], rt[0]); // base grew to the samples
    fixcoef dented = start;
    dnt_out(grey.data(), 2, 2, &dented);
    EXPECT_LT(dented.rt_radii[2], rt[2]); // col shrank below them
    EXPECT_NE(std::memcmp(dented.rtplus_radii, start.rtplus_radii, sizeof start.rtplus_radii), 0);

    // Sliders: 0.5 is the registered radius, the value moves it by v - 0.5.
    key = start;
    key.flags = VEK_USE_RT;
    ASSERT_EQ(velkey_registtuneaxis(colour, &key), 1);
    // For the RT radii mode 0 applies: 0.2 + (0.6 - 0.5) = 0.3 for the low slider on radius 0, and
    // 0.5 + 0.1 = 0.6 for the high one on radius 1.
    velkey_modify_low(&key, 0, 0.6f);
    EXPECT_NEAR(key.rt_radii[0], 0.3f, 1e-6f);
    velkey_modify_high(&key, 0, 0.6f);
    EXPECT_NEAR(key.rt_radii[1], 0.6f, 1e-6f);
}

TEST_F(ToolsTest, EmptyOrMissingSamplesChangeNothing) {
    using Block = void (*)(const pixeli*, int, int, fixcoef*);
    // Only the first of the four samples is set; the rest are zero.
    const pixeli sample[4] = {{20000, 30000, 20000, 65535}};
    for (int32_t flags : {0, VEK_MEDIAN_SAMPLES | VEK_USE_RT}) {
        spheres(2000, 20000, 40000);
        key.flags = flags;
        const fixcoef before = key;
        for (Block tool :
             {Block(jut_in), Block(jut_mid), Block(dnt_in), Block(dnt_mid), Block(dnt_out)}) {
            // A null block and every zero or negative width or height must leave the key alone,
            // with and without the median and RT flags.
            tool(nullptr, 3, 3, &key);
            for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-1, 4}, {4, -1}, {-3, -3}})
                tool(sample, w, h, &key);
        }
        jut_out(nullptr, 3, 3, &key);
        pixeli writable = sample[0];
        // jut_out writes into its samples, so a zero-width call must leave the sample itself
        // untouched too.
        jut_out(&writable, 0, 1, &key);
        EXPECT_TRUE(same_colour(writable, sample[0]));
        // Null colours to both background selectors and setcentercolor change neither radii,
        // backing nor RT radii.
        velkey_select_bg(nullptr, &key);
        velkey_select_bg_chromascreen(nullptr, &key);
        setcentercolor(nullptr, &key);
        EXPECT_TRUE(same_radii(key, before));
        EXPECT_EQ(std::memcmp(key.backing, before.backing, sizeof key.backing), 0);
        EXPECT_EQ(std::memcmp(key.rt_radii, before.rt_radii, sizeof key.rt_radii), 0);
    }
}

} // namespace
