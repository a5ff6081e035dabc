// The guided automatic key on generated portraits with a known matte: subject colours near the
// backing's hue, uneven backings, and pictures it cannot analyse.

#include <gtest/gtest.h>

#include "support/key_samples.h"
#include "support/portrait.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/velkey.h"
#include "plugin/automask.h"
#include "plugin/bridge/bridge.h"

namespace {

// Mean absolute matte error, alpha 0..1, of the bridge's main key on the picture.
double matteError(CVelkeyBridge& bridge, const Portrait& p) {
    std::vector<pixeli> out(p.pixels.size());
    vekcoef_begin(&bridge.keySet.mainKey);
    EXPECT_EQ(bridge.key16(p.pixels.data(), nullptr, out.data(), p.width, p.height), 1);
    vekcoef_finish(&bridge.keySet.mainKey);
    double sum = 0;
    for (size_t i = 0; i < out.size(); ++i)
        sum += std::fabs(out[i].a / 65535.0 - p.alpha[i]);
    return sum / double(out.size());
}

class GuidedKeyTest : public testing::Test {
  protected:
    double errorOf(const Portrait& p, AutoMaskMethod method) {
        bridge.resetKeySet();
        AutoMaskSettings settings;
        settings.method = method;
        EXPECT_TRUE(
            applyAutoMask(p.pixels.data(), p.width, p.height, env, bridge.keySet, settings));
        EXPECT_TRUE(nested(bridge.keySet.mainKey));
        return matteError(bridge, p);
    }

