#include "engine/coldetect.h"
#include "engine/coldetect/coldetect_impl.h"

#include <gtest/gtest.h>

#include "engine_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;
};

constexpr Rgb kGreen{40, 200, 60};  // the backing
constexpr Rgb kShadow{20, 110, 30}; // a darker shade of the backing
constexpr Rgb kRed{200, 40, 40};    // subject, centred
constexpr Rgb kBlue{40, 60, 200};   // subject, larger but in a corner

// Deterministic values in [-amplitude, amplitude].
struct Lcg {
    uint32_t s = 2024;
    int next(int amplitude) {
        s = s * 1664525u + 1013904223u;
        return int((s >> 8) % uint32_t(2 * amplitude + 1)) - amplitude;
    }
};

// Packed B, G, R bytes of a w x h picture.
struct Picture {
    int w, h;
    std::vector<uint8_t> bgr;

    Picture(int width, int height, Rgb fill) : w(width), h(height), bgr(size_t(w) * h * 3) {
        paint(0, 0, w, h, fill);
    }
    void paint(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y, c);
    }
    void set(int x, int y, Rgb c) {
        uint8_t* p = &bgr[(size_t(y) * w + x) * 3];
        p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r);
    }
    void add_noise(int amplitude) {
        Lcg lcg;
        for (uint8_t& v : bgr)
            v = uint8_t(std::clamp(v + lcg.next(amplitude), 0, 255));
    }
    std::vector<pixeli> pixels(int scale) const {
        std::vector<pixeli> out(size_t(w) * h);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = {uint16_t(bgr[3 * i + 2] * scale), uint16_t(bgr[3 * i + 1] * scale),
                      uint16_t(bgr[3 * i] * scale), 65535};
        return out;
    }
};

// 200 x 150 green backing with a shadow strip, a red patch in the centre and a larger blue
// patch in the top-left corner.
Picture studio(int noise) {
    Picture p(200, 150, kGreen);
    p.paint(0, 130, 200, 150, kShadow); // 4000 pixels
    p.paint(70, 50, 130, 100, kRed);    // 3000 pixels
    p.paint(0, 0, 60, 60, kBlue);       // 3600 pixels
    p.add_noise(noise);
    return p;
}

struct Detection {
    std::vector<RGBVal> bg, fg;
    std::vector<int> labels;
    std::vector<uint8_t> view;
    int status;
};

Detection detect(const Picture& p, int bgCount, int fgCount, const RGBVal* backing = nullptr,
                 int yLevels = 3) {
    Detection d{std::vector<RGBVal>(bgCount), std::vector<RGBVal>(fgCount),
                std::vector<int>(size_t(p.w) * p.h), std::vector<uint8_t>(p.bgr.size()), 0};
    d.status = MakeDetection(p.bgr.data(), p.w, p.h, d.view.data(), d.labels.data(), backing,
                             d.bg.data(), d.fg.data(), bgCount, fgCount, 40, yLevels, 10);
    return d;
}

// Found colours are means of the pixels carrying their label, so they land within the noise
// amplitude (2) of the painted colour.
void expect_near(const RGBVal& found, Rgb want, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(found.r, want.r, 2);
    EXPECT_NEAR(found.g, want.g, 2);
    EXPECT_NEAR(found.b, want.b, 2);
}

void expect_rgb(const RGBVal& found, Rgb want, int count) {
    EXPECT_EQ(found.r, want.r);
    EXPECT_EQ(found.g, want.g);
    EXPECT_EQ(found.b, want.b);
    EXPECT_EQ(found.count, count);
}

TEST(ColourDetection, FindsBackingShadeAndRankedSubjectColours) {
    const Picture p = studio(2);
    const Detection d = detect(p, 2, 2);
    ASSERT_EQ(d.status, 1);
    expect_near(d.bg[0], kGreen, "backing");
    expect_near(d.bg[1], kShadow, "shade of the backing");
    EXPECT_GT(d.bg[0].count, d.bg[1].count);
    // The centred red patch outranks the larger blue one in the corner.
    expect_near(d.fg[0], kRed, "first subject colour");
    expect_near(d.fg[1], kBlue, "second subject colour");
    EXPECT_EQ(d.fg[0].count, 3000);
    EXPECT_EQ(d.fg[1].count, 3600);

    // Labels and view: backing pixels keep their colour, subject pixels turn white.
    const size_t backing = 10 * 200 + 100, subject = 75 * 200 + 100;
    EXPECT_EQ(d.labels[backing], d.bg[0].label);
    EXPECT_EQ(d.labels[subject], d.fg[0].label);
    EXPECT_EQ(d.view[3 * backing + 1], p.bgr[3 * backing + 1]);
    EXPECT_EQ(d.view[3 * subject], 255);
    EXPECT_EQ(d.view[3 * subject + 1], 255);
    EXPECT_EQ(d.view[3 * subject + 2], 255);
}

