// The plug-in object as a host drives it: parameter sets, batch and editing-window preparation
// (analysis image, automatic mask, backdrop list, scale to fit), source regions, prefill,
// messages, and the automatic mask end to end on generated green-screen portraits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/velkey.h"
#include "framework/host/host.h"
#include "framework/system/thread.h"
#include "plugin/parameters.h"
#include "plugin/velkey_plugin.h"
#include "support/png_writer.h"
#include "support/portrait.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Nw::Host::ImageBuffer;
using Nw::Host::VRect;
using Nw::Host::Param::Index;
using Plugin = VelkeyPlugin<Nw::Host::Aperture::Host>;
using Set = Nw::Host::Aperture::Parameters;

constexpr pixeli kNavy{8000, 8000, 20000, 65535};
constexpr pixeli kRedCloth{45000, 5000, 6000, 65535};

// A 16-bit RGBA picture and the subject's coverage 0..1 per pixel.
struct Picture {
    ImageBuffer pixels;
    std::vector<float> alpha;
    int width() const { return int(pixels.bounds().width()); }
    int height() const { return int(pixels.bounds().height()); }
};

// The shared portrait in a host image buffer.
Picture portraitImage(pixeli screen, pixeli cloth) {
    const Portrait g = portrait(screen, cloth);
    Picture p;
    p.pixels.allocate({0, 0, g.width, g.height}, 16, 4, true);
    std::copy(g.pixels.begin(), g.pixels.end(), static_cast<pixeli*>(p.pixels.data()));
    p.alpha = g.alpha;
    return p;
}

// An 8-bit RGB PNG of one colour.
void writePng(const fs::path& file, int width, int height, const uint8_t (&rgb)[3]) {
    std::vector<uint8_t> samples;
    for (int i = 0; i < width * height; ++i)
        samples.insert(samples.end(), rgb, rgb + 3);
    support::PngWriter::write(file, width, height, 8, 2, samples);
}

// The host side a test controls: the current picture (or only its size), the scales the
// analysis image was fetched at, and the message boxes shown.
class TestPlugin : public Plugin {
  public:
    struct Message {
        std::string text, title;
        std::uint32_t style;
    };

    void show(const Picture& p) {
        picture = &p.pixels;
        bounds = p.pixels.bounds();
    }

    VRect pictureBounds() override { return bounds; }
    // The picture at scale s; a picture known only by its size gives a 4 x 3 stand-in.
    bool fillImage(ImageBuffer& destination, float s) override {
        fetches.push_back(s);
        if (!picture) {
            destination.allocate({0, 0, 4, 3}, 16, 4, true);
            return true;
        }
        const VRect scaled{0, 0, int32_t(double(bounds.width()) * s),
                           int32_t(double(bounds.height()) * s)};
        Nw::Host::scaleImage(destination, *picture, scaled, s);
        return true;
    }
    int messageBox(std::string_view text, std::string_view title, std::uint32_t style) override {
        messages.push_back({std::string(text), std::string(title), style});
        return Nw::Host::Aperture::MsgDefault;
    }
    void aboutTextHook(std::string& text) override { text += "\nhook line"; }

    VRect bounds;
    const ImageBuffer* picture = nullptr;
    std::vector<float> fetches;
    std::vector<Message> messages;
};

class PluginObject : public testing::Test {
  protected:
    PluginObject() : set(plugin.newParameters()) { plugin.declareParameters(*set); }

    // A change made in the editing window: the value, then the set's change hook.
    template <class V> void edit(Index i, V value) {
        if constexpr (std::is_same_v<V, bool>)
            set->setBool(value, i);
        else if constexpr (std::is_same_v<V, std::string>)
            set->setText(value, i);
        else
            set->setFloat(value, i);
        set->valueChanged(i);
    }

    // beginRender and prepareRender over the current picture.
    void prepare() {
        const auto prepared = plugin.beginRender(*set, plugin.bounds);
        plugin.prepareRender(*set, plugin.bounds, prepared);
    }