    CVelkeyBridge bridge;
    Lirra_Environ env;
};

// Cloth near the backing's hue (olive and teal on green) stays opaque with the guided key where
// the classic key turns it partly transparent (errors 0.08 and 0.12 against 0.001); cloth the
// classic key handles (denim on this blue, navy, red) keys at least as well.
TEST_F(GuidedKeyTest, KeepsSubjectColoursNearTheBackingsHue) {
    const struct {
        const char* name;
        pixeli screen, cloth;
        bool hueNear;
    } cases[] = {
        {"olive on green", kGreenScreen, {24000, 27000, 10000, 65535}, true},
        {"teal on green", kGreenScreen, {6000, 28000, 26000, 65535}, true},
        {"denim on blue", kBlueScreen, {12000, 17000, 27000, 65535}, false},
        {"navy on green", kGreenScreen, {8000, 8000, 20000, 65535}, false},
        {"red on blue", kBlueScreen, {45000, 5000, 6000, 65535}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Portrait p = portrait(c.screen, c.cloth);
        const double classic = errorOf(p, AutoMaskMethod::kClassic);
        const double guided = errorOf(p, AutoMaskMethod::kGuided);
        EXPECT_LT(guided, 0.01);
        EXPECT_LT(guided, c.hueNear ? classic / 20 : classic * 1.05);
    }
}

// A backing that darkens by half across the frame asks for adjust lighting; a nearly even one
// does not. The backing colour found is then the frame's median.
TEST_F(GuidedKeyTest, UnevenBackingAsksForAdjustLighting) {
    for (bool uneven : {false, true}) {
        SCOPED_TRACE(uneven ? "uneven" : "even");
        Portrait p = portrait(kGreenScreen, {45000, 5000, 6000, 65535});
        if (uneven)
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                    pixeli& c = p.pixels[size_t(y) * p.width + x];
                    const float a = p.alpha[size_t(y) * p.width + x];
                    const float dim = 1.0f - (1 - a) * 0.5f * float(x) / float(p.width);
                    c = {uint16_t(c.r * dim), uint16_t(c.g * dim), uint16_t(c.b * dim), 65535};
                }
        pixeli colour{};
        bool adjust = !uneven;
        fixcoef key = bridge.keySet.mainKey;
        ASSERT_TRUE(guidedKey(p.pixels.data(), p.width, p.height, &colour, &key, &adjust));
        EXPECT_EQ(adjust, uneven);
        EXPECT_TRUE(nested(key));
        EXPECT_GT(colour.g, colour.r * 2);
    }
}

// A veil over the backing (white at 40 % cover, away from the subject) keys see-through at
// about its cover.
TEST_F(GuidedKeyTest, KeepsAVeilSeeThrough) {
    Portrait p = portrait(kGreenScreen, {45000, 5000, 6000, 65535});
    std::vector<size_t> veil;
    for (int y = 20; y < 100; ++y)
        for (int x = 215; x < 285; ++x) {
            const size_t i = size_t(y) * p.width + x;
            pixeli& c = p.pixels[i];
            auto cover = [](uint16_t v) { return uint16_t(0.4f * 62000 + 0.6f * v); };
            c = {cover(c.r), cover(c.g), cover(c.b), 65535};
            p.alpha[i] = 0.4f;
            veil.push_back(i);
        }
    bridge.resetKeySet();
    AutoMaskSettings settings;
    settings.method = AutoMaskMethod::kGuided;
    ASSERT_TRUE(applyAutoMask(p.pixels.data(), p.width, p.height, env, bridge.keySet, settings));
    std::vector<pixeli> out(p.pixels.size());
    vekcoef_begin(&bridge.keySet.mainKey);
    ASSERT_EQ(bridge.key16(p.pixels.data(), nullptr, out.data(), p.width, p.height), 1);
    vekcoef_finish(&bridge.keySet.mainKey);
    double mean = 0;
    for (size_t i : veil)
        mean += out[i].a / 65535.0;
    EXPECT_NEAR(mean / double(veil.size()), 0.4, 0.08);
    EXPECT_LT(matteError(bridge, p), 0.01);
}

// A subject blurred into the backing over 20 pixels (motion blur, defocus) keeps its ramp: the
// mixed pixels key near their cover rather than opaque.
TEST_F(GuidedKeyTest, KeepsABlurredEdgeSoft) {
    Portrait p{240, 120, {}, {}};
    const pixeli subject{58000, 36000, 6000, 65535};
    uint32_t seed = 3;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const bool inside = std::hypot(x - 120.0, y - 70.0) < 40;
            const float a = inside ? std::clamp((x - 70.0f) / 20.0f, 0.0f, 1.0f) : 0.0f;
            auto mix = [&](uint16_t s, uint16_t b) {
                seed = seed * 1664525u + 1013904223u;
                const float noise = float(int((seed >> 8) % 801u) - 400);
                return uint16_t(std::clamp(a * s + (1 - a) * b + noise, 0.0f, 65535.0f));
            };
            p.pixels.push_back({mix(subject.r, kBlueScreen.r), mix(subject.g, kBlueScreen.g),
                                mix(subject.b, kBlueScreen.b), 65535});
            p.alpha.push_back(a);
        }
    const double classic = errorOf(p, AutoMaskMethod::kClassic);
    std::vector<pixeli> out(p.pixels.size());
    const double guided = errorOf(p, AutoMaskMethod::kGuided);
    vekcoef_begin(&bridge.keySet.mainKey);
    ASSERT_EQ(bridge.key16(p.pixels.data(), nullptr, out.data(), p.width, p.height), 1);
    vekcoef_finish(&bridge.keySet.mainKey);
    double ramp = 0;
    int n = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (p.alpha[i] > 0.1f && p.alpha[i] < 0.9f)
            ramp += std::fabs(out[i].a / 65535.0 - p.alpha[i]), ++n;
    EXPECT_LT(ramp / n, 0.1);
    EXPECT_LT(guided, classic);
}

// Small and missing pictures, and frames without a coloured backing, build nothing and leave
// key and colour as they were.
TEST_F(GuidedKeyTest, RejectsPicturesItCannotAnalyse) {
    const std::vector<pixeli> green(100 * 100, kGreenScreen);
    const std::vector<pixeli> grey(100 * 100, pixeli{30000, 30000, 30000, 65535});
    const struct {
        const pixeli* image;
        int width, height;
    } cases[] = {{green.data(), 15, 100},
                 {green.data(), 100, 15},
                 {nullptr, 100, 100},
                 {grey.data(), 100, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const fixcoef before = bridge.keySet.mainKey;
        pixeli colour{1, 2, 3, 4};
        bool adjust = false;
        EXPECT_FALSE(
            guidedKey(c.image, c.width, c.height, &colour, &bridge.keySet.mainKey, &adjust));
        EXPECT_EQ(std::memcmp(&bridge.keySet.mainKey, &before, sizeof before), 0);
        EXPECT_EQ(colour.r + colour.g + colour.b + colour.a, 10);
    }
}

} // namespace
