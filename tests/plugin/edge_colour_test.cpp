// The edge colour estimate: the multi-level foreground estimate on a composite with a known
// foreground and backing, and the render stage that puts it into a keyed work buffer.

#include <gtest/gtest.h>

#include "support/portrait.h"

#include <cmath>
#include <vector>

#include "engine/velkey.h"
#include "plugin/automask.h"
#include "plugin/bridge/bridge.h"
#include "plugin/edge_colour.h"

namespace {

// A subject of one colour on the left, an uneven backing on the right and an alpha ramp of
// 24 pixels between them: every mixed pixel's estimate is near the subject's colour, well
// nearer than the colour the composite itself shows.
TEST(EdgeColour, EstimateRecoversTheSubjectAcrossARamp) {
    const int w = 64, h = 16;
    const float f[3] = {0.8f, 0.3f, 0.2f};
    std::vector<float> rgb(std::size_t(w) * h * 3), alpha(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            const float a = std::clamp((44.0f - x) / 24.0f, 0.0f, 1.0f);
            const float b[3] = {0.1f, 0.6f + 0.002f * x, 0.2f};
            alpha[i] = a;
            for (int c = 0; c < 3; ++c)
                rgb[i * 3 + c] = a * f[c] + (1 - a) * b[c];
        }
    ForegroundEstimator estimator;
    estimator.estimate({rgb.data(), alpha.data(), w, h});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            if (alpha[i] < 0.1f) continue;
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(estimator.foreground(i)[c], f[c], 0.03);
        }
}

// The stage changes the colour of mixed pixels only, and in a keyed portrait moves them away
// from the backing's colour.
TEST(EdgeColour, StageChangesMixedPixelsOnly) {
    CVelkeyBridge bridge;
    const Portrait p = portrait(kGreenScreen, {45000, 5000, 6000, 65535});
    ASSERT_TRUE(
        applyAutoMask(p.pixels.data(), p.width, p.height, Lirra_Environ(), bridge.keySet, {}));
    Nw::Host::ImageBuffer picture, work;
    const Nw::Host::VRect bounds{0, 0, p.width, p.height};
    picture.allocate(bounds, 16, 4, true);
    work.allocate(bounds, 16, 4, true);
    std::copy(p.pixels.begin(), p.pixels.end(), static_cast<pixeli*>(picture.data()));
    vekcoef_begin(&bridge.keySet.mainKey);
    ASSERT_EQ(bridge.key16(p.pixels.data(), nullptr, static_cast<pixeli*>(work.data()), p.width,
                           p.height),
              1);
    const std::vector<pixeli> keyed(static_cast<pixeli*>(work.data()),
                                    static_cast<pixeli*>(work.data()) + p.pixels.size());
    Nw::Host::System::Thread runner;
    EdgeColourMemory memory;
    estimateEdgeColours(runner, bridge, picture, work, memory);
    vekcoef_finish(&bridge.keySet.mainKey);

    const pixeli* estimated = static_cast<const pixeli*>(work.data());
    int mixed = 0, changed = 0;
    double greenBefore = 0, greenAfter = 0;
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        const pixeli& k = keyed[i];
        const pixeli& e = estimated[i];
        EXPECT_EQ(e.a, k.a);
        if (k.a == 0 || k.a == 65535) {
            ASSERT_TRUE(e.r == k.r && e.g == k.g && e.b == k.b) << i;
            continue;
        }
        ++mixed;
        changed += e.r != k.r || e.g != k.g || e.b != k.b;
        greenBefore += k.g - std::max(k.r, k.b);
        greenAfter += e.g - std::max(e.r, e.b);
    }
    ASSERT_GT(mixed, 100);
    EXPECT_GT(changed, mixed / 2);
    EXPECT_LE(greenAfter, greenBefore);
}

} // namespace