    ImageBuffer renderMatte(const Picture& p) {
        ImageBuffer out;
        out.allocate(p.pixels.bounds(), 16, 4, true);
        plugin.setInteractive(true);
        set->setInt(1, kParamMaskMode);
        plugin.render(*set, p.pixels, out, p.pixels.bounds(), {});
        return out;
    }

    TestPlugin plugin;
    std::unique_ptr<Set> set;
};

// The largest of the backing's R, G, B.
int dominantChannel(const fixcoef& k) {
    return int(std::max_element(k.backing, k.backing + 3) - k.backing);
}

struct MatteError {
    double mean;    // mean absolute error, alpha 0..1
    double offRate; // share of pixels off by more than 0.1
};

MatteError matteError(const ImageBuffer& matte, const Picture& p) {
    double sum = 0;
    size_t off = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const double e = std::fabs(matte.pixel<pixeli>(x, y)->r / 65535.0 -
                                       p.alpha[size_t(y) * p.width() + x]);
            sum += e;
            off += e > 0.1;
        }
    const double n = double(p.alpha.size());
    return {sum / n, double(off) / n};
}

TEST(PluginConstruction, SetsTheEngineThreadsToTheProcessorCount) {
    setVelkeyRenderThreads(-1);
    TestPlugin plugin;
    EXPECT_EQ(render_threads, std::min(32, int(Nw::Host::System::getMaxNumThreads())));
}

TEST_F(PluginObject, NewSetsHoldTheTableBoundToTheBridge) {
    EXPECT_EQ(plugin.newParameters()->size(), 0u);
    ASSERT_EQ(set->size(), size_t(kVelkeyParamCount));
    EXPECT_EQ(set->param(kParamKeyData).name, "key data");
    EXPECT_EQ(set->param(kParamScaleToFit).name, "Scale To Fit");
    EXPECT_EQ(set->param(kParamLastImagePath).name, "last image path");

    const auto* own = dynamic_cast<const Plugin::PluginParameters*>(set.get());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->owner, &plugin);
    EXPECT_EQ(own->state, &plugin.bridge);
    EXPECT_EQ(&set->host(), static_cast<Nw::Host::Aperture::ParameterHost*>(&plugin));
    edit(kParamLightWrapEnable, true);
    edit(kParamLightWrapRadius, 4.0);
    EXPECT_TRUE(plugin.bridge.lightWrapOn);
    EXPECT_FLOAT_EQ(plugin.bridge.lightWrapRadius, 6.0f);
}

// A clone carries the values (the automatic-mask settings included) and the history, and stays
// bound to the same bridge.
TEST_F(PluginObject, CloneCopiesValuesAndHistory) {
    set->recordChange(kParamSoftenMatte);
    set->setFloat(7, kParamSoftenMatte);
    set->setFloat(25, kParamAutomaskRadius);
    set->setText("[ 2 0 0 0 2 0 0 0 1 ]", kParamForegroundTransform);
    const auto clone = plugin.cloneParameters(*set);
    ASSERT_EQ(clone->size(), set->size());
    for (Index i = 0; i < clone->size(); ++i)
        EXPECT_EQ(clone->param(i).value, set->param(i).value) << set->param(i).name;
    EXPECT_EQ(clone->undoList().size(), 1u);
    const auto* own = dynamic_cast<const Plugin::PluginParameters*>(clone.get());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->state, &plugin.bridge);
}

