// The 16-bit render pipeline on small generated pictures: a red subject on a green backing.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/velkey.h"
#include "framework/system/exceptions.h"
#include "plugin/parameters.h"
#include "plugin/render.h"

namespace {

using Nw::Host::ImageBuffer;
using Nw::Host::VRect;

// Declares no parameters; it only gives the tests a concrete host whose interactive flag and scale
// they set before each render.
struct TestHost : Nw::Host::Aperture::Host {
    void declareParameters(Nw::Host::Aperture::Parameters&) override {}
};

// The backing colour that the fixture trains the key on, in 16-bit channels with full alpha.
constexpr pixeli kGreen{9000, 42000, 12000, 65535};
constexpr pixeli kRed{45000, 5000, 6000, 65535};
constexpr pixeli kBlue{1000, 2000, 50000, 65535}; // the "BG color"
// A 40 x 24 picture whose columns 14 to 25 are red and whose other columns are green.
constexpr int kW = 40, kH = 24;
constexpr int kSubjectLeft = 14, kSubjectRight = 26; // red columns [left, right)

bool inSubject(int x) {
    return x >= kSubjectLeft && x < kSubjectRight;
}

class RenderTest : public testing::Test {
  protected:
    RenderTest() {
        // Parameters are declared before any render so that setInt on the mask, background and
        // other modes finds them.
        declareVelkeyParameters(set);
        source.allocate(kPicture, 16, 4, true);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                *source.pixel<pixeli>(x, y) = inSubject(x) ? kRed : kGreen;
        // Picking one green pixel with the background tool trains the key on the backing before
        // any test renders.
        pixeli pick = kGreen;
        bridge.toolMode = VelkeyWrapper::kSelectBackground;
        bridge.applyToolToBlock(&pick, 1, 1);
        // Composite and background views show this blue wherever the backing was keyed out.
        bridge.keySet.mainKey.repl_color = kBlue;
        output.allocate(kPicture, 16, 4, true);
    }

    // Renders mask mode m into output; batch renders always composite.
    void render(int m, const Nw::Host::Aperture::Layers& layers = {}) {
        // Interactive is forced because a batch render ignores the mask mode and composites.
        host.setInteractive(true);
        set.setInt(m, kParamMaskMode);
        renderPipeline(context(), source, output, kPicture, layers);
    }
    // Built on each call so that renderSettings reads the current parameter and bridge state set
    // by the test.
    RenderContext context() {
        return {host,       bridge,  renderSettings(host, set, bridge, kPicture, false),
                none,       none,    lighting,
                edgeColour, analysis};
    }

    pixeli at(int x, int y) const { return *output.pixel<pixeli>(x, y); }

    static constexpr VRect kPicture{0, 0, kW, kH};
    TestHost host;
    CVelkeyBridge bridge;
    Nw::Host::Param::Parameters set;
    std::vector<PictureEntry> none;
    LightingCache lighting;
    EdgeColourMemory edgeColour;
    ImageBuffer analysis;
    ImageBuffer source, output;
};

// Alpha is compared as well, so an opaque pixel never matches a transparent one.
bool near(const pixeli& a, const pixeli& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

TEST_F(RenderTest, CompositeLaysTheSubjectOverTheColour) {
    host.setInteractive(false); // a batch: mask mode counts as 0
    set.setInt(1, kParamMaskMode);
    renderPipeline(context(), source, output, kPicture, {});
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Two columns either side of each subject boundary are skipped, where the keyed edge
            // blends red with blue.
            if (x >= kSubjectLeft - 2 && x < kSubjectRight + 2 && !inSubject(x)) continue;
            const pixeli want = inSubject(x) ? kRed : kBlue;
            ASSERT_TRUE(near(at(x, y), want, 300)) << x << "," << y;
        }
}

// Mask mode 1 must give opaque grey pixels, near black on the backing and near white well inside
// the subject; the two-column band at each edge is left unchecked.
TEST_F(RenderTest, MatteViewIsTheAlphaAsGrey) {
    render(1);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const pixeli p = at(x, y);
            ASSERT_TRUE(p.r == p.g && p.g == p.b && p.a == 65535) << x << "," << y;
            if (x < kSubjectLeft - 2 || x >= kSubjectRight + 2) {
                EXPECT_LT(p.r, 300);
            } else if (x >= kSubjectLeft + 2 && x < kSubjectRight - 2) {
                EXPECT_GT(p.r, 65000);
            }
        }
}

