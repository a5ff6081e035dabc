// The automatic mask on generated portraits with a known matte: an uneven, noisy screen and a
// soft-edged subject of skin, hair and cloth that reaches the bottom edge.

#include <gtest/gtest.h>

#include "support/key_samples.h"
#include "support/portrait.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/velkey.h"
#include "plugin/automask.h"
#include "plugin/bridge/bridge.h"

namespace {

using Picture = Portrait;

struct MatteError {
    double mean;    // mean absolute error, alpha 0..1
    double offRate; // share of pixels off by more than 0.1
};

// Keys the picture through the bridge as the render pipeline does and compares the matte.
MatteError matteError(CVelkeyBridge& bridge, const Picture& p) {
    std::vector<pixeli> out(p.pixels.size());
    vekcoef_begin(&bridge.keySet.mainKey);
    EXPECT_EQ(bridge.key16(p.pixels.data(), nullptr, out.data(), p.width, p.height), 1);
    vekcoef_finish(&bridge.keySet.mainKey);
    double sum = 0;
    size_t off = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double e = std::fabs(out[i].a / 65535.0 - p.alpha[i]);
        sum += e;
        off += e > 0.1;
    }
    return {sum / out.size(), double(off) / out.size()};
}

bool same_record(const fixcoef& a, const fixcoef& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class AutoMaskTest : public testing::Test {
  protected:
    CVelkeyBridge bridge;
    Lirra_Environ env;
};

// The backing's mean is found and the automatic key mattes the subject: mean error below 0.01
// and under 3 % of the pixels off by more than 0.1 (the backing shape alone, before any
// refinement, gives 0.04 to 0.06 and 15 to 22 %). All three records end equal, centred on the
// colour found.
TEST_F(AutoMaskTest, KeysGeneratedPortraitsOnGreenAndBlue) {
    const struct {
        const char* name;
        pixeli screen, cloth;
    } cases[] = {{"green screen, navy cloth", kGreenScreen, {8000, 8000, 20000, 65535}},
                 {"blue screen, red cloth", kBlueScreen, {45000, 5000, 6000, 65535}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bridge.resetKeySet();
        const Picture p = portrait(c.screen, c.cloth);

        pixeli colour{};
        fixcoef key = bridge.keySet.mainKey;
        ASSERT_TRUE(autoKey(p.pixels.data(), p.width, p.height, env, &colour, &key, 0.4f));
        EXPECT_TRUE(nested(key));
        // The screen's lighting averages to about 0.94 of its colour over the upper corners.
        for (auto [found, made] : {std::pair{colour.r, c.screen.r}, std::pair{colour.g, c.screen.g},
                                   std::pair{colour.b, c.screen.b}})
            EXPECT_NEAR(found, made * 0.94, made * 0.08 + 700);
        EXPECT_EQ(colour.a, 65535);

        ASSERT_TRUE(applyAutoMask(p.pixels.data(), p.width, p.height, env, bridge.keySet, {}));
        const fixcoef& main = bridge.keySet.mainKey;
        EXPECT_TRUE(nested(main));
        EXPECT_EQ(main.backing[0], colour.r);
        EXPECT_EQ(main.backing[1], colour.g);
        EXPECT_EQ(main.backing[2], colour.b);
        EXPECT_TRUE(same_record(bridge.keySet.edgeKey, main));
        EXPECT_TRUE(same_record(bridge.keySet.bodyKey, main));

        const MatteError e = matteError(bridge, p);
        EXPECT_LT(e.mean, 0.01);
        EXPECT_LT(e.offRate, 0.03);
    }
}

// A uniform screen is all backing: the colour found is the screen's own, alpha included, and
// the screen keys clear. Grey and saturated screens both work.
TEST_F(AutoMaskTest, UniformPictureIsAllBacking) {
    for (pixeli screen : {kGreenScreen, pixeli{30000, 30000, 30000, 65535}}) {
        bridge.resetKeySet();
        const std::vector<pixeli> image(40 * 30, screen);
        pixeli colour{};
        ASSERT_TRUE(autoKey(image.data(), 40, 30, env, &colour, &bridge.keySet.mainKey, 0.4f));
        EXPECT_TRUE(nested(bridge.keySet.mainKey));
        EXPECT_EQ(std::memcmp(&colour, &screen, sizeof colour), 0);
        const Picture p{40, 30, image, std::vector<float>(image.size(), 0.0f)};
        EXPECT_EQ(matteError(bridge, p).mean, 0.0);
    }
}

// Small, empty and missing pictures build nothing and leave key and colour as they were.
TEST_F(AutoMaskTest, RejectsPicturesItCannotAnalyse) {
    const std::vector<pixeli> image(100 * 100, kGreenScreen);
    const struct {
        const pixeli* image;
        int width, height;
    } cases[] = {{image.data(), 15, 100}, {image.data(), 100, 15}, {image.data(), 2, 2},
                 {image.data(), 0, 0},    {image.data(), -16, 16}, {nullptr, 100, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const fixcoef before = bridge.keySet.mainKey;
        pixeli colour{1, 2, 3, 4};
        EXPECT_FALSE(
            autoKey(c.image, c.width, c.height, env, &colour, &bridge.keySet.mainKey, 0.4f));
        EXPECT_TRUE(same_record(bridge.keySet.mainKey, before));
        EXPECT_EQ(colour.r + colour.g + colour.b + colour.a, 10);
    }
}

// A seed whose neighbours all differ from it grows nothing: no key, and applyAutoMask leaves
// all three records alone (the edge record differs from the main one beforehand).
TEST_F(AutoMaskTest, NoSimilarNeighboursBuildsNothing) {
    std::vector<pixeli> checker;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            checker.push_back((x + y) % 2 ? pixeli{45000, 5000, 6000, 65535} : kGreenScreen);
    pixeli colour{};
    EXPECT_FALSE(autoKey(checker.data(), 32, 32, env, &colour, &bridge.keySet.mainKey, 0.4f));

    makesphereshape(5000, 2, &bridge.keySet.edgeKey);
    const VelkeyKeySet before = bridge.keySet;
    EXPECT_FALSE(applyAutoMask(checker.data(), 32, 32, env, bridge.keySet, {}));
    EXPECT_EQ(std::memcmp(&bridge.keySet, &before, sizeof before), 0);
}

// The subject filling the top of the picture is taken for the backing; the run still ends
// with a consistent key, for any radius.
TEST_F(AutoMaskTest, SubjectAtUpperCornersStillGivesAKey) {
    Picture p = portrait(kGreenScreen, {8000, 8000, 20000, 65535});
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels[size_t(y) * p.width + x] = kSkin;
    for (float radius : {0.0f, 0.4f, 1.0f, 50.0f}) {
        bridge.resetKeySet();
        pixeli colour{};
        ASSERT_TRUE(autoKey(p.pixels.data(), p.width, p.height, env, &colour,
                            &bridge.keySet.mainKey, radius));
        EXPECT_TRUE(nested(bridge.keySet.mainKey));
        EXPECT_NEAR(colour.r, kSkin.r, 300);
        EXPECT_NEAR(colour.g, kSkin.g, 300);
    }
}

} // namespace