TEST_F(PluginObject, BeginBatchDropsCachesAndRearmsTheSwitches) {
    for (bool on : {true, false}) {
        plugin.analysisImage.allocate({0, 0, 8, 8}, 16, 4, true);
        plugin.lightingCache.image.allocate({0, 0, 8, 8}, 16, 4, true);
        plugin.lightingCache.valid = true;
        plugin.bridge.autoMaskOn = plugin.bridge.fitOn = on;
        plugin.bridge.autoMaskJustOn = plugin.bridge.fitJustOn = !on;
        plugin.beginBatch();
        EXPECT_EQ(plugin.analysisImage.data(), nullptr);
        EXPECT_EQ(plugin.lightingCache.image.data(), nullptr);
        EXPECT_FALSE(plugin.lightingCache.valid);
        EXPECT_EQ(plugin.bridge.autoMaskJustOn, on);
        EXPECT_EQ(plugin.bridge.fitJustOn, on);
    }
}

// sqrt(1048576 / 12e6) for a 4000 x 3000 picture; the image is fetched once per scale and once
// more after beginBatch. Only the automatic mask or adjust lighting need it.
TEST_F(PluginObject, AnalysisImageScaleAndReuse) {
    plugin.bounds = {0, 0, 4000, 3000};
    const float s = float(std::sqrt(1048576.0 / 12e6));
    plugin.beginBatch();
    plugin.beginRender(*set, plugin.bounds);
    plugin.beginRender(*set, plugin.bounds);
    ASSERT_EQ(plugin.fetches.size(), 1u);
    EXPECT_FLOAT_EQ(plugin.fetches[0], s);
    EXPECT_NEAR(plugin.fetches[0], 0.2956, 1e-4);

    plugin.setInteractive(true); // a preview at a smaller scale than the analysis needs
    plugin.setScale(0.1f);
    plugin.beginRender(*set, plugin.bounds);
    plugin.beginRender(*set, plugin.bounds);
    ASSERT_EQ(plugin.fetches.size(), 2u);
    EXPECT_FLOAT_EQ(plugin.fetches[1], 0.1f);

    plugin.setInteractive(false);
    plugin.setScale(1.0f);
    plugin.beginBatch();
    plugin.beginRender(*set, plugin.bounds);
    ASSERT_EQ(plugin.fetches.size(), 3u);
    EXPECT_FLOAT_EQ(plugin.fetches[2], s);

    const struct {
        bool automask, lighting;
        size_t fetches;
    } cases[] = {{false, false, 0}, {false, true, 1}, {true, false, 1}};
    for (const auto& c : cases) {
        plugin.fetches.clear();
        set->setBool(c.automask, kParamAutomaskEnable);
        set->setBool(c.lighting, kParamAdjustLighting);
        plugin.beginBatch();
        plugin.beginRender(*set, plugin.bounds);
        EXPECT_EQ(plugin.fetches.size(), c.fetches) << c.automask << c.lighting;
    }
}

class PluginObjectFiles : public PluginObject {
  protected:
    void SetUp() override {
        writePng(dir / "backdrop.png", 1000, 500, {20, 40, 200});
        set->setText('"' + (dir / "backdrop.png").string() + '"', kParamBackdropFiles);
        set->setBool(false, kParamAutomaskEnable);
    }

    support::TempDir temp; // a folder of this run's own: runs may overlap
    fs::path dir = temp.path();
};

// A 1000 x 500 backdrop over a 2000 x 2000 picture: g = max(2000 / 1000, 2000 / 500) = 4.
TEST_F(PluginObjectFiles, ScaleToFitCoversThePicture) {
    plugin.bounds = {0, 0, 2000, 2000};
    plugin.beginBatch();
    plugin.beginRender(*set, plugin.bounds);
    ASSERT_EQ(plugin.backdropPictures.size(), 1u);
    EXPECT_EQ(plugin.bridge.transforms[kBackdropLayer], (Transform{4, 0, 0, 0, 4, 0, 0, 0, 1}));
    EXPECT_FALSE(plugin.bridge.fitJustOn);
}