TEST_F(RenderTest, BackgroundViewIsTheColourOnly) {
    // Mask mode 3 shows only the replacement colour, exact in every pixel, the subject's columns
    // included.
    render(3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_TRUE(near(at(x, y), kBlue, 0)) << x << "," << y;
}

// The editing window with "background layer" chosen and no layer picture: transparent behind.
TEST_F(RenderTest, MissingLayerGivesATransparentBackground) {
    // Background mode 2 with an empty layer list: the green corner at (2, 2) becomes all zero
    // while the subject stays red.
    set.setInt(2, kParamBackgroundMode);
    render(0);
    EXPECT_TRUE(near(at(2, 2), pixeli{0, 0, 0, 0}, 0));
    EXPECT_TRUE(near(at(kSubjectLeft + 4, 2), kRed, 300));
}

TEST_F(RenderTest, BackgroundComesFromTheLayerPicture) {
    ImageBuffer layer;
    // The layer has three channels and no alpha, and the output is prefilled to match it, so the
    // backing must show the layer within 2.
    layer.allocate(kPicture, 16, 3, false);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            auto* p = layer.pixel<std::uint16_t>(x, y);
            p[0] = 100, p[1] = 200, p[2] = 300;
        }
    for (int y = 0; y < kH; ++y) // the caller's prefill
        for (int x = 0; x < kW; ++x)
            *output.pixel<pixeli>(x, y) = {100, 200, 300, 65535};
    render(0, {&layer});
    EXPECT_TRUE(near(at(2, 2), pixeli{100, 200, 300, 65535}, 2));
    EXPECT_TRUE(near(at(kSubjectLeft + 4, 2), kRed, 300));
}

// The foreground view keeps the caller's prefill under the identity (no resampling) and places
// the source with any other transform.
TEST_F(RenderTest, ForegroundViewPlacesTheSourceOnlyWhenTransformed) {
    constexpr pixeli kMarker{7, 8, 9, 10};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            *output.pixel<pixeli>(x, y) = kMarker;
    render(2);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_TRUE(near(at(x, y), kMarker, 0));

    // The third entry shifts x by 3, so output column x takes source column x - 3.
    bridge.transforms[kForegroundLayer] = {1, 0, 3, 0, 1, 0, 0, 0, 1}; // 3 pixels right
    render(2);
    for (int y = 0; y < kH; ++y) {
        // Columns 0 to 2 receive no source pixel, and the check at column 1 shows they are cleared
        // to zero rather than left as the marker.
        EXPECT_TRUE(near(at(1, y), pixeli{0, 0, 0, 0}, 0)); // cleared, nothing lands there
        for (int x = 3; x < kW; ++x)
            ASSERT_TRUE(near(at(x, y), *source.pixel<pixeli>(x - 3, y), 0)) << x << "," << y;
    }
}

TEST_F(RenderTest, SoftenMatteChangesOnlyTheEdge) {
    render(1);
    ImageBuffer hard;
    hard.allocate(kPicture, 16, 4, true);
    // Swapping keeps the hard matte in hard, and output is then allocated afresh for the softened
    // render.
    std::swap(hard, output);
    output.allocate(kPicture, 16, 4, true);
    bridge.keySet.softenAmount = 3;
    render(1);
    int changedAtEdge = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::uint16_t before = hard.pixel<pixeli>(x, y)->r, after = at(x, y).r;
            // Within six columns of either boundary counts as edge; every other pixel must be
            // identical after softening.
            const bool edge = std::abs(x - kSubjectLeft) <= 6 || std::abs(x - kSubjectRight) <= 6;
            if (!edge) {
                ASSERT_EQ(before, after) << x << "," << y;
            }
            changedAtEdge += before != after;
        }
    EXPECT_GT(changedAtEdge, 0);
}

TEST_F(RenderTest, SplitViewClearsRightOfTheDiagonal) {
    // Transparency mode 2: the upper-right corner is fully transparent and the lower-left corner
    // is plain blue.
    set.setInt(2, kParamTransparencyMode);
    render(0);
    EXPECT_TRUE(near(at(kW - 1, 0), pixeli{0, 0, 0, 0}, 0)); // upper right: transparent
    EXPECT_TRUE(near(at(0, kH - 1), kBlue, 0));              // lower left: over the colour
}

// Backdrop blur 10 on a 40-pixel-wide layer: sigma 0.4 softens the layer's edge in the
// background view and leaves flat areas alone.
TEST_F(RenderTest, BackdropBlurSoftensTheBackground) {
    ImageBuffer layer;
    layer.allocate(kPicture, 16, 4, true);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            *layer.pixel<pixeli>(x, y) = x < 20 ? pixeli{0, 0, 0, 65535} : kBlue;
    set.setFloat(10, kParamBackdropBlur);
    render(3, {&layer});
    EXPECT_TRUE(near(at(5, 5), pixeli{0, 0, 0, 65535}, 0));
    EXPECT_TRUE(near(at(35, 5), kBlue, 0));
    // Blur moves some blue into column 19 and takes some out of column 20, while columns 5 and 35
    // stay exact.
    EXPECT_GT(at(19, 5).b, 0);
    EXPECT_LT(at(20, 5).b, kBlue.b);
}

