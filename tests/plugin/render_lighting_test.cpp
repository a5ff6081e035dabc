// Adjust lighting of the render pipeline on a generated picture: a green backing lit unevenly
// from left to right (85% to 115% of its colour) behind a grey and red subject block.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "engine/velkey.h"
#include "framework/host/scale_image.h"
#include "framework/system/exceptions.h"
#include "plugin/bridge/bridge.h"
#include "plugin/render/adjust_lighting.h"

namespace {

using Nw::Host::ImageBuffer;
using Nw::Host::VRect;

struct TestHost : Nw::Host::Aperture::Host {
    void declareParameters(Nw::Host::Aperture::Parameters&) override {}
};

constexpr int kW = 128, kH = 96;
constexpr VRect kPicture{0, 0, kW, kH};
constexpr VRect kSubject{48, 32, 80, 64}; // grey left half, red right half
constexpr pixeli kGreen{9000, 42000, 12000, 65535};
constexpr pixeli kGrey{30000, 30000, 30000, 65535};
constexpr pixeli kRed{45000, 5000, 6000, 65535};
constexpr VRect kTile{8, 8, 120, 88};     // a source that is only part of the picture
constexpr VRect kRegion{12, 12, 116, 84}; // the work region inside it

std::uint16_t lit(std::uint16_t c, int x) {
    return std::uint16_t(c * (0.85 + 0.3 * x / (kW - 1)));
}

pixeli pictureAt(int x, int y) {
    if (kSubject.contains(x, y)) return x < (kSubject.left + kSubject.right) / 2 ? kGrey : kRed;
    return {lit(kGreen.r, x), lit(kGreen.g, x), lit(kGreen.b, x), 65535};
}

// Backing pixels at least d pixels away from the subject. The grid nodes the subject covers
// are filled flat from their neighbours, so the correction is exact only a grid cell away.
bool backingAt(int x, int y, int d) {
    return x < kSubject.left - d || x >= kSubject.right + d || y < kSubject.top - d ||
           y >= kSubject.bottom + d;
}

constexpr int kCell = 16; // grid cell width at light_grid 8

// The picture over bounds, 3 or 4 channels (alpha varied): 16-bit, or float in 0..white.
ImageBuffer makeSource(const VRect& bounds, int bits, int channels, float white = 1.0f) {
    ImageBuffer b;
    b.allocate(bounds, bits, channels, channels == 4);
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x) {
            pixeli p = pictureAt(x, y);
            p.a = std::uint16_t(65535 - (x % 4) * 9000);
            const std::uint16_t v[4] = {p.r, p.g, p.b, p.a};
            for (int k = 0; k < channels; ++k)
                if (bits == 16)
                    b.pixel<std::uint16_t>(x, y)[k] = v[k];
                else
                    b.pixel<float>(x, y)[k] = float(v[k]) / 65535.0f * white;
        }
    return b;
}

ImageBuffer working(const VRect& bounds, int bits) {
    ImageBuffer b;
    b.allocate(bounds, bits, 4, true);
    return b;
}

// Channel k of a 16-bit or float RGBA buffer in 16-bit units.
double channel(const ImageBuffer& b, int x, int y, int k) {
    return b.bitsPerChannel() == 16 ? double(b.pixel<std::uint16_t>(x, y)[k])
                                    : double(b.pixel<float>(x, y)[k]) * 65535.0;
}

double spreadOfBackingGreen(const ImageBuffer& b) {
    double lo = 1e9, hi = -1e9;
    const VRect& r = b.bounds();
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (backingAt(x, y, kCell)) {
                lo = std::min(lo, channel(b, x, y, 1));
                hi = std::max(hi, channel(b, x, y, 1));
            }
    return hi - lo;
}

class LightingTest : public testing::Test {
  protected:
    LightingTest() {
        pixeli pick = kGreen;
        bridge.toolMode = VelkeyWrapper::kSelectBackground;
        bridge.applyToolToBlock(&pick, 1, 1);
        bridge.keySet.mainKey.light_grid = 8; // the "adjust lighting grid" parameter
    }

    // The 16-bit or float stage over region from source; analysis may be empty.
    ImageBuffer run(const ImageBuffer& source, const VRect& region, int bits = 16,
                    const ImageBuffer& analysis = ImageBuffer(), float white = 1.0f) {
        ImageBuffer fg = working(region, bits);
        const LightingInput in{host, bridge.keySet, source, kPicture, analysis};
        if (bits == 16)
            adjustLighting16(in, cache, fg);
        else
            adjustLightingFloat(in, white, cache, fg);
        return fg;
    }