TEST(ColourDetection, GivenBackingReplacesTheFoundOne) {
    const Picture p = studio(0);
    const RGBVal blue{uint8_t(kBlue.r), uint8_t(kBlue.g), uint8_t(kBlue.b), 0, 0};
    const Detection d = detect(p, 1, 3, &blue);
    expect_rgb(d.bg[0], kBlue, 3600);
    // No more candidates than asked for: they come in count order.
    expect_rgb(d.fg[0], kGreen, 19400);
    expect_rgb(d.fg[1], kShadow, 4000);
    expect_rgb(d.fg[2], kRed, 3000);
}

TEST(ColourDetection, SixteenBitImageIsAnalysedOnHighBytes) {
    const Picture p = studio(2);
    const std::vector<pixeli> low = p.pixels(1), wide = p.pixels(257);
    pixeli bg8[2], fg8[2], bg16[2], fg16[2];
    ASSERT_EQ(vek_analyze(low.data(), p.w, p.h, 2, 2, bg8, fg8), 0);
    ASSERT_EQ(vek_analyze(wide.data(), p.w, p.h, 2, 2, bg16, fg16), 0);
    const Detection d = detect(p, 2, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(bg8[i].r, d.bg[i].r);
        EXPECT_EQ(bg8[i].g, d.bg[i].g);
        EXPECT_EQ(fg8[i].b, d.fg[i].b);
        EXPECT_EQ(bg8[i].a, 0);
        EXPECT_EQ(bg16[i].r, bg8[i].r << 8);
        EXPECT_EQ(bg16[i].g, bg8[i].g << 8);
        EXPECT_EQ(bg16[i].b, bg8[i].b << 8);
        EXPECT_EQ(fg16[i].r, fg8[i].r << 8);
        EXPECT_EQ(fg16[i].g, fg8[i].g << 8);
        EXPECT_EQ(fg16[i].b, fg8[i].b << 8);
        EXPECT_EQ(fg16[i].a, 0);
    }
}

// Backing only: the histogram colour itself, Y rounded to its bucket of 32 levels.
TEST(ColourDetection, BackingOnlyIsTheBucketColour) {
    struct Case {
        Rgb painted, found;
    };
    const Case cases[] = {
        {kGreen, {31, 192, 50}},            // Y 136 -> 128, U 84, V 59
        {{250, 250, 200}, {255, 255, 210}}, // Y 244 -> top bucket 256, clamped to 255
    };
    for (const Case& c : cases) {
        const Picture p(16, 8, c.painted);
        const Detection d = detect(p, 1, 0);
        expect_rgb(d.bg[0], c.found, 128);
        pixeli out{};
        const std::vector<pixeli> px = p.pixels(1);
        ASSERT_EQ(vek_analyze(px.data(), p.w, p.h, 1, 0, &out, nullptr), 0);
        EXPECT_EQ(out.r, c.found.r);
        EXPECT_EQ(out.b, c.found.b);
    }
}

TEST(ColourDetection, ChromaticBackingWinsOverLargerGrey) {
    Picture p(20, 10, {128, 128, 128});
    p.paint(0, 0, 6, 10, kBlue);
    const Detection d = detect(p, 1, 1);
    expect_rgb(d.bg[0], kBlue, 60);
    expect_rgb(d.fg[0], {128, 128, 128}, 140);
}

TEST(ColourDetection, MissingColoursComeOutEmpty) {
    // Only greys: the largest cluster is the backing; there is no foreground candidate.
    {
        const Detection d = detect(Picture(8, 8, {100, 100, 100}), 1, 2);
        expect_rgb(d.bg[0], {100, 100, 100}, 64);
        expect_rgb(d.fg[0], {0, 0, 0}, 0);
        expect_rgb(d.fg[1], {0, 0, 0}, 0);
    }
    // Three close reds merge into one; the surplus output is a candidate merged away.
    {
        Picture p(30, 10, kGreen);
        p.paint(0, 0, 4, 10, {200, 40, 40});
        p.paint(4, 0, 7, 10, {200, 40, 44});
        p.paint(7, 0, 9, 10, {200, 40, 48});
        const Detection d = detect(p, 1, 2);
        expect_rgb(d.fg[0], {200, 40, 43}, 90); // blue (40*40 + 30*44 + 20*48) / 90
        expect_rgb(d.fg[1], {0, 0, 0}, 0);
    }
    // More colours asked for than found: the last found is repeated.
    {
        const Detection d = detect(studio(0), 4, 4);
        expect_rgb(d.bg[0], kGreen, 19400);
        for (int i = 1; i < 4; ++i)
            expect_rgb(d.bg[i], kShadow, 4000);
        expect_rgb(d.fg[0], kBlue, 3600); // as few candidates as asked: kept in count order
        for (int i = 1; i < 4; ++i)
            expect_rgb(d.fg[i], kRed, 3000);
    }
}