// With the fit due and no first backdrop picture to fit, g stays 1: the backdrop transform
// becomes the identity, whatever was stored.
TEST_F(PluginObjectFiles, ScaleToFitWithoutAPictureResetsTheTransform) {
    plugin.bounds = {0, 0, 2000, 2000};
    set->setText('"' + (dir / "missing.png").string() + "\" \"" + (dir / "backdrop.png").string() +
                     '"',
                 kParamBackdropFiles);
    set->setText("[ 3 0 0 0 3 0 0 0 1 ]", kParamBackdropTransform);
    plugin.beginBatch();
    plugin.beginRender(*set, plugin.bounds);
    ASSERT_EQ(plugin.backdropPictures.size(), 2u);
    EXPECT_EQ(plugin.bridge.transforms[kBackdropLayer], kIdentityTransform);
    EXPECT_TRUE(plugin.bridge.fitJustOn); // still due: fits once a first picture is there
}

// The editing window shows backdrop pictures only while "Render against BD" is on and leaves
// the list alone in the matte and foreground views; a batch always loads them.
TEST_F(PluginObjectFiles, BackdropListByWindowAndSwitch) {
    plugin.bounds = {0, 0, 200, 100};
    const struct {
        bool interactive, againstBackdrop;
        int maskMode;
        bool filledBefore;
        size_t after;
    } cases[] = {
        {false, false, 1, false, 1}, // batch: loaded, whatever the switch and the view
        {true, false, 0, true, 0},   // editing window, switch off: emptied
        {true, false, 1, true, 0},   {true, true, 0, false, 1}, // switch on, composite: loaded
        {true, true, 1, false, 0}, // switch on, matte view: left as it was
        {true, true, 2, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interactive << c.againstBackdrop << c.maskMode);
        plugin.backdropPictures.clear();
        if (c.filledBefore)
            loadPictureList(plugin.backdropPictures, set->getText(kParamBackdropFiles));
        plugin.setInteractive(c.interactive);
        set->setBool(c.againstBackdrop, kParamRenderAgainstBackdrop);
        set->setInt(c.maskMode, kParamMaskMode);
        plugin.beginRender(*set, plugin.bounds);
        ASSERT_EQ(plugin.backdropPictures.size(), c.after);
        if (c.after) {
            EXPECT_NE(plugin.backdropPictures[0].picture.data(), nullptr);
        }
    }
}

// Soften 0 counts as 5: int(5 x 2.5 + 0.5) x 2 = 26 pixels. A light wrap of 4 (6 pixels at
// scale 1) in the composite makes it int(11 x 2.5 + 0.5) x 2 = 56; a foreground scaled by 2
// about the centre (500, 500) maps that back to half the size, one pixel more each way.
TEST_F(PluginObject, InputRegionWidensBySoftenLightWrapAndTransform) {
    const VRect r{100, 100, 200, 200}, b{0, 0, 1000, 1000};
    EXPECT_EQ(plugin.inputRegion(*set, r, b), (VRect{74, 74, 226, 226}));
    EXPECT_EQ(plugin.inputRegion(*set, {0, 0, 10, 10}, b), (VRect{0, 0, 36, 36}));

    edit(kParamLightWrapEnable, true);
    edit(kParamLightWrapRadius, 4.0);
    EXPECT_EQ(plugin.inputRegion(*set, r, b), (VRect{44, 44, 256, 256}));
    plugin.setInteractive(true); // the matte view has no light wrap
    set->setInt(1, kParamMaskMode);
    EXPECT_EQ(plugin.inputRegion(*set, r, b), (VRect{74, 74, 226, 226}));
    set->setInt(0, kParamMaskMode);

    edit(kParamForegroundTransform, std::string("[ 2 0 0 0 2 0 0 0 1 ]"));
    EXPECT_EQ(plugin.inputRegion(*set, r, b), (VRect{271, 271, 379, 379}));
}

TEST_F(PluginObject, TileSizeProposes1024) {
    std::int32_t width = 7, height = 9;
    plugin.tileSize({0, 0, 5000, 4000}, width, height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 1024);
}