    // The picture reduced by scale, as the plug-in fetches its analysis image.
    ImageBuffer analysisAt(double scale, int bits = 16) {
        const ImageBuffer whole = makeSource(kPicture, bits, 3);
        ImageBuffer a;
        Nw::Host::scaleImage(a, whole, {0, 0, int(kW * scale), int(kH * scale)}, scale);
        return a;
    }

    TestHost host;
    CVelkeyBridge bridge;
    LightingCache cache;
};

TEST_F(LightingTest, WholePictureFlattensTheBackingAndKeepsTheSubject) {
    const ImageBuffer source = makeSource(kPicture, 16, 4);
    const ImageBuffer fg = run(source, kPicture);
    EXPECT_LT(spreadOfBackingGreen(fg), spreadOfBackingGreen(source) / 8);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const auto* s = source.pixel<std::uint16_t>(x, y);
            const auto* f = fg.pixel<std::uint16_t>(x, y);
            ASSERT_EQ(f[3], s[3]) << "alpha stays the source's at " << x << "," << y;
            if (kSubject.contains(x, y)) {
                ASSERT_TRUE(f[0] == s[0] && f[1] == s[1] && f[2] == s[2]) << x << "," << y;
            }
        }
    EXPECT_TRUE(cache.valid);
    EXPECT_EQ(cache.mode, 0);
    EXPECT_EQ(cache.image.bounds(), kPicture);
}

// A tile of the picture is corrected from the analysis image's clean plate, reduced or not.
TEST_F(LightingTest, TileFromAnalysisImageMatchesWholePicture) {
    const ImageBuffer whole = run(makeSource(kPicture, 16, 4), kRegion);
    const ImageBuffer tile = makeSource(kTile, 16, 3);
    for (const double scale : {1.0, 0.5}) {
        SCOPED_TRACE(scale);
        cache.reset();
        const ImageBuffer fg = run(tile, kRegion, 16, analysisAt(scale));
        EXPECT_EQ(cache.mode, 1);
        EXPECT_LT(spreadOfBackingGreen(fg), spreadOfBackingGreen(tile) / 8);
        double worst = 0;
        for (int y = kRegion.top; y < kRegion.bottom; ++y)
            for (int x = kRegion.left; x < kRegion.right; ++x) {
                const auto* s = tile.pixel<std::uint16_t>(x, y);
                const auto* f = fg.pixel<std::uint16_t>(x, y);
                ASSERT_EQ(f[3], 65535); // a 3-channel source is opaque
                if (backingAt(x, y, 3)) {
                    for (int k = 0; k < 3; ++k)
                        worst = std::max(worst,
                                         std::abs(channel(fg, x, y, k) - channel(whole, x, y, k)));
                } else if (x >= kSubject.left + 2 && x < kSubject.right - 2 &&
                           y >= kSubject.top + 2 && y < kSubject.bottom - 2) {
                    for (int k = 0; k < 3; ++k)
                        ASSERT_NEAR(f[k], s[k], 1000) << x << "," << y; // the key's matte
                }
            }
        EXPECT_LT(worst, 1000); // 1.5% of full scale: two grids of different resolution
    }
}