// Narrow images (width / 4 == 0) and every yLevels value stay defined.
TEST(ColourDetection, NarrowImagesAndOddLevels) {
    Picture p(3, 60, kGreen);
    p.paint(0, 0, 3, 10, kRed);
    p.paint(0, 50, 3, 60, kBlue);
    p.add_noise(2);
    for (int levels : {-1, 0, 1, 3, 7, 8, 9}) {
        SCOPED_TRACE(levels);
        const Detection d = detect(p, 2, 1, nullptr, levels);
        EXPECT_EQ(d.status, 1);
        expect_near(d.bg[0], kGreen, "backing");
    }
    const Detection seven = detect(p, 2, 2, nullptr, 7), eight = detect(p, 2, 2, nullptr, 8);
    EXPECT_EQ(seven.labels, eight.labels);
}

ColorNode node(int y, int u, int v, int count, int chromatic = 1) {
    return {uint8_t(y), uint8_t(u), uint8_t(v), count, 0, 0, 0, chromatic};
}

// Scores worked by hand on a 200 x 100 label image (width / 200 = 1, width / 4 = 50).
TEST(FoundFgColorN, ScoresSpreadPlaceColourAndSize) {
    struct Patch {
        int x0, x1, y0, y1, u, v, score;
    };
    const Patch patches[] = {
        {10, 29, 0, 14, 200, 127, -47},       // anchor (10, 7): Db 13, Dc 123, chroma 146
        {120, 129, 40, 64, 127, 60, -107},    // anchor (120, 40), the box's corner: Db 16, Dc 30
        {95, 105, 45, 55, 127, 127, 800003},  // centred, Dc 5 counts as 1,000,000; Db 10
        {150, 153, 80, 84, 60, 200, 1000000}, // 20 pixels, more than 100 below the third's 121
    };
    const int w = 200, h = 100;
    std::vector<int> labels(size_t(w) * h, 1);
    std::vector<ColorNode> candidates;
    for (const Patch& p : patches) {
        const int label = 259 + int(candidates.size());
        for (int y = p.y0; y <= p.y1; ++y)
            for (int x = p.x0; x <= p.x1; ++x)
                labels[size_t(y) * w + x] = label;
        ColorNode n = node(100, p.u, p.v, (p.x1 - p.x0 + 1) * (p.y1 - p.y0 + 1));
        n.label = uint32_t(label);
        candidates.push_back(n);
    }
    vek_detail::PixelLabels current(263);
    ColorNode best[3];
    vek_detail::FoundFgColorN(candidates.data(), 4, best, 3, 10, {w, h, labels.data(), &current});
    const int order[] = {1, 0, 2, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(candidates[i].label, 259u + order[i]);
        EXPECT_EQ(candidates[i].score, patches[order[i]].score);
    }
    EXPECT_EQ(best[0].label, 260u);
    EXPECT_EQ(best[2].label, 261u);
}

TEST(FoundBkColor, ClusteringBoundaries) {
    // Nodes under 30 pixels are left out, so the grey stays the only cluster.
    const ColorNode tooSmall[] = {node(128, 127, 127, 1000, 0), node(100, 80, 60, 29)};
    EXPECT_EQ(FoundBkColor(tooSmall, 2, 40, 51).chromatic, 0);
    const ColorNode bigEnough[] = {node(128, 127, 127, 1000, 0), node(100, 80, 60, 30)};
    EXPECT_EQ(FoundBkColor(bigEnough, 2, 40, 51).y, 100);

    // Distance 40 is not < 40: two clusters, joined afterwards when their Y is close enough.
    const ColorNode apart[] = {node(100, 80, 60, 1000), node(140, 80, 60, 600)};
    const ColorNode joined = FoundBkColor(apart, 2, 40, 51);
    EXPECT_EQ(joined.y, 115); // (100*1000 + 140*600 + 800) / 1600, rounded
    EXPECT_EQ(joined.count, 1600);
    EXPECT_EQ(FoundBkColor(apart, 2, 40, 40).y, 100);

    // Weighted means of clusters above 8.4 million pixels stay exact.
    const ColorNode huge[] = {node(200, 200, 60, 6000000), node(200, 202, 60, 6000000)};
    const ColorNode big = FoundBkColor(huge, 2, 40, 51);
    EXPECT_EQ(big.u, 201);
    EXPECT_EQ(big.count, 12000000);

    EXPECT_EQ(FoundBkColor(nullptr, 0, 40, 51).count, 0);
}