// The foreground view shows the source as it is; the background view the layer picture,
// widened from 8-bit RGB to the output's 16-bit RGBA.
TEST_F(PluginObject, RenderPrefillsByMaskMode) {
    const VRect area{0, 0, 24, 16};
    ImageBuffer source, layer;
    source.allocate(area, 16, 4, true);
    layer.allocate(area, 8, 3, false);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            *source.pixel<pixeli>(x, y) = {uint16_t(x * 2000 + 7), uint16_t(y * 3000 + 11),
                                           uint16_t(40000 - x * 100), uint16_t(60000 + y)};
            uint8_t* l = layer.pixel<uint8_t>(x, y);
            l[0] = uint8_t(x * 10), l[1] = uint8_t(y * 15), l[2] = 77;
        }
    plugin.bounds = area;
    plugin.setInteractive(true);
    for (int m : {2, 3}) {
        SCOPED_TRACE(m);
        ImageBuffer out;
        out.allocate(area, 16, 4, true);
        set->setInt(m, kParamMaskMode);
        plugin.render(*set, source, out, area, {&layer});
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                const pixeli got = *out.pixel<pixeli>(x, y);
                const uint8_t* l = layer.pixel<uint8_t>(x, y);
                const pixeli want = m == 2 ? *source.pixel<pixeli>(x, y)
                                           : pixeli{uint16_t(l[0] * 257), uint16_t(l[1] * 257),
                                                    uint16_t(l[2] * 257), 65535};
                ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b &&
                            got.a == want.a)
                    << x << "," << y;
            }
    }
}

TEST_F(PluginObject, MessagesAndAboutBox) {
    plugin.showMessage("Saved.", "Velkey");
    plugin.showAbout();
    ASSERT_EQ(plugin.messages.size(), 2u);
    EXPECT_EQ(plugin.messages[0].text, "Saved.");
    EXPECT_EQ(plugin.messages[0].title, "Velkey");
    EXPECT_EQ(plugin.messages[0].style, 0x8001u);
    const TestPlugin::Message& about = plugin.messages[1];
    EXPECT_EQ(about.title, "Velkey Chromakey");
    EXPECT_EQ(about.style, 0x8001u);
    EXPECT_EQ(about.text.rfind("Velkey Chromakey", 0), 0u);
    EXPECT_NE(about.text.find("5.1.4"), std::string::npos);
    EXPECT_NE(about.text.find("hook line"), std::string::npos);
}

// A batch of a green and a blue picture keys each by itself: the host calls beginBatch at the
// start of the run and again when it switches to the next version.
TEST_F(PluginObject, BatchRunsTheAutomaticMaskForEachPicture) {
    const Picture green = portraitImage(kGreenScreen, kNavy),
                  blue = portraitImage(kBlueScreen, kRedCloth);
    const struct {
        const Picture* picture;
        int channel;
    } pictures[] = {{&green, 1}, {&blue, 2}, {&green, 1}};
    plugin.setInteractive(false);
    for (const auto& p : pictures) {
        plugin.beginBatch();
        plugin.show(*p.picture);
        prepare();
        const VelkeyKeySet& keys = plugin.bridge.keySet;
        EXPECT_EQ(dominantChannel(keys.mainKey), p.channel);
        EXPECT_EQ(std::memcmp(&keys.edgeKey, &keys.mainKey, sizeof(fixcoef)), 0);
        EXPECT_EQ(std::memcmp(&keys.bodyKey, &keys.mainKey, sizeof(fixcoef)), 0);
        EXPECT_FALSE(plugin.bridge.autoMaskJustOn);
    }
}

