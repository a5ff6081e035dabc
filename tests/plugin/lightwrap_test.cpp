/*
 * Tests the light-wrap blend and the lightWrapFloat, lightWrap16 and lightWrap8 pipelines.
 * blendLightWrap is first checked alone, per mode, against hand-worked values. Each pipeline is
 * then run on a work buffer that holds colour plus a matte in channel 3, against either a flat
 * background colour or a picture, and compared with the blend applied to the expected wrap colour
 * and strength. referenceWrap16 spells out the 16-bit pipeline step by step (masked source,
 * Gaussian blur, un-premultiply, blend) so the real one can be matched bit for bit. Other cases
 * cover pixels that must stay untouched, rejected settings and images that must throw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/system/exceptions.h"
#include "plugin/lightwrap.h"

namespace {

using Nw::Host::System::Thread;

// Components lie in 0..1; each test converts them to float or to 16-bit with to16.
struct Rgb {
    double r, g, b;
};

// x = (0.25, 0.5, 0.75) with alpha 0.5 under c = (0.75, 0.25, 0.5) unless a case says
// otherwise; expected values worked out by hand from the mode formulas.
struct BlendCase {
    LightWrapMode mode;
    Rgb x, c;
    // Blend strength in 0..1; the 16-bit path receives it scaled to 0..65535 through to16.
    double k;
    Rgb expected;
    // Alpha after blending from a starting alpha of 0.5: the Add and Screen rows raise it, the
    // other rows leave it at 0.5.
    double expectedAlpha;
};

constexpr Rgb kX{0.25, 0.5, 0.75}, kC{0.75, 0.25, 0.5};

// Worked rows: Multiply at k = 1 gives x times c, so red is 0.25 x 0.75 = 0.1875. At k = 0.5 the
// result lies halfway between x and that product: 0.25 + 0.5 x (0.1875 - 0.25) = 0.21875. Add at k
// = 1 clamps 0.75 + 0.5 = 1.25 to 1. Screen at k = 1 gives 1 - 0.75 x 0.25 = 0.8125, and at k =
// 0.5 its alpha is 0.75, halfway between 0.5 and 1. The last row shows that k = 0 returns x.
const BlendCase kBlendCases[] = {
    {LightWrapMode::SoftLight, kX, kC, 1, {0.375, 0.375, 0.75}, 0.5},
    {LightWrapMode::Overlay, kX, kC, 1, {0.375, 0.25, 0.75}, 0.5},
    {LightWrapMode::Multiply, kX, kC, 1, {0.1875, 0.125, 0.375}, 0.5},
    {LightWrapMode::Multiply, kX, kC, 0.5, {0.21875, 0.3125, 0.5625}, 0.5},
    {LightWrapMode::Add, kX, kC, 1, {1, 0.75, 1}, 1},
    {LightWrapMode::Add, kX, kC, 0.5, {0.625, 0.625, 1}, 1},
    {LightWrapMode::Screen, kX, kC, 1, {0.8125, 0.625, 0.875}, 1},
    {LightWrapMode::Screen, kX, kC, 0.5, {0.53125, 0.5625, 0.8125}, 0.75},
    {LightWrapMode::Color, {0.2, 0.4, 0.6}, {1, 0, 0}, 1, {0.8, 0, 0}, 0.5},
    {LightWrapMode::Color, {0.9, 0.7, 0.5}, kC, 1, {0.85, 0.55, 0.7}, 0.5},
    {LightWrapMode::Color, {0.2, 0.4, 0.6}, {0.3, 0.3, 0.3}, 1, {0.4, 0.4, 0.4}, 0.5},
    {LightWrapMode::SoftLight, kX, kC, 0, {0.25, 0.5, 0.75}, 0.5},
};

// Rounds to the nearest step, so 0.5 becomes lround(32767.5) = 32768.
uint16_t to16(double v) {
    return static_cast<uint16_t>(std::lround(v * 65535));
}

TEST(LightWrapBlend, ModesGiveTheirFormulasInFloatAnd16Bit) {
    for (const auto& t : kBlendCases) {
        const int mode = static_cast<int>(t.mode);
        const double want[4] = {t.expected.r, t.expected.g, t.expected.b, t.expectedAlpha};

        // Alpha starts at 0.5 in every case, matching expectedAlpha.
        float xf[4] = {float(t.x.r), float(t.x.g), float(t.x.b), 0.5f};
        const float cf[3] = {float(t.c.r), float(t.c.g), float(t.c.b)};
        // The blend rewrites all four channels of xf in place; the wrap colour has three channels.
        blendLightWrap(t.mode, xf, cf, float(t.k));

        uint16_t x16[4] = {to16(t.x.r), to16(t.x.g), to16(t.x.b), to16(0.5)};
        const uint16_t c16[3] = {to16(t.c.r), to16(t.c.g), to16(t.c.b)};
        blendLightWrap(t.mode, x16, c16, to16(t.k));

        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(xf[i], want[i], 1e-6) << "mode " << mode << " channel " << i;
            // A tolerance of 4 steps allows for integer rounding in the 16-bit blend.
            EXPECT_NEAR(x16[i] / 65535.0, want[i], 4 / 65535.0) << "mode " << mode << " ch " << i;
        }
    }
}

TEST(LightWrapBlend, SixteenBitAddAndScreenStayInRange) {
    for (auto mode : {LightWrapMode::Add, LightWrapMode::Screen}) {
        // Green at 65000 plus a full wrap colour would pass 65535, so the result must saturate
        // there. Blue at 1 is not checked.
        uint16_t x[4] = {65535, 65000, 1, 65535};
        const uint16_t c[3] = {65535, 65535, 65535};
        blendLightWrap(mode, x, c, 65535);
        EXPECT_EQ(x[0], 65535);
        EXPECT_EQ(x[1], 65535);
        EXPECT_EQ(x[3], 65535);
    }
}

// Caps every pipeline call in these tests at three threads.
Thread runner() {
    Thread t;
    t.maxThreads = 3;
    return t;
}

// Owns a packed image whose rows hold exactly width x channels values. at() goes through view(),
// so it takes absolute coordinates inside bounds.
template <class T> struct Image {
    Image(FilterRect b, int ch) : bounds(b), channels(ch), px(b.width() * b.height() * ch) {}
    // Row stride in bytes, not in elements.
    std::ptrdiff_t stride() const { return bounds.width() * channels * sizeof(T); }
    FilterImage<T> view() { return {px.data(), bounds, stride(), channels}; }
    FilterImage<const T> cview() const { return {px.data(), bounds, stride(), channels}; }
    T* at(int x, int y) { return view().at(x, y); }
    const T* at(int x, int y) const { return cview().at(x, y); }
    // Repeats the pattern pixel by pixel, so v should hold one value per channel.
    void fill(std::initializer_list<T> v) {
        for (std::size_t i = 0; i < px.size(); ++i)
            px[i] = v.begin()[i % v.size()];
    }

    FilterRect bounds;
    int channels;
    std::vector<T> px;
};

// A 16 x 12 work region whose corner is at (5,3), so index arithmetic must subtract the corner.
constexpr FilterRect kWork{5, 3, 21, 15};

// Brightness is a percentage: the uniform scene uses 90 as a factor of 0.9, and referenceWrap16
// divides by 100.
LightWrapSettings settings(int mode, double brightness, double sigma = 2) {
    LightWrapSettings s;
    s.blendMode = mode;
    s.brightness = brightness;
    s.sigma = sigma;
    return s;
}

// A uniform matte over a uniform background colour blurs to itself: every pixel gets
// c = the background colour and k = matte x (1 - matte) x brightness.
TEST(LightWrap, UniformScenesAgreeAcrossThePipelines) {
    // The matte is 0.6, so k = 0.6 x 0.4 x 0.9 = 0.216.
    const double bg[3] = {0.8, 0.4, 0.2}, x[3] = {0.2, 0.6, 1.0}, matte = 153 / 255.0;
    const double k = matte * (1 - matte) * 0.9;
    auto r = runner();
    for (int mode = 0; mode <= 5; ++mode) {
        float want[4] = {float(x[0]), float(x[1]), float(x[2]), float(matte)};
        const float c[3] = {float(bg[0]), float(bg[1]), float(bg[2])};
        // The expected pixel comes from blendLightWrap itself, so this test checks the c and k
        // each pipeline derives, not the mode formulas.
        blendLightWrap(static_cast<LightWrapMode>(mode), want, c, float(k));

        Image<float> wf(kWork, 4);
        wf.fill({float(x[0]), float(x[1]), float(x[2]), float(matte)});
        lightWrapFloat(r, wf.view(), {{}, {c[0], c[1], c[2]}}, settings(mode, 90));

        Image<uint16_t> w16(kWork, 4), w8(kWork, 4);
        w16.fill({to16(x[0]), to16(x[1]), to16(x[2]), to16(matte)});
        // lightWrap8 also works on a 16-bit work buffer; only its background is 8-bit, and 204,
        // 102, 51 are the background colour times 255.
        w8.px = w16.px;
        lightWrap16(r, w16.view(), {{}, {to16(bg[0]), to16(bg[1]), to16(bg[2])}},
                    settings(mode, 90));
        lightWrap8(r, w8.view(), LightWrapBackground<uint8_t>{{}, {204, 102, 51}},
                   settings(mode, 90));

        for (int y = kWork.y0; y < kWork.y1; ++y)
            for (int xx = kWork.x0; xx < kWork.x1; ++xx)
                for (int i = 0; i < 4; ++i) {
                    ASSERT_NEAR(wf.at(xx, y)[i], want[i], 1e-5) << mode << " " << xx << "," << y;
                    ASSERT_NEAR(w16.at(xx, y)[i] / 65535.0, want[i], 8 / 65535.0) << mode;
                    // The 8-bit background allows an error of up to 2/255.
                    ASSERT_NEAR(w8.at(xx, y)[i] / 65535.0, want[i], 2 / 255.0) << mode;
                }
    }
}

TEST(LightWrap, ZeroBrightnessOrOpaqueMatteChangesNothing) {
    Image<uint16_t> work(kWork, 4);
    // A deterministic spread of values over every channel, the matte included.
    for (std::size_t i = 0; i < work.px.size(); ++i)
        work.px[i] = static_cast<uint16_t>((i * 7919) % 65536);
    Image<uint16_t> opaque = work;
    // Channel 3 of each pixel is set to full, making the whole work region opaque.
    for (std::size_t i = 3; i < opaque.px.size(); i += 4)
        opaque.px[i] = 65535;
    Image<uint16_t> picture({0, 0, 30, 20}, 3);
    picture.fill({60000, 50000, 40000});
    Image<float> workF(kWork, 4);
    for (std::size_t i = 0; i < workF.px.size(); ++i)
        workF.px[i] = work.px[i] / 65535.0f;

    auto r = runner();
    for (int mode = 0; mode <= 5; ++mode) {
        // Fresh copies for each mode, so a change made in one mode cannot hide in the next.
        auto a = work, b = opaque, c = opaque;
        auto f = workF;
        lightWrap16(r, a.view(), {picture.cview(), {}}, settings(mode, 0));
        lightWrap16(r, b.view(), {picture.cview(), {}}, settings(mode, 100));
        lightWrap8(r, c.view(), {picture.cview(), {}}, settings(mode, 100));
        lightWrapFloat(r, f.view(), {{}, {1, 1, 1}}, settings(mode, 0));
        // Exact equality: zero brightness, or a full matte, must leave every bit untouched.
        EXPECT_EQ(a.px, work.px) << mode;
        EXPECT_EQ(b.px, opaque.px) << mode;
        EXPECT_EQ(c.px, opaque.px) << mode;
        EXPECT_EQ(f.px, workF.px) << mode;
    }
}

// Background on the left, opaque dark foreground on the right: light from a white picture
// reaches only the foreground pixels near the edge.
TEST(LightWrap, LightReachesOnlyTheForegroundNearTheEdge) {
    const FilterRect w{0, 0, 40, 3};
    Image<uint16_t> work(w, 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 40; ++x) {
            uint16_t* p = work.at(x, y);
            p[0] = p[1] = p[2] = 1000;
            // Columns 0 to 19 have matte 0 and columns 20 to 39 have a full matte.
            p[3] = x < 20 ? 0 : 65535;
        }
    // The picture reaches past the work region on every side, so the blur sees picture everywhere
    // near the edge.
    Image<uint16_t> picture({-10, -10, 50, 13}, 4);
    picture.fill({65535, 65535, 65535, 65535});
    const auto before = work.px;

    auto r = runner();
    lightWrap16(r, work.view(), {picture.cview(), {}}, settings(2, 100));
    for (int y = 0; y < 3; ++y) {
        // Columns 0 and 19 have matte 0, so nothing is wrapped onto them. Column 39 lies 20
        // columns past the edge, beyond a reach of ceil(3.5 x 2) = 7 as referenceWrap16 computes
        // it.
        for (int x : {0, 19, 39})
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(work.at(x, y)[i], before[(y * 40 + x) * 4 + i]) << x << "," << y;
        // The first foreground column rises from 1000 to more than 10000, and the light fades by
        // column 23.
        EXPECT_GT(work.at(20, y)[0], 10000) << y;
        EXPECT_GT(work.at(20, y)[0], work.at(23, y)[0]) << y;
    }
}

TEST(LightWrap, PictureCoveringPartOfTheWorkRegionWrapsOnlyThere) {
    Image<float> work(kWork, 4);
    work.fill({0.1f, 0.1f, 0.1f, 0.5f});
    Image<float> picture({0, 0, 12, 40}, 4); // covers columns 5..11 of the work region
    picture.fill({1, 1, 1, 1});
    const auto before = work.px;
    auto r = runner();
    lightWrapFloat(r, work.view(), {picture.cview(), {}}, settings(4, 100));
    // Column 5 lies under the picture, so its red rises from 0.1.
    EXPECT_GT(work.at(5, 8)[0], 0.15f);
    // Column 20 is 9 columns past the picture's last column, 11, which is beyond the reach of 7.
    // In the offset, row 8 is 5 rows below y0 = 3, column 20 is 15 right of x0 = 5, and each row
    // holds 16 pixels.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(work.at(20, 8)[i], before[((8 - 3) * 16 + 15) * 4 + i]);
}

// The 16-bit light wrap spelled out: the wrap source and its blur as separate images, every
// pixel blended, none skipped.
Image<uint16_t> referenceWrap16(const Image<uint16_t>& work, const Image<uint16_t>& picture,
                                int mode, double brightness, double sigma) {
    const FilterRect w = work.bounds;
    // Pixels farther than 3.5 sigma are taken as out of the blur's reach; sigma 3 gives 11.
    const int reach = int(std::ceil(3.5 * sigma));
    // The part of the picture within reach of the work region. It is empty when the picture lies
    // farther away.
    const FilterRect area =
        FilterRect{w.x0 - reach, w.y0 - reach, w.x1 + reach, w.y1 + reach}.intersect(
            picture.bounds);
    // source starts zeroed, and pixels of area outside the work region stay zero. Only the picture
    // behind the work region feeds the blur, and blurred covers exactly the work region.
    Image<uint16_t> source(area.empty() ? FilterRect{} : area, 4), blurred(w, 4), out = work;
    for (int y = area.y0; y < area.y1 && !area.empty(); ++y)
        for (int x = area.x0; x < area.x1; ++x) {
            if (x < w.x0 || x >= w.x1 || y < w.y0 || y >= w.y1) continue;
            // The picture colour is scaled by the inverse matte. For example, picture 40000 under
            // matte 49151 gives ia = 16384 and 40000 x 16384 / 65535 = 10000 after integer
            // division.
            const uint32_t ia = 65535u - out.at(x, y)[3];
            for (int i = 0; i < 3; ++i)
                source.at(x, y)[i] = uint16_t(picture.at(x, y)[i] * ia / 65535u);
            source.at(x, y)[3] = uint16_t(ia);
        }
    Thread r = runner();
    gaussianBlur(r, source.cview(), blurred.view(), sigma, sigma);
    for (int y = w.y0; y < w.y1; ++y)
        for (int x = w.x0; x < w.x1; ++x) {
            const bool in = x >= area.x0 && x < area.x1 && y >= area.y0 && y < area.y1;
            const uint16_t* c0 = blurred.at(x, y);
            const uint32_t wa = c0[3];
            uint16_t c[3] = {c0[0], c0[1], c0[2]};
            // The premultiplied blur is divided back by its alpha only when no channel exceeds
            // that alpha, so the result stays within 16 bits. For example, c = 16384 and wa =
            // 32768 give 16384 x 65535 / 32768 = 32767.
            if (wa > 0 && wa >= c[0] && wa >= c[1] && wa >= c[2])
                for (auto& v : c)
                    v = uint16_t(v * 65535u / wa);
            // For pixels in area, 65535 minus source alpha equals the work matte. Outside area the
            // value 65535 makes k zero, but the blend still runs.
            const double unblurred = in ? source.at(x, y)[3] : 65535;
            // Worked value: matte 32768, wa 32768 and brightness 80 give 32768 x 32768 x 0.8 /
            // 65535, which truncates to 13107.
            const auto k = uint32_t((65535.0 - unblurred) * wa * (brightness / 100) / 65535);
            blendLightWrap(static_cast<LightWrapMode>(mode), out.at(x, y), c, k);
        }
    return out;
}

// A soft-edged disc of foreground, or a matte of 0 or full all over, under pictures that cover
// the work region, part of it, or only lie within the blur's reach of it.
TEST(LightWrap, SixteenBitMatchesThePlainComposition) {
    // A 3-channel picture well beyond the work region, a 4-channel one covering part of it, and a
    // 3-channel one starting 3 columns right of the work's x1 = 60, inside the reach of 11.
    std::vector<Image<uint16_t>> pictures = {Image<uint16_t>({-40, -40, 100, 100}, 3),
                                             Image<uint16_t>({20, 10, 90, 30}, 4),
                                             Image<uint16_t>({63, 0, 80, 40}, 3)};
    for (auto& p : pictures)
        for (std::size_t i = 0; i < p.px.size(); ++i)
            p.px[i] = uint16_t(i * 2654435761u >> 16);
    auto r = runner();
    for (int scene = 0; scene < 3; ++scene) {
        // The work region starts at a negative x, which checks the coordinate offsets.
        Image<uint16_t> work({-6, 2, 60, 50}, 4);
        for (int y = 2; y < 50; ++y)
            for (int x = -6; x < 60; ++x) {
                const double d = std::hypot(x - 25.0, y - 26.0) - 14;
                // d is the distance from (25,26) minus 14. Scene 0 gives matte 1 within radius 10,
                // 0.5 at 14 and 0 from 18 on. Scenes 1 and 2 give matte 0 and full matte
                // everywhere.
                const double matte = scene == 0 ? std::clamp(0.5 - d / 8, 0.0, 1.0) : scene - 1;
                uint16_t* p = work.at(x, y);
                // The largest values, 59 x 900 + 7000 = 60100 and 49 x 1100 = 53900, stay within
                // 16 bits.
                p[0] = uint16_t(x * 900 + 7000), p[1] = uint16_t(y * 1100), p[2] = 40000;
                p[3] = uint16_t(matte * 65535);
            }
        for (const auto& picture : pictures)
            for (int mode = 0; mode <= 5; ++mode) {
                auto got = work;
                lightWrap16(r, got.view(), {picture.cview(), {}}, settings(mode, 80, 3));
                // Exact equality with the reference for every picture, mode and scene.
                EXPECT_EQ(got.px, referenceWrap16(work, picture, mode, 80, 3).px)
                    << "scene " << scene << " mode " << mode << " picture at " << picture.bounds.x0;
            }
    }
}

TEST(LightWrap, BadSettingsLeaveTheWorkBufferAndBadImagesThrow) {
    Image<uint16_t> work(kWork, 4);
    work.fill({30000, 20000, 10000, 32768});
    const auto before = work.px;
    auto r = runner();
    // Modes outside 0..5, sigma zero, negative, NaN or infinite, and NaN brightness.
    const LightWrapSettings bad[] = {
        settings(-1, 100),    settings(6, 100),      settings(0, 100, 0),
        settings(0, 100, -3), settings(0, 100, NAN), settings(0, 100, INFINITY),
        settings(3, NAN),
    };
    for (const auto& s : bad) {
        // None of these calls throws, and each must leave the work buffer as it was.
        lightWrap16(r, work.view(), {{}, {65535, 65535, 65535}}, s);
        EXPECT_EQ(work.px, before) << s.blendMode << " " << s.sigma << " " << s.brightness;
    }

    Image<uint16_t> three(kWork, 3);
    // A work buffer of three channels throws.
    EXPECT_THROW(lightWrap16(r, three.view(), {}, settings(0, 50)), Nw::Exception);
    // Null pixel data with a non-empty rectangle throws.
    EXPECT_THROW(lightWrap16(r, {nullptr, kWork, 64, 4}, {}, settings(0, 50)), Nw::Exception);
    Image<uint8_t> twoChannels(kWork, 2);
    // A 2-channel picture for the 8-bit background throws.
    EXPECT_THROW(lightWrap8(r, work.view(), {twoChannels.cview(), {}}, settings(0, 50)),
                 Nw::Exception);
    lightWrap16(r, {nullptr, {4, 4, 4, 9}, 0, 4}, {}, settings(0, 50)); // empty: nothing to do
}

} // namespace