TEST(CheckColorIsEqual, ChromaAndDominantChannel) {
    const ColorNode green = node(128, 85, 59, 10); // RGB 31, 192, 51
    struct Case {
        int chromatic;
        YUVVal yuv;
        RGBVal rgb;
        bool equal;
    };
    const Case cases[] = {
        {0, {128, 85, 59}, {0, 0, 0, 0, 0}, false},       // greys never match
        {1, {0, 104, 78}, {0, 0, 0, 0, 0}, true},         // chroma 19 apart on both
        {1, {0, 105, 59}, {0, 0, 0, 0, 0}, false},        // U 20 apart, no shared lead
        {1, {0, 200, 200}, {100, 121, 100, 0, 0}, true},  // both lead with G by 21
        {1, {0, 200, 200}, {100, 120, 100, 0, 0}, false}, // a lead of 20 is not enough
        {1, {0, 200, 200}, {100, 121, 101, 0, 0}, false},
        {1, {0, 200, 200}, {150, 100, 100, 0, 0}, false}, // leads with R
    };
    for (const Case& c : cases) {
        ColorNode n = green;
        n.chromatic = c.chromatic;
        EXPECT_EQ(CheckColorIsEqual(n, c.yuv, c.rgb, 0), c.equal)
            << int(c.yuv.u) << "," << int(c.yuv.v) << " " << int(c.rgb.r) << "," << int(c.rgb.g)
            << "," << int(c.rgb.b);
    }
}

TEST(RGB2YUV444, ConvertsWholePixelsOnly) {
    const uint8_t bgr[] = {60, 200, 40, 0, 0, 255, 7};
    uint8_t y[3] = {1, 1, 1}, u[3] = {1, 1, 1}, v[3] = {1, 1, 1};
    RGB2YUV444(bgr, y, u, v, 2);
    EXPECT_EQ(y[0], 1);
    RGB2YUV444(bgr, y, u, v, 7);
    const uint8_t want[3][2] = {{136, 76}, {84, 84}, {59, 255}}; // green, red
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(y[i], want[0][i]);
        EXPECT_EQ(u[i], want[1][i]);
        EXPECT_EQ(v[i], want[2][i]);
    }
    EXPECT_EQ(y[2], 1);
}

TEST(ColourDetection, RejectsBadArguments) {
    const pixeli px[4] = {};
    pixeli bg[2], fg[2];
    struct Case {
        const pixeli* image;
        int w, h, bgCount, fgCount;
        pixeli *bgOut, *fgOut;
        int status;
    };
    const Case cases[] = {
        {px, 2, 2, 0, 0, bg, fg, -1},      {px, 2, 2, -1, -3, bg, fg, -1},
        {px, 0, 2, 1, 1, bg, fg, -1},      {px, 2, -1, 1, 1, bg, fg, -1},
        {nullptr, 2, 2, 1, 1, bg, fg, -1}, {px, 2, 2, 1, 1, nullptr, fg, -1},
        {px, 2, 2, 1, 1, bg, nullptr, -1}, {px, 2, 2, 0, 2, nullptr, fg, 0},
        {px, 2, 2, 2, -1, bg, nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vek_analyze(c.image, c.w, c.h, c.bgCount, c.fgCount, c.bgOut, c.fgOut), c.status)
            << c.w << "x" << c.h << " counts " << c.bgCount << "," << c.fgCount;

    EXPECT_EQ(vek_analyze_guide(px, px, 2, 2, 1, 0, bg, nullptr), 0);
    EXPECT_EQ(vek_analyze_guide(px, nullptr, 2, 2, 1, 0, bg, nullptr), -1);
    EXPECT_EQ(vek_analyze_guide(px, px, 2, 2, 0, 1, nullptr, fg), -1);

    const uint8_t bgr[12] = {};
    int labels[4];
    RGBVal out[1];
    EXPECT_EQ(MakeDetection(nullptr, 2, 2, nullptr, labels, nullptr, out, out, 1, 1, 40, 3, 10),
              -1);
    EXPECT_EQ(MakeDetection(bgr, 2, 2, nullptr, nullptr, nullptr, out, out, 1, 1, 40, 3, 10), -1);
    EXPECT_EQ(MakeDetection(bgr, 2, 0, nullptr, labels, nullptr, out, out, 1, 1, 40, 3, 10), -1);
    EXPECT_EQ(MakeDetection(bgr, 2, 2, nullptr, labels, nullptr, out, out, 0, 0, 40, 3, 10), 1);
}

} // namespace
