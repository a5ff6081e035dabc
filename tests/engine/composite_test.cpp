/*
 * Tests the engine's compositing and median filters against hand-worked pixels and seeded random
 * pixels. The exact cases set the foreground alpha to 65535, which gives the foreground, or to 0,
 * which gives the background. The half-alpha constants cover the blend in between. Each of
 * vekcomposite, doComposite, compositeLayers and doObeyMaskComposite is checked for which channels
 * it writes and which alphas it keeps. The thread test runs the same call with one and with three
 * render threads and compares the results. The median tests pick a pixel by its luminance, and
 * vek_median_samples is run with its flag set and cleared.
 */
#include "engine/composite.h"
#include "engine/memory.h"
#include "engine/threads.h"

#include <gtest/gtest.h>

#include "engine_memory.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

// Found by argument-dependent lookup, so they live beside pixeli in the global namespace.
static bool operator==(const pixeli& a, const pixeli& b) {
    // All four channels, alpha included, must match, so every expected pixel also states what the
    // alpha must be.
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
static std::ostream& operator<<(std::ostream& os, const pixeli& p) {
    return os << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

namespace {

// The same seed always gives the same pixels, so the single-thread and three-thread runs see
// identical inputs.
std::vector<pixeli> random_pixels(size_t n, uint32_t seed) {
    std::vector<pixeli> v(n);
    // Takes the top 16 bits of a 32-bit linear congruential step as one channel value.
    const auto next = [&] { return uint16_t((seed = seed * 1664525u + 1013904223u) >> 16); };
    for (pixeli& p : v) {
        p = {next(), next(), next(), next()};
        // After the first line an alpha is never 1 mod 4, and 65535 is 3 mod 4, so the second test
        // never undoes the first. About half the pixels end up exactly transparent or exactly
        // opaque.
        if (p.a % 4 == 0) p.a = 0; // plenty of the exact cases too
        if (p.a % 4 == 1) p.a = 65535;
    }
    return v;
}

// A half-opaque pair and the blend k * fg + bg * (1 - k) with k = 32768 * 65537 / 2^32.
const pixeli kHalfFg{65535, 1000, 0, 32768};
// The background alpha of 7 never shows up in a blended result, because the alpha written there
// belongs to the caller.
const pixeli kHalfBg{0, 3000, 65535, 7};
const pixeli kHalfBlend{32768, 1999, 32767, 0}; // alpha is the caller's

// vekcomposite writes into fg in place. An opaque pixel is unchanged. A transparent pixel takes
// the background's RGB but keeps its own alpha 0. Half-white over black at alpha 32767 gives 32767
// in each channel.
TEST(VekComposite, OpaqueKeepsTransparentTakesAndHalfSplits) {
    std::vector<pixeli> fg{{1, 2, 3, 65535}, {1, 2, 3, 0}, {65535, 65535, 65535, 32767}};
    const std::vector<pixeli> bg{{60000, 50000, 40000, 9}, {60000, 50000, 40000, 9}, {0, 0, 0, 9}};
    vekcomposite(fg.data(), bg.data(), 3);
    EXPECT_EQ(fg[0], (pixeli{1, 2, 3, 65535}));
    EXPECT_EQ(fg[1], (pixeli{60000, 50000, 40000, 0}));
    EXPECT_EQ(fg[2], (pixeli{32767, 32767, 32767, 32767}));
}

// doComposite writes out, and also matte when one is given. An exact case copies the whole source
// pixel, alpha included, for example bg alpha 7 in out[1]. The blend keeps out's previous alpha
// 1234. The matte repeats the foreground alpha in R, G and B and leaves its own alpha 4321.
TEST(DoComposite, ExactCasesAndMatte) {
    const std::vector<pixeli> fg{{1, 2, 3, 65535}, {1, 2, 3, 0}, kHalfFg};
    const std::vector<pixeli> bg{{4, 5, 6, 7}, {4, 5, 6, 7}, kHalfBg};
    std::vector<pixeli> out(3, pixeli{9, 9, 9, 1234}), matte(3, pixeli{9, 9, 9, 4321});
    doComposite(fg.data(), bg.data(), out.data(), matte.data(), 3, 1);
    EXPECT_EQ(out[0], (pixeli{1, 2, 3, 65535}));
    EXPECT_EQ(out[1], (pixeli{4, 5, 6, 7}));
    EXPECT_EQ(out[2], (pixeli{kHalfBlend.r, kHalfBlend.g, kHalfBlend.b, 1234}));
    EXPECT_EQ(matte[0], (pixeli{65535, 65535, 65535, 4321}));
    EXPECT_EQ(matte[1], (pixeli{0, 0, 0, 4321}));
    EXPECT_EQ(matte[2], (pixeli{32768, 32768, 32768, 4321}));

    // Passing a null matte must not change the composite itself.
    std::vector<pixeli> again(3, pixeli{9, 9, 9, 1234});
    doComposite(fg.data(), bg.data(), again.data(), nullptr, 3, 1); // no matte wanted
    EXPECT_EQ(again, out);
}

TEST(Composite, WorkerThreadsGiveTheSingleThreadResult) {
    // The thread count is put back to 1 after each body, so later tests and later loop passes
    // start single-threaded.
    const auto run = [](int threads, auto body) {
        setVelkeyRenderThreads(threads);
        body();
        setVelkeyRenderThreads(1);
    };
    // 99 divides evenly by three threads, while 100 and 1001 do not.
    for (int count : {99, 100, 1001}) {
        const auto bg = random_pixels(count, 1);
        auto one = random_pixels(count, 2), three = one;
        run(1, [&] { vekcomposite(one.data(), bg.data(), count); });
        run(3, [&] { vekcomposite(three.data(), bg.data(), count); });
        EXPECT_EQ(one, three) << count;
    }
    struct Size {
        int w, h;
    };
    // The image shapes include odd, tall and square sizes, so the three-thread result is checked
    // for several widths and heights.
    for (Size s : {Size{37, 23}, Size{9, 40}, Size{10, 10}}) {
        const size_t n = size_t(s.w) * s.h;
        const auto fg = random_pixels(n, 3), bg = random_pixels(n, 4);
        std::vector<pixeli> out1(n), out3(n), m1(n), m3(n);
        run(1, [&] { doComposite(fg.data(), bg.data(), out1.data(), m1.data(), s.w, s.h); });
        run(3, [&] { doComposite(fg.data(), bg.data(), out3.data(), m3.data(), s.w, s.h); });
        EXPECT_EQ(out1, out3) << s.w << "x" << s.h;
        EXPECT_EQ(m1, m3) << s.w << "x" << s.h;
    }
}

// A 5 x 4 layer: mask alpha 65535 copies, 0 keeps, anything else blends all four channels.
TEST(CompositeLayers, BlendsInsideTheRectangleOnly) {
    // Every mask alpha is 65535 (copy) except at (1,1), which is 0 (keep dst), and at (2,1), which
    // is 32768 (blend). The blended alpha comes out at 32768, halfway between src 65535 and dst 0.
    const int w = 5, h = 4;
    const pixeli src{65535, 1000, 0, 65535}, dst{0, 3000, 65535, 0};
    std::vector<pixeli> mask(w * h, pixeli{0, 0, 0, 65535});
    mask[1 * w + 1].a = 0;
    mask[1 * w + 2].a = 32768;
    // The rectangle is x0, y0, x1, y1 with both ends inclusive. It covers x 1..3 and y 1..2, which
    // matches the inside test below.
    const int rect[] = {1, 1, 3, 2};

    std::vector<pixeli> layer(w * h, src), out(w * h, dst);
    compositeLayers(layer.data(), out.data(), mask.data(), w, h, rect);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 2;
            pixeli want = inside ? src : dst;
            if (x == 1 && y == 1) want = dst;
            if (x == 2 && y == 1) want = {kHalfBlend.r, kHalfBlend.g, kHalfBlend.b, 32768};
            EXPECT_EQ(out[y * w + x], want) << x << "," << y;
        }
    }

    // In reversed, x0 3 is greater than x1 2, so nothing is written, and a null rectangle also
    // writes nothing. beyond is clipped to x 4..4 and y 3..3, so only the bottom-right pixel
    // changes and its left neighbour stays dst.
    const int reversed[] = {3, 0, 2, 3}, beyond[] = {4, 3, 50, 60};
    std::vector<pixeli> untouched(w * h, dst);
    compositeLayers(layer.data(), untouched.data(), mask.data(), w, h, reversed);
    compositeLayers(layer.data(), untouched.data(), mask.data(), w, h, nullptr);
    EXPECT_EQ(untouched, std::vector<pixeli>(w * h, dst));
    compositeLayers(layer.data(), untouched.data(), mask.data(), w, h, beyond); // clipped
    EXPECT_EQ(untouched[w * h - 1], src);
    EXPECT_EQ(untouched[w * h - 2], dst);
}

// Mask alpha 65535 copies the whole fg pixel, as with kHalfFg at index 3, alpha 32768 included.
// Mask alpha 0 copies bg. Mask alpha 32768 blends RGB and keeps out's alpha 1234.
TEST(ObeyMaskComposite, ChoosesByMaskAlphaOverTheImageOrTheRectangle) {
    const int w = 3, h = 2;
    const std::vector<pixeli> fg{{1, 2, 3, 4}, {1, 2, 3, 4}, kHalfFg,
                                 kHalfFg,      {1, 2, 3, 4}, kHalfFg};
    const std::vector<pixeli> bg{{5, 6, 7, 8}, {5, 6, 7, 8}, kHalfBg,
                                 kHalfBg,      {5, 6, 7, 8}, kHalfBg};
    const std::vector<pixeli> mask{{0, 0, 0, 65535}, {0, 0, 0, 0}, {0, 0, 0, 32768},
                                   {0, 0, 0, 65535}, {0, 0, 0, 0}, {0, 0, 0, 32768}};
    const pixeli blank{9, 9, 9, 1234}, half{kHalfBlend.r, kHalfBlend.g, kHalfBlend.b, 1234};

    std::vector<pixeli> whole(w * h, blank);
    doObeyMaskComposite(fg.data(), bg.data(), whole.data(), mask.data(), w, h);
    EXPECT_EQ(whole,
              (std::vector<pixeli>{{1, 2, 3, 4}, {5, 6, 7, 8}, half, kHalfFg, {5, 6, 7, 8}, half}));

    // The rectangle covers x 1..2 of row 0 only, so indices 1 and 2 change and the rest stay
    // blank.
    const int rect[] = {1, 0, 2, 0};
    std::vector<pixeli> part(w * h, blank);
    doObeyMaskComposite(fg.data(), bg.data(), part.data(), mask.data(), w, h, rect);
    EXPECT_EQ(part, (std::vector<pixeli>{blank, {5, 6, 7, 8}, half, blank, blank, blank}));

    // Leaving out the rectangle covers the whole image, but an explicit null writes nothing. A
    // zero width or a negative height also writes nothing.
    std::vector<pixeli> none(w * h, blank);
    doObeyMaskComposite(fg.data(), bg.data(), none.data(), mask.data(), w, h, nullptr);
    doObeyMaskComposite(fg.data(), bg.data(), none.data(), mask.data(), 0, h);
    doObeyMaskComposite(fg.data(), bg.data(), none.data(), mask.data(), w, -1);
    EXPECT_EQ(none, std::vector<pixeli>(w * h, blank));
}

// ---- Median -------------------------------------------------------------------------------------

TEST(Median, NineEqualPixelsGiveThatPixelWithItsLuminance) {
    // The luminance is 0.299*1000 + 0.5864*2000 + 0.1146*3000 = 1815.6. The integer form keeps
    // 1815 and the float form keeps 1815.6, and either one replaces the input alpha of 77.
    pixeli window[9];
    std::fill_n(window, 9, pixeli{1000, 2000, 3000, 77});
    EXPECT_EQ(eval_median_pixel(window), (pixeli{1000, 2000, 3000, 1815}));
    pixelf windowf[9];
    std::fill_n(windowf, 9, pixelf{1000, 2000, 3000, 77});
    const pixelf m = eval_median_pixelf(windowf);
    EXPECT_EQ(m.r, 1000.f);
    EXPECT_NEAR(m.a, 1815.6f, 1e-3);
}

// Luminances 19594, 38429, 7510, 0, 8970, 17592, 3438, 8854, 7010: the median is 8854, a pixel
// whose channels are not the channel-wise medians.
TEST(Median, PicksTheMiddleLuminanceWhateverTheOrder) {
    // Sorted luminances are 0, 3438, 7010, 7510, 8854, 8970, 17592, 19594, 38429, so the fifth,
    // 8854, belongs to (10000, 10000, 0). The channel-wise median of R alone would be 0.
    std::vector<pixeli> px{{65535, 0, 0, 0}, {0, 65535, 0, 0},     {0, 0, 65535, 0},
                           {0, 0, 0, 0},     {30000, 0, 0, 0},     {0, 30000, 0, 0},
                           {0, 0, 30000, 0}, {10000, 10000, 0, 0}, {0, 10000, 10000, 0}};
    // All nine rotations, each also reversed, check that the result does not depend on where the
    // median sits in the window.
    for (int rotation = 0; rotation < 9; ++rotation) {
        std::rotate(px.begin(), px.begin() + 1, px.end());
        for (bool reversed : {false, true}) {
            std::vector<pixeli> w = px;
            if (reversed) std::reverse(w.begin(), w.end());
            EXPECT_EQ(eval_median_pixel(w.data()), (pixeli{10000, 10000, 0, 8854}));
            pixelf wf[9];
            for (int i = 0; i < 9; ++i)
                wf[i] = {float(w[i].r), float(w[i].g), float(w[i].b), 0};
            const pixelf m = eval_median_pixelf(wf);
            EXPECT_EQ(m.r, 10000.f);
            EXPECT_EQ(m.b, 0.f);
        }
    }
}

// Blocks with a side shorter than 3 have no full 3 x 3 window. They return a * b samples
// unfiltered and set filtered to null, even though it starts out pointing at repl_color.
TEST(MedianSamples, SmallBlocksAndClearedFlagAreUsedAsTheyAre) {
    fixcoef key{};
    key.flags = VEK_MEDIAN_SAMPLES;
    const std::vector<pixeli> samples(16, pixeli{1, 2, 3, 4});
    struct Case {
        int a, b;
    };
    for (Case c : {Case{1, 7}, Case{7, 1}, Case{5, 2}, Case{2, 5}}) {
        // filtered starts non-null here, so the null check below proves the call overwrote it.
        pixeli* filtered = &key.repl_color;
        EXPECT_EQ(vek_median_samples(samples.data(), c.a, c.b, &key, &filtered), c.a * c.b);
        EXPECT_EQ(filtered, nullptr);
    }
    // With the flag cleared, a 4 x 4 block is also returned unfiltered as 16 samples.
    key.flags = 0;
    pixeli* filtered = nullptr;
    EXPECT_EQ(vek_median_samples(samples.data(), 4, 4, &key, &filtered), 16);
    EXPECT_EQ(filtered, nullptr);
}

// Grey samples: the median by luminance is the median grey of each 3 x 3 window.
TEST(MedianSamples, FourByFourBlockGivesTheFourWindowMedians) {
    // Window (0,0) holds 9, 3, 14, 1, 12, 5, 8, 2, 11. Its median is 8, so the filtered G value
    // there is 800.
    const int v[16] = {9, 3, 14, 6, 1, 12, 5, 16, 8, 2, 11, 4, 15, 7, 10, 13};
    std::vector<pixeli> samples;
    for (int g : v)
        samples.push_back({uint16_t(g * 100), uint16_t(g * 100), uint16_t(g * 100), 0});
    fixcoef key{};
    key.flags = VEK_MEDIAN_SAMPLES;
    pixeli* filtered = nullptr;
    // A 4 x 4 block has 2 x 2 window positions, so four filtered samples come back in an allocated
    // buffer that the caller releases with vek_free.
    ASSERT_EQ(vek_median_samples(samples.data(), 4, 4, &key, &filtered), 4);
    ASSERT_NE(filtered, nullptr);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            std::vector<int> window;
            for (int dy = 0; dy < 3; ++dy)
                for (int dx = 0; dx < 3; ++dx)
                    window.push_back(v[(y + dy) * 4 + x + dx]);
            // After partial ordering, index 4 of nine values is the middle one.
            std::nth_element(window.begin(), window.begin() + 4, window.end());
            EXPECT_EQ(filtered[y * 2 + x].g, window[4] * 100) << x << "," << y;
        }
    }
    vek_free(filtered);
}

} // namespace