// "Add" light wrap from a bright colour brightens the subject's edge, not its middle.
TEST_F(RenderTest, LightWrapBrightensTheSubjectEdge) {
    // A bright grey replacement colour, so the wrap raises the subject's green well above kRed.g.
    bridge.keySet.mainKey.repl_color = {60000, 60000, 60000, 65535};
    bridge.lightWrapOn = true;
    bridge.lightWrapRadius = 1;
    bridge.lightWrapBrightness = 100;
    // Blend mode 2 is the "Add" mode named in the comment above the test.
    set.setInt(2, kParamLightWrapBlendMode);
    render(0);
    const int y = kH / 2;
    // The edge column's green must rise by more than 1000, while the middle column (20) stays
    // within 300 of kRed.
    EXPECT_GT(at(kSubjectLeft, y).g, kRed.g + 1000);
    EXPECT_LE(std::abs(at((kSubjectLeft + kSubjectRight) / 2, y).g - kRed.g), 300);
}

TEST_F(RenderTest, BadInputDoesNothingOrThrows) {
    // A snapshot taken before the bad calls, to show later that pixels outside the rendered region
    // keep their values.
    const std::vector<pixeli> before(static_cast<const pixeli*>(output.data()),
                                     static_cast<const pixeli*>(output.data()) + kW * kH);
    host.setInteractive(true);
    ImageBuffer empty;
    // Zero width: left and right are both 5.
    renderPipeline(context(), source, output, VRect{5, 5, 5, 9}, {});       // empty region
    // Lies wholly outside the 40 x 24 output.
    renderPipeline(context(), source, output, VRect{50, 50, 60, 60}, {});   // outside the output
    renderPipeline(context(), source, empty, kPicture, {});                 // no output
    // With no source, only the 4 x 4 corner is filled with the colour; the null layer entry adds
    // nothing, and (10, 10) keeps its old value.
    renderPipeline(context(), empty, output, VRect{0, 0, 4, 4}, {nullptr}); // no source, null layer
    EXPECT_EQ(at(0, 0).b, kBlue.b); // the colour filled, nothing keyed
    EXPECT_EQ(at(10, 10).b, before[10 * kW + 10].b);

    // The source must have the output's depth and three or four channels.
    ImageBuffer eight, two;
    eight.allocate(kPicture, 8, 4, true);
    two.allocate(kPicture, 16, 2, false);
    // A source and output of different depths throw, and so does a two-channel output.
    EXPECT_THROW(renderPipeline(context(), source, eight, kPicture, {}), Nw::Exception);
    EXPECT_THROW(renderPipeline(context(), eight, output, kPicture, {}), Nw::Exception);
    EXPECT_THROW(renderPipeline(context(), source, two, kPicture, {}), Nw::Exception);
}

TEST(RenderRegions, SourceRegionWidensBySoftenAndLightWrap) {
    TestHost host;
    host.setInteractive(true);
    Nw::Host::Param::Parameters set;
    declareVelkeyParameters(set);
    CVelkeyBridge bridge;
    // The requested region r covers 100 to 200 on each axis inside 1000 x 1000 bounds.
    const VRect r{100, 100, 200, 200}, b{0, 0, 1000, 1000};
    const auto region = [&](int maskMode, float scale) {
        set.setInt(maskMode, kParamMaskMode);
        host.setScale(scale);
        return sourceRegion(renderSettings(host, set, bridge, b, false), r);
    };
    // Soften 0 counts as 5: int(5 x 2.5 + 0.5) x 2 = 26.
    EXPECT_EQ(region(0, 1.0f), (VRect{74, 74, 226, 226}));
    bridge.lightWrapOn = true;
    bridge.lightWrapRadius = 4;
    // The margin grows to 36 per side: 100 - 36 = 64 and 200 + 36 = 236.
    EXPECT_EQ(region(0, 0.5f), (VRect{64, 64, 236, 236}));             // wrap 4 x 0.5: 36
    // Mask mode 1 gives the same 26-pixel margin as the first case even with wrap on.
    EXPECT_EQ(region(1, 0.5f), (VRect{74, 74, 226, 226}));             // no wrap: matte
    bridge.transforms[kForegroundLayer] = {2, 0, 0, 0, 2, 0, 0, 0, 1}; // scale 2 about centre
    // 74..226 maps back to 287..363, then one pixel more each way.
    EXPECT_EQ(region(1, 1.0f), (VRect{286, 286, 364, 364}));
}

} // namespace
