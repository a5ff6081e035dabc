// The quality benchmark's scorer on one small generated scene: the truth scores zero, and
// results that are wrong in a known way score what the definitions say.

#include <gtest/gtest.h>

#include <cmath>

#include "bench/quality/scenes.h"
#include "bench/quality/score.h"

namespace {

using namespace quality;

Keyed truthOf(const Scene& s) {
    return {s.foreground, s.alpha};
}

class QualityScore : public testing::Test {
  protected:
    static void SetUpTestSuite() { scene = new Scene(makeScene("hair-green", 0.25f)); }
    static void TearDownTestSuite() { delete scene; }
    static Scene* scene;
};
Scene* QualityScore::scene = nullptr;

TEST_F(QualityScore, SceneHasBackingSubjectAndMixedPixels) {
    const Scene& s = *scene;
    ASSERT_EQ(s.width, 120);
    ASSERT_EQ(s.height, 90);
    int clear = 0, opaque = 0, mixed = 0;
    for (float a : s.alpha)
        (a == 0 ? clear : a == 1 ? opaque : mixed) += 1;
    EXPECT_GT(clear, 4000);
    EXPECT_GT(opaque, 1500);
    EXPECT_GT(mixed, 200);
    // The picture is the truth over the backing: a pure backing pixel is near its mean.
    EXPECT_NEAR(s.picture[0].g / 65535.0, s.backingMean.g, 0.08);
}

TEST_F(QualityScore, TruthScoresZero) {
    const Score z = score(*scene, truthOf(*scene));
    for (double v : scoreValues(z))
        EXPECT_NEAR(v, 0.0, 1e-9);
}

TEST_F(QualityScore, ErrorsFollowTheirDefinitions) {
    const Scene& s = *scene;
    const double n = double(s.alpha.size());
    double sum = 0, squares = 0;
    for (float a : s.alpha)
        sum += a, squares += double(a) * a;

    Keyed none = truthOf(s); // everything keyed out
    for (float& a : none.alpha)
        a = 0;
    Score e = score(s, none);
    EXPECT_NEAR(e.sad, sum / 1000, 1e-6);
    EXPECT_NEAR(e.mse, squares / n * 1000, 1e-6);
    EXPECT_NEAR(e.holes, 100.0, 1e-9);
    EXPECT_NEAR(e.backingLeft, 0.0, 1e-9);
    EXPECT_GT(e.gradient, 0.0);

    Keyed all = truthOf(s); // nothing keyed out, colours right
    for (float& a : all.alpha)
        a = 1;
    e = score(s, all);
    EXPECT_NEAR(e.backingLeft, 100.0, 1e-9);
    EXPECT_NEAR(e.holes, 0.0, 1e-9);
    EXPECT_NEAR(e.mixedColour, 0.0, 1e-9);

    Keyed tinted = truthOf(s); // right alpha, every colour 0.1 off in green
    for (Rgb& c : tinted.colour)
        c.g += 0.1f;
    e = score(s, tinted);
    EXPECT_NEAR(e.mse, 0.0, 1e-12);
    EXPECT_NEAR(e.mixedColour, 255 * 0.1 / std::sqrt(3.0), 1e-3);
    EXPECT_NEAR(e.bandColour, 255 * 0.1 / std::sqrt(3.0), 1e-3);
}

TEST(QualityScenes, SameNameSamePicture) {
    const Scene a = makeScene("uneven-blue", 0.2f), b = makeScene("uneven-blue", 0.2f);
    ASSERT_EQ(a.picture.size(), b.picture.size());
    for (std::size_t i = 0; i < a.picture.size(); ++i)
        ASSERT_EQ(a.picture[i].b, b.picture[i].b) << i;
    EXPECT_THROW(makeScene("no-such-scene"), std::invalid_argument);
}

} // namespace