// Reuse is checked with a marker written into the cached image: it shows through only when the
// cache was not computed again.
TEST_F(LightingTest, CacheIsReusedUntilSomethingItDependsOnChanges) {
    const ImageBuffer source = makeSource(kPicture, 16, 4);
    fixcoef& main = bridge.keySet.mainKey;
    const struct {
        const char* change;
        std::function<void()> apply;
        bool recompute;
    } cases[] = {
        {"nothing", [] {}, false},
        {"derived fields of the main key", [&] { vekcoef_begin(&main); }, false},
        {"main key words", [&] { std::strcpy(main.name1, "renamed"); }, false},
        {"edge key without hybrid", [&] { bridge.keySet.edgeKey.rad_in[0] += 100; }, false},
        {"edge key with hybrid", [&] { bridge.keySet.hybrid = true; }, true},
        {"main key grid", [&] { main.light_grid = 6; }, true},
        {"main key backing", [&] { main.backing[1] += 1; }, true},
        {"main key radius", [&] { main.rad_out[3] *= 1.01f; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        run(source, kPicture);
        ASSERT_TRUE(cache.valid);
        auto* marked = cache.image.pixel<std::uint16_t>(2, 2);
        marked[0] = 1, marked[1] = 2, marked[2] = 3;
        c.apply();
        const ImageBuffer fg = run(source, kPicture);
        const auto* f = fg.pixel<std::uint16_t>(2, 2);
        EXPECT_EQ(f[0] == 1 && f[1] == 2 && f[2] == 3, !c.recompute);
        vekcoef_finish(&main);
    }

    // Another mode or another picture size is computed again too.
    run(makeSource(kTile, 16, 4), kRegion, 16, analysisAt(0.5));
    EXPECT_EQ(cache.mode, 1);
    run(makeSource(kTile, 16, 4), kRegion, 16, analysisAt(0.25));
    EXPECT_EQ(cache.image.bounds(), (VRect{0, 0, kW / 4, kH / 4}));
}

TEST_F(LightingTest, NothingToCorrectCopiesTheSource) {
    const ImageBuffer source = makeSource(kPicture, 16, 4);
    const ImageBuffer tile = makeSource(kTile, 16, 4);
    const auto expectCopy = [](const ImageBuffer& fg, const ImageBuffer& src) {
        const VRect& r = fg.bounds();
        for (int y = r.top; y < r.bottom; ++y)
            ASSERT_EQ(std::memcmp(fg.pixel<std::uint16_t>(r.left, y),
                                  src.pixel<std::uint16_t>(r.left, y), std::size_t(r.width()) * 8),
                      0);
    };

    // A tile without analysis image leaves the cache as it was.
    run(source, kPicture);
    const void* cached = cache.image.data();
    expectCopy(run(tile, kRegion), tile);
    EXPECT_TRUE(cache.valid);
    EXPECT_EQ(cache.image.data(), cached);

    // Grid 0: the engine has nothing to correct, in both modes; the cache remembers it.
    bridge.keySet.mainKey.light_grid = 0;
    expectCopy(run(source, kRegion), source);
    expectCopy(run(tile, kRegion, 16, analysisAt(0.5)), tile);
    EXPECT_TRUE(cache.valid);
    EXPECT_EQ(cache.image.data(), nullptr);
}

// The float forms go through the engine's 16-bit pass; they agree with the 16-bit stage within
// three 16-bit steps where the truncations differ, also at another white level with an integer
// analysis image.
TEST_F(LightingTest, FloatAgreesWithSixteenBit) {
    const struct {
        const char* mode;
        VRect sourceBounds;
        int analysisBits; // of the float run's analysis image; 0: none
        float white;
    } cases[] = {{"whole picture", kPicture, 0, 1.0f},
                 {"tile", kTile, 32, 1.0f},
                 {"tile at white 255", kTile, 16, 255.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const auto analysis = [&](int bits) {
            return c.analysisBits ? analysisAt(0.5, bits) : ImageBuffer();
        };
        cache.reset();
        const ImageBuffer a = run(makeSource(c.sourceBounds, 16, 4), kRegion, 16, analysis(16));
        cache.reset();
        const ImageBuffer b = run(makeSource(c.sourceBounds, 32, 4, c.white), kRegion, 32,
                                  analysis(c.analysisBits), c.white);
        for (int y = kRegion.top; y < kRegion.bottom; ++y)
            for (int x = kRegion.left; x < kRegion.right; ++x)
                for (int k = 0; k < 4; ++k)
                    ASSERT_NEAR(channel(b, x, y, k) / c.white, channel(a, x, y, k), 3)
                        << x << "," << y << " channel " << k;
    }
}

TEST_F(LightingTest, BadArgumentsThrow) {
    const ImageBuffer source = makeSource(kTile, 16, 4);
    const ImageBuffer floatSource = makeSource(kTile, 32, 4);
    const ImageBuffer none;
    ImageBuffer fg8;
    fg8.allocate(kRegion, 8, 4, true);
    ImageBuffer outside = working({0, 0, 40, 40}, 16);
    ImageBuffer fg16 = working(kRegion, 16), fgFloat = working(kRegion, 32);
    const VRect emptyPicture{};
    EXPECT_THROW(adjustLighting16({host, bridge.keySet, source, kPicture, none}, cache, fg8),
                 Nw::Exception);
    EXPECT_THROW(adjustLighting16({host, bridge.keySet, source, kPicture, none}, cache, outside),
                 Nw::Exception);
    EXPECT_THROW(adjustLighting16({host, bridge.keySet, source, emptyPicture, none}, cache, fg16),
                 Nw::Exception);
    EXPECT_THROW(
        adjustLightingFloat({host, bridge.keySet, source, kPicture, none}, 1.0f, cache, fgFloat),
        Nw::Exception);
    for (const float white : {0.0f, -1.0f, NAN})
        EXPECT_THROW(adjustLightingFloat({host, bridge.keySet, floatSource, kPicture, none}, white,
                                         cache, fgFloat),
                     Nw::Exception);
    EXPECT_FALSE(cache.valid);
}

} // namespace