// The mask the object builds in a batch mattes the portrait as well as the automatic mask does
// on its own: mean error below 0.01 and under 3 % of the pixels off by more than 0.1. The
// batch composite puts "BG color" where the screen was.
TEST_F(PluginObject, AutomaticMaskMattesAGeneratedPortrait) {
    const Picture p = portraitImage(kGreenScreen, kNavy);
    set->setColor({0.0, 0.0, 1.0}, kParamBgColor);
    plugin.setInteractive(false);
    plugin.beginBatch();
    plugin.show(p);
    prepare();

    ImageBuffer composite;
    composite.allocate(p.pixels.bounds(), 16, 4, true);
    plugin.render(*set, p.pixels, composite, p.pixels.bounds(), {});
    size_t screen = 0, blue = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            if (p.alpha[size_t(y) * p.width() + x] != 0) continue;
            const pixeli c = *composite.pixel<pixeli>(x, y);
            ++screen;
            blue += c.r < 1000 && c.g < 1000 && c.b > 64500 && c.a == 65535;
        }
    EXPECT_GT(double(blue) / double(screen), 0.97);

    const MatteError e = matteError(renderMatte(p), p);
    EXPECT_LT(e.mean, 0.01);
    EXPECT_LT(e.offRate, 0.03);
}

// The guided mask keys a backing that darkens by half across the frame after adjust lighting,
// so it switches "adjust lighting" on for the render; an even backing leaves it off. The
// classic mask never touches it.
TEST_F(PluginObject, GuidedMaskSwitchesAdjustLightingOnForAnUnevenBacking) {
    const struct {
        int method;
        bool uneven, switched;
    } cases[] = {{1, true, true}, {1, false, false}, {0, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << c.method << ", uneven " << c.uneven);
        Picture p = portraitImage(kGreenScreen, kRedCloth);
        if (c.uneven)
            for (int y = 0; y < p.height(); ++y)
                for (int x = 0; x < p.width(); ++x) {
                    pixeli& px = *p.pixels.pixel<pixeli>(x, y);
                    const float a = p.alpha[size_t(y) * p.width() + x];
                    const float dim = 1.0f - (1 - a) * 0.5f * float(x) / float(p.width());
                    px = {uint16_t(px.r * dim), uint16_t(px.g * dim), uint16_t(px.b * dim), 65535};
                }
        set->setBool(false, kParamAdjustLighting);
        set->setInt(c.method, kParamAutomaskMethod);
        plugin.setInteractive(false);
        plugin.beginBatch();
        plugin.show(p);
        prepare();
        EXPECT_EQ(set->getBool(kParamAdjustLighting), c.switched);
    }
}

// In the editing window the mask is built once when switched on, then again only when one of
// its own settings changes. The main key's backing is marked to see whether it ran.
TEST_F(PluginObject, EditingWindowRerunsTheMaskOnlyForItsSettings) {
    const Picture p = portraitImage(kGreenScreen, kNavy);
    plugin.show(p);
    plugin.setInteractive(true);
    CVelkeyBridge::loadAll(*set); // the session starts with the set applied
    prepare();
    EXPECT_EQ(dominantChannel(plugin.bridge.keySet.mainKey), 1);
    EXPECT_EQ(plugin.fetches.size(), 1u);

    const struct {
        Index index;
        double value;
        bool reruns;
    } cases[] = {{kParamSoftenMatte, 6, false},
                 {kParamGrainTolerance, 20, false},
                 {kParamLightWrapRadius, 3, false},
                 {kParamAutomaskRadius, 30, true},
                 {kParamAutomaskRadius, 30, false},
                 {kParamAutomaskEaseBleach, 50, true},
                 {kParamAutomaskColorCorrection, 20, true},
                 {kParamAutomaskMethod, 1, true},
                 {kParamAutomaskMethod, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(set->param(c.index).name);
        plugin.bridge.keySet.mainKey.backing[0] = -1;
        edit(c.index, c.value);
        prepare();
        EXPECT_EQ(plugin.bridge.keySet.mainKey.backing[0] != -1, c.reruns);
    }
    EXPECT_EQ(plugin.fetches.size(), 1u); // the same scale throughout
}

} // namespace
