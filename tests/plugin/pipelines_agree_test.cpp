// The 16-bit, 8-bit and float render pipelines agree: one generated green-screen portrait in
// 16 bits, its 8-bit form (the high bytes) and its float form (/ 65535), keyed with the same key
// and rendered with the same parameters through the plug-in object.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/velkey.h"
#include "framework/host/host.h"
#include "plugin/automask.h"
#include "plugin/parameters.h"
#include "plugin/velkey_plugin.h"

namespace {

using Nw::Host::ImageBuffer;
using Nw::Host::VRect;
using Nw::Host::Param::Index;
using Plugin = VelkeyPlugin<Nw::Host::Aperture::Host>;

constexpr int kW = 160, kH = 120;
constexpr VRect kPicture{0, 0, kW, kH};

constexpr pixeli kScreen{9000, 42000, 12000, 65535};
constexpr pixeli kSkin{52000, 38000, 30000, 65535};
constexpr pixeli kCloth{8000, 8000, 20000, 65535};

float ellipse(float x, float y, float cx, float cy, float rx, float ry) {
    return (std::hypot((x - cx) / rx, (y - cy) / ry) - 1.0f) * std::min(rx, ry);
}

// The picture at the three depths and each pixel's distance to the subject's outline.
struct Scene {
    ImageBuffer deep, eight, real; // 16-bit, 8-bit and float RGBA
    std::vector<float> outline;
    std::vector<float> alpha; // the subject's coverage 0..1
};

// A head and shoulders over a screen lit unevenly, noise +-600 per channel, edges over 3
// pixels.
Scene makeScene() {
    Scene s;
    s.deep.allocate(kPicture, 16, 4, true);
    s.eight.allocate(kPicture, 8, 4, true);
    s.real.allocate(kPicture, 32, 4, true);
    uint32_t seed = 11;
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(int((seed >> 8) % 1201u) - 600);
    };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            const float head = ellipse(fx, fy, 80, 45, 20, 26);
            const float body = std::max(std::fabs(fx - 80) - 30 - (fy - 85) * 1.2f, 85 - fy);
            const float sd = std::min(head, body);
            const float a = std::clamp(0.5f - sd / 3.0f, 0.0f, 1.0f);
            const pixeli subject = sd == body ? kCloth : kSkin;
            const float light = 0.85f + 0.25f * fx / kW - 0.1f * fy / kH;
            const float c[3] = {float(subject.r), float(subject.g), float(subject.b)};
            const float b[3] = {float(kScreen.r), float(kScreen.g), float(kScreen.b)};
            uint16_t* d = s.deep.pixel<uint16_t>(x, y);
            uint8_t* e = s.eight.pixel<uint8_t>(x, y);
            float* r = s.real.pixel<float>(x, y);
            for (int k = 0; k < 4; ++k) {
                d[k] = k == 3 ? 65535
                              : uint16_t(std::clamp(a * c[k] + (1 - a) * b[k] * light + noise(),
                                                    0.0f, 65535.0f));
                e[k] = uint8_t(d[k] >> 8);
                r[k] = float(d[k]) / 65535.0f;
            }
            s.outline.push_back(std::fabs(sd));
            s.alpha.push_back(a);
        }
    return s;
}

// The picture the viewer shows, at whatever depth the render uses.
class TestPlugin : public Plugin {
  public:
    VRect pictureBounds() override { return kPicture; }
    bool fillImage(ImageBuffer& destination, float s) override {
        const VRect scaled{0, 0, int32_t(kW * s), int32_t(kH * s)};
        Nw::Host::scaleImage(destination, *picture, scaled, s);
        return true;
    }
    const ImageBuffer* picture = nullptr;
};

struct Case {
    const char* name;
    int maskMode;   // 0 composite, 1 matte
    double soften;  // "Soften Matte"; 6 softens by 3 pixels
    bool lightWrap; // "enable LightWrap" with "lightwrap radius" 2 (3 pixels)
    bool lighting;  // "adjust lighting"
    double flat8;   // 8-bit: largest difference away from the outline, levels of 255
    double edge8;   // 8-bit: largest difference near the outline
    double real;    // float: largest difference beyond the unclamped colours, 16-bit units
};

// Largest differences of one render against the 16-bit one.
struct Spread {
    double flat8 = 0, edge8 = 0, real = 0;
};

class PipelinesAgree : public testing::Test {
  protected:
    PipelinesAgree() {
        const bool keyed = applyAutoMask(static_cast<const pixeli*>(scene.deep.data()), kW, kH,
                                         Lirra_Environ(), plugin.bridge.keySet, {});
        EXPECT_TRUE(keyed);
        // Every pure backing and subject colour, at both depths, on its side of the key: the
        // test then measures the pipelines, not a key that splits the screen's noise.
        std::vector<pixeli> backing, subject;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const float a = scene.alpha[size_t(y) * kW + x];
                if (a != 0 && a != 1) continue;
                const pixeli deep = *scene.deep.pixel<pixeli>(x, y);
                const uint8_t* e = scene.eight.pixel<uint8_t>(x, y);
                const pixeli widened{uint16_t(e[0] * 257), uint16_t(e[1] * 257),
                                     uint16_t(e[2] * 257), 65535};
                for (const pixeli& c : {deep, widened})
                    (a == 0 ? backing : subject).push_back(c);
            }
        VelkeyWrapper& bridge = plugin.bridge;
        bridge.toolMode = VelkeyWrapper::kCleanBackground;
        bridge.applyToolToBlock(backing.data(), int(backing.size()), 1);
        bridge.toolMode = VelkeyWrapper::kCleanForeground;
        bridge.applyToolToBlock(subject.data(), int(subject.size()), 1);
        plugin.setInteractive(true); // the views, and no automatic mask behind the test's back
    }

    // A render of the editing window at scale 1 with the case's settings over "BG color".
    ImageBuffer render(const ImageBuffer& source, const Case& c, int transparency = 0) {
        const auto set = plugin.newParameters();
        plugin.declareParameters(*set);
        set->setInt(c.maskMode, kParamMaskMode);
        set->setInt(transparency, kParamTransparencyMode);
        set->setColor({0.2, 0.3, 0.8}, kParamBgColor);
        set->setFloat(c.soften, kParamSoftenMatte);
        set->setBool(c.lightWrap, kParamLightWrapEnable);
        set->setFloat(2, kParamLightWrapRadius);
        set->setBool(c.lighting, kParamAdjustLighting);
        for (Index i : {kParamBgColor, kParamSoftenEnable, kParamSoftenMatte, kParamShrinkMatte,
                        kParamBlurInward, kParamAdjustLighting, kParamAdjustLightingGrid,
                        kParamLightWrapEnable, kParamLightWrapRadius, kParamLightWrapBrightness})
            set->valueChanged(i);
        plugin.lightingCache.reset(); // each depth computes its own lighting
        plugin.analysisImage.reset();
        plugin.picture = &source;
        ImageBuffer out;
        out.allocate(kPicture, source.bitsPerChannel(), 4, true);
        plugin.renderRegion(*set, source, out, kPicture, {});
        return out;
    }

    // Pixels within this distance of the outline count as edge: the 3-pixel ramp, the soften
    // and light-wrap reach and a pixel of the key's own spread.
    static double edgeReach(const Case& c) {
        return 2.5 + (c.soften > 0 ? 3 : 0) + (c.lightWrap ? 3 : 0);
    }

    Spread compare(const Case& c) {
        const ImageBuffer deep = render(scene.deep, c);
        const ImageBuffer eight = render(scene.eight, c);
        const ImageBuffer real = render(scene.real, c);
        // The keyed foreground with its matte, as the float pipeline has it before compositing.
        const ImageBuffer keyed = render(scene.real, c, 1);
        Spread s;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool edge = scene.outline[size_t(y) * kW + x] <= edgeReach(c);
                const float* q = keyed.pixel<float>(x, y);
                for (int k = 0; k < 4; ++k) {
                    const double d = deep.pixel<uint16_t>(x, y)[k];
                    const double d8 = std::fabs(eight.pixel<uint8_t>(x, y)[k] - d / 257);
                    double& worst = edge ? s.edge8 : s.flat8;
                    worst = std::max(worst, d8);
                    // The float rule keeps a keyed colour above white where the 16-bit rule
                    // clamps it: the composite may differ by the matte times that excess.
                    const double excess =
                        c.maskMode == 0 && k < 3 ? std::max(0.0f, q[k] - 1) * q[3] * 65535 : 0;
                    const double dr = std::fabs(real.pixel<float>(x, y)[k] * 65535 - d) - excess;
                    s.real = std::max(s.real, dr);
                }
            }
        return s;
    }

    Scene scene = makeScene();
    TestPlugin plugin;
};

// Tolerances. 8-bit: the input's high byte loses under 1 level of 255 and the output's high
// byte under 1 more, so away from the outline 2.5 levels (adjust lighting works from the
// truncated input too); at the outline the same input error moves the matte, up to 5 levels.
// Float: the same input exactly, so within 4 units of 65535 once the float rule's unclamped
// colours are allowed for (compare). The softened matte differs by up to 420 units at the
// subject's outline: the 16-bit matte filter comes out lower there than the float one.
TEST_F(PipelinesAgree, SamePictureSameResultAtEveryDepth) {
    // clang-format off
    const Case cases[] = {
        {"composite over colour",       0, 0, false, false, 2.5, 5, 4},
        {"matte view, softened",        1, 6, false, false, 2.5, 5, 420},
        {"composite, softened",         0, 6, false, false, 2.5, 5, 420},
        {"composite, light wrap",       0, 0, true,  false, 2.5, 5, 4},
        {"composite, adjust lighting",  0, 0, false, true,  2.5, 5, 4},
        {"matte view, adjust lighting", 1, 0, false, true,  2.5, 5, 4},
        {"composite, all on",           0, 6, true,  true,  2.5, 5, 420},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Spread s = compare(c);
        EXPECT_LE(s.flat8, c.flat8);
        EXPECT_LE(s.edge8, c.edge8);
        EXPECT_LE(s.real, c.real);
    }
}

} // namespace
