/*
 * Tests the engine's line defocus kernel, the matte and colour defocus filters, the RGB box blur
 * and grain removal in their 16-bit, 8-bit and float forms. Results are checked against exact
 * values or against direct references built here: kernel_reference unrolls the recursive kernel
 * sums, defocus_mask_reference redoes the matte filter one line at a time, and box_reference takes
 * clamp-to-edge window means. Lcg gives repeatable inputs. RenderThreads changes the engine's
 * worker count only for one scope. engine_memory.h installs the C allocator before any test runs.
 */
#include "engine/filters.h"
#include "engine/memory.h"
#include "engine/threads.h"

#include <gtest/gtest.h>

#include "engine_memory.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Sets the engine's worker count for one scope.
struct RenderThreads {
    explicit RenderThreads(int n) { setVelkeyRenderThreads(n); }
    // Always resets to one worker rather than the previous count, so every test outside such a
    // scope runs single-threaded.
    ~RenderThreads() { setVelkeyRenderThreads(1); }
};

// Deterministic pseudo-random values in [0, range).
struct Lcg {
    uint32_t s = 12345;
    // The state wraps modulo 2^32 through uint32_t arithmetic, and the low 8 bits are dropped
    // before the modulo. Example: from s = 12345, the first next(65536) gives s = 87628868,
    // 87628868 >> 8 = 342300, and 342300 % 65536 = 14620.
    uint32_t next(uint32_t range) { return ((s = s * 1664525u + 1013904223u) >> 8) % range; }
};

// The defocus kernel evaluated without recursion: each recursive sum unrolled into its weights.
std::vector<double> kernel_reference(const std::vector<float>& a, int r) {
    // beta and e are rounded to float before they are widened, so the coefficients carry
    // single-precision rounding while the sums run in long double. beta^r = 0.04. Example for r =
    // 1: beta = 0.04, e = 0.0016, f = 0.08.
    const long double beta = static_cast<float>(std::pow(0.04, 1.0 / r));
    // e = beta^(r+1) removes a sample's weight once it lies more than r samples back from the
    // running end.
    const long double e = static_cast<float>(std::pow(double(beta), r + 1));
    long double f = 0;
    for (int k = 1; k <= r; ++k)
        f += 2 * std::pow(beta, k);
    const int n = int(a.size());
    // One side: sum_j beta^(j+1) a[x-j] - e sum_j beta^j a[x-r-1-j], with a read by `at`.
    const auto side = [&](auto at, int len) {
        // at(j) reads the j-th sample away from x. Both sides include a[x] at j = 0, so the centre
        // weight is 2·beta/f, which is 1 for r = 1.
        long double s = 0;
        for (int j = 0; j < len; ++j)
            s += std::pow(beta, j + 1) * at(j);
        // The subtracted sum only starts once the sample j + r + 1 still lies inside the line.
        for (int j = 0; j < len - r - 1; ++j)
            s -= e * std::pow(beta, j) * at(j + r + 1);
        return s;
    };
    std::vector<double> out(n);
    for (int x = 0; x < n; ++x) {
        // The forward side reads a[x], a[x-1] … a[0]; the backward side reads a[x] … a[n-1].
        const long double fwd = side([&](int j) { return a[x - j]; }, x + 1);
        const long double back = side([&](int j) { return a[x + j]; }, n - x);
        out[x] = double((fwd + back) / f);
    }
    return out;
}

TEST(DefocusKernel, ImpulseAtRadiusOneHasTheExpectedWeights) {
    std::vector<float> line{0, 0, 100, 0, 0};
    // Source and destination are the same buffer, so this also covers the kernel working in place.
    vek_defocus_line(line.data(), line.data(), 5, 1);
    // Traced through kernel_reference with r = 1. At x = 3: beta²·100 / f = 0.16 / 0.08 = 2. At x
    // = 4: (beta³·100 − e·100) / f = (0.0064 − 0.16) / 0.08 = −1.92. The ends go negative because
    // the subtraction sets in.
    const float expected[] = {-1.92f, 2.f, 100.f, 2.f, -1.92f};
    for (int x = 0; x < 5; ++x)
        EXPECT_NEAR(line[x], expected[x], 1e-4) << x;
}

TEST(DefocusKernel, MatchesTheUnrolledSumsOnASmallLine) {
    Lcg rnd;
    std::vector<float> a(24);
    for (float& v : a)
        v = float(rnd.next(65536));
    // r = 30 exceeds the 24-sample line, so the radius is allowed to run past both ends.
    for (int r : {1, 3, 7, 30}) {
        std::vector<float> out(a.size());
        vek_defocus_line(a.data(), out.data(), int(a.size()), r);
        const auto ref = kernel_reference(a, r);
        for (size_t x = 0; x < a.size(); ++x)
            EXPECT_NEAR(out[x], ref[x], 0.01) << r << " " << x;
    }
}

TEST(DefocusKernel, ConstantLineIsKeptExactlyAwayFromItsEnds) {
    for (int r : {1, 2, 5, 11, 20, 30, 100}) {
        for (float c : {1.f, 255.f, 32767.f, 65535.f}) {
            // Past 12r + 12 samples the transient beta^L = 0.04^(L/r) is below 0.04^12, too small
            // to move a float. That is why the result must equal c exactly, not just nearly.
            const int n = 40 * r + 40, edge = 12 * r + 12;
            std::vector<float> line(n, c);
            vek_defocus_line(line.data(), line.data(), n, r);
            for (int x = edge; x < n - edge; ++x)
                ASSERT_EQ(line[x], c) << r << " " << c << " " << x;
        }
    }
}

// ---- doDefocusMask ------------------------------------------------------------------------------

TEST(DefocusMask, RadiusZeroOnlyAppliesTheLevel) {
    const uint16_t in[] = {0, 1, 32767, 32768, 49151, 65535};
    std::vector<pixeli> img;
    for (uint16_t a : in)
        img.push_back({11, 22, 33, a});
    auto same = img;
    // With level 0 and radius 0, alpha comes back unchanged for every input value.
    doDefocusMask(same.data(), 6, 1, 0, 1, 0.f);
    for (size_t i = 0; i < img.size(); ++i)
        EXPECT_EQ(same[i].a, in[i]);

    doDefocusMask(img.data(), 6, 1, 0, 1, 0.5f); // the choke is off at radius 0
    // With level 0.5, alpha at or below 32767 goes to 0, 49151 goes to 32767, and opaque 65535
    // comes back as 65534. Colour channels are left alone.
    const uint16_t expected[] = {0, 0, 0, 1, 32767, 65534};
    for (size_t i = 0; i < img.size(); ++i) {
        EXPECT_EQ(img[i].a, expected[i]) << in[i];
        EXPECT_EQ(img[i].r, 11);
        EXPECT_EQ(img[i].b, 33);
    }
}

struct Size {
    int w, h;
};
// Includes a 1×1 image and sizes smaller than the larger radii, so the padding can be wider than
// the image itself.
const Size kSizes[] = {{1, 1}, {7, 5}, {40, 33}, {129, 97}, {300, 24}};
const int kRadii[] = {1, 2, 5, 30, 100};

// True within r of both a vertical and a horizontal edge. There the padded plane has zero corners
// (see defocus_mask_reference), so an opaque matte may lose alpha.
bool in_corner(int x, int y, Size s, int r) {
    return (x < r || x >= s.w - r) && (y < r || y >= s.h - r);
}

TEST(DefocusMask, OpaqueMatteStaysOpaqueOutsideTheCorners) {
    for (Size s : kSizes) {
        for (int r : kRadii) {
            for (int choke : {0, 1}) {
                std::vector<pixeli> img(size_t(s.w) * s.h, pixeli{100, 200, 300, 65535});
                doDefocusMask(img.data(), s.w, s.h, r, choke, 0.f);
                for (int y = 0; y < s.h; ++y) {
                    for (int x = 0; x < s.w; ++x) {
                        const pixeli& p = img[size_t(y) * s.w + x];
                        // The colour channels of a matte must come through untouched.
                        ASSERT_EQ(p.r, 100);
                        if (!in_corner(x, y, s, r)) {
                            ASSERT_EQ(p.a, 65535) << s.w << "x" << s.h << " r" << r << " choke"
                                                  << choke << " at " << x << "," << y;
                        }
                    }
                }
            }
        }
    }
}

// Unlike the 16-bit and float forms, the 8-bit matte must stay 255 even in the corners.
TEST(DefocusMask, EightBitOpaqueMatteStaysOpaqueEverywhere) {
    for (Size s : kSizes) {
        for (int r : kRadii) {
            for (int choke : {0, 1}) {
                std::vector<uint8_t> m(size_t(s.w) * s.h, 255);
                doDefocusMask_8(m.data(), s.w, s.h, r, choke, 0.f);
                for (size_t i = 0; i < m.size(); ++i)
                    ASSERT_EQ(m[i], 255) << s.w << "x" << s.h << " r" << r << " at " << i;
            }
        }
    }
}

TEST(DefocusMask, FloatOpaqueMatteStaysAtWhiteOutsideTheCorners) {
    // White at 65535 and at 1 checks the float form against both scales. Every result must stay
    // within [0, white].
    for (float white : {65535.f, 1.f}) {
        for (Size s : kSizes) {
            for (int r : kRadii) {
                for (int choke : {0, 1}) {
                    std::vector<pixelf> img(size_t(s.w) * s.h, pixelf{0.5f, 0.5f, 0.5f, white});
                    doDefocusMask_float(img.data(), s.w, s.h, r, choke, white, 0.f);
                    for (int y = 0; y < s.h; ++y) {
                        for (int x = 0; x < s.w; ++x) {
                            const float a = img[size_t(y) * s.w + x].a;
                            ASSERT_LE(a, white);
                            ASSERT_GE(a, 0.f);
                            if (!in_corner(x, y, s, r)) {
                                ASSERT_EQ(a, white)
                                    << white << " r" << r << " at " << x << "," << y;
                            }
                        }
                    }
                }
            }
        }
    }
}

// A uniform partial matte keeps its value in the middle, so the adjustment shows exactly.
TEST(DefocusMask, ChokeAndLevelOnAUniformPartialMatte) {
    // mid is pixel (40, 40), 40 pixels from every edge, far beyond the transient of radius 5.
    const int w = 80, h = 80, mid = 40 * w + 40;
    struct Case {
        int choke;
        float level;
        uint16_t a16;
        uint8_t a8;
        float af; // white 65535
    };
    // Each case lists the expected centre alpha for the 16-bit, 8-bit and float forms. A choke of
    // 1 lowers the half-opaque value, and a level of 0.25 lowers it further.
    for (const Case& c : {Case{0, 0.f, 32768, 128, 32768.f}, Case{1, 0.f, 24577, 97, 24576.25f},
                          Case{1, 0.25f, 10924, 44, 10923.278f}}) {
        std::vector<pixeli> img(w * h, pixeli{0, 0, 0, 32768});
        doDefocusMask(img.data(), w, h, 5, c.choke, c.level);
        EXPECT_EQ(img[mid].a, c.a16) << c.choke << " " << c.level;

        std::vector<uint8_t> m(w * h, 128);
        doDefocusMask_8(m.data(), w, h, 5, c.choke, c.level);
        EXPECT_EQ(m[mid], c.a8) << c.choke << " " << c.level;

        std::vector<pixelf> f(w * h, pixelf{0, 0, 0, 32768.f});
        doDefocusMask_float(f.data(), w, h, 5, c.choke, 65535.f, c.level);
        EXPECT_NEAR(f[mid].a, c.af, 0.01) << c.choke << " " << c.level;
    }
}

TEST(DefocusMask, WorkerThreadsGiveTheSingleThreadResult) {
    const int w = 57, h = 43;
    std::vector<pixeli> matte(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            matte[y * w + x] = {0, 0, 0,
                                uint16_t((x - 28) * (x - 28) + (y - 20) * (y - 20) < 225
                                             ? 65535
                                             : (x * 1153 + y * 701) % 65536)};
    for (int r : {3, 12}) {
        auto one = matte, three = matte;
        doDefocusMask(one.data(), w, h, r, 1, 0.1f);
        {
            // Scoped so the engine is back to one worker before the next radius runs.
            RenderThreads threads(3);
            doDefocusMask(three.data(), w, h, r, 1, 0.1f);
        }
        int changed = 0;
        for (int i = 0; i < w * h; ++i) {
            ASSERT_EQ(one[i].a, three[i].a) << r << " " << i;
            changed += one[i].a != matte[i].a;
        }
        // More than half the pixels must have changed, so agreement between one and three workers
        // is not just two untouched copies.
        EXPECT_GT(changed, w * h / 2);
    }
}

// The matte filter written out line by line with the single-line kernel: the padded plane
// (edge copies left and right, first and last rows above and below, zero corners), rows, then
// the matte's columns, each result clamped and truncated.
std::vector<uint16_t> defocus_mask_reference(const std::vector<pixeli>& matte, int w, int h,
                                             int r) {
    // The plane is padded by r on every side. Each pixel reads its row and column clamped into the
    // matte, except the four r×r corners, which stay 0.
    const int pw = w + 2 * r, ph = h + 2 * r;
    std::vector<uint16_t> plane(size_t(pw) * ph, 0);
    auto at = [&](int x, int y) -> uint16_t& { return plane[size_t(y) * pw + x]; };
    for (int y = 0; y < ph; ++y) {
        const int my = std::clamp(y - r, 0, h - 1);
        for (int x = 0; x < pw; ++x) {
            const bool corner = (x < r || x >= r + w) && (y < r || y >= r + h);
            if (!corner) at(x, y) = matte[size_t(my) * w + std::clamp(x - r, 0, w - 1)].a;
        }
    }
    // Clamps to [0, 65535] and truncates through the integer conversion, so 65534.9 stores as
    // 65534.
    auto store = [](float v) { return uint16_t(v >= 65535.f ? 65535 : v > 0.f ? v : 0); };
    // Sized for the longer of a padded row and a padded column, so both passes reuse the same
    // buffers.
    std::vector<float> in(std::max(pw, ph)), out(in.size());
    for (int y = 0; y < ph; ++y) {
        for (int x = 0; x < pw; ++x)
            in[x] = at(x, y);
        vek_defocus_line(in.data(), out.data(), pw, r);
        // Writes back from column r onward only: the column pass reads columns r to r + w − 1,
        // never the left padding.
        for (int x = r; x < pw; ++x)
            at(x, y) = store(out[x]);
    }
    std::vector<uint16_t> result(size_t(w) * h);
    for (int c = 0; c < w; ++c) {
        for (int y = 0; y < ph; ++y)
            in[y] = at(r + c, y);
        vek_defocus_line(in.data(), out.data(), ph, r);
        for (int y = 0; y < h; ++y)
            result[size_t(y) * w + c] = store(out[r + y]);
    }
    return result;
}

TEST(DefocusMask, EightLinesAtOnceGiveTheSingleLineResult) {
    // Sizes that leave lines over after the blocks of eight, in both passes.
    const int w = 37, h = 23;
    Lcg rng;
    std::vector<pixeli> matte(w * h);
    for (pixeli& p : matte)
        p = {0, 0, 0, uint16_t(rng.next(4) == 0 ? 65535 : rng.next(65536))};
    for (int threads : {1, 2})
        for (int r : {1, 4, 9}) {
            RenderThreads workers(threads);
            auto blurred = matte;
            doDefocusMask(blurred.data(), w, h, r, 0, 0.f);
            const auto expected = defocus_mask_reference(matte, w, h, r);
            for (int i = 0; i < w * h; ++i)
                ASSERT_EQ(blurred[i].a, expected[i]) << threads << " " << r << " " << i;
        }
}

TEST(DefocusMask, BadInputLeavesTheDataAlone) {
    pixeli img[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    // A null image, non-positive width or height, a negative radius and radius 0 for doDefocus are
    // all refused before any pixel is read or written.
    doDefocusMask(nullptr, 2, 2, 3, 1, 0.5f);
    doDefocusMask(img, 0, 2, 3, 1, 0.5f);
    doDefocusMask(img, 2, -2, 3, 1, 0.5f);
    doDefocusMask(img, 2, 2, -3, 1, 0.f);
    doDefocus(img, 2, 2, 0);
    doDefocus(img, 2, 2, -4);
    doDefocus(nullptr, 2, 2, 4);
    doDefocusMask_8(nullptr, 2, 2, 3, 1, 0.5f);
    doDefocusMask_float(nullptr, 2, 2, 3, 1, 1.f, 0.5f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(img[i].a, 4 * i + 4);

    // A padded image that cannot be addressed is refused, not overflowed.
    EXPECT_THROW(doDefocusMask(img, 2, 2, INT_MAX, 0, 0.f), std::bad_alloc);
    EXPECT_THROW(doDefocus(img, 2, 2, INT_MAX / 2), std::bad_alloc);
    // After the throw the pixels are still unchanged.
    EXPECT_EQ(img[3].r, 13);
}

// ---- doDefocus ----------------------------------------------------------------------------------

// White stays white up to every edge (the padding repeats the edge pixels), and alpha is kept.
// Float results are not clamped: the kernel's start transient leaves the edges up to 0.2 % high.
TEST(Defocus, WhiteStaysWhiteInEveryForm) {
    const int w = 40, h = 30;
    for (int r : {1, 5, 30}) {
        // Alpha 1234 must survive the colour defocus untouched, while white colour stays at 65535
        // to the very edge.
        std::vector<pixeli> p16(w * h, pixeli{65535, 65535, 65535, 1234});
        doDefocus(p16.data(), w, h, r);
        std::vector<pixel_bgr8> p8(w * h, pixel_bgr8{255, 255, 255});
        doDefocus_8(p8.data(), w, h, r);
        std::vector<pixelf> pf(w * h, pixelf{1.f, 1.f, 1.f, 7.f});
        doDefocus_float(pf.data(), w, h, r);
        for (int i = 0; i < w * h; ++i) {
            ASSERT_EQ(p16[i].r, 65535) << r << " " << i;
            ASSERT_EQ(p16[i].b, 65535) << r << " " << i;
            ASSERT_EQ(p16[i].a, 1234);
            ASSERT_EQ(p8[i].g, 255) << r << " " << i;
            // Float white may rise by up to 0.2 % but never falls below 1.
            ASSERT_GE(pf[i].r, 1.f) << r << " " << i;
            ASSERT_LE(pf[i].r, 1.002f) << r << " " << i;
            ASSERT_EQ(pf[i].a, 7.f);
        }
    }
}

// A bright square on black spreads symmetrically: the blur treats all four edges alike.
TEST(Defocus, BlurIsSymmetric) {
    const int n = 21;
    std::vector<pixeli> p16(n * n, pixeli{0, 0, 0, 65535});
    std::vector<pixelf> pf(n * n, pixelf{0, 0, 0, 1});
    for (int y = 8; y <= 12; ++y)
        for (int x = 8; x <= 12; ++x)
            p16[y * n + x].g = 60000, pf[y * n + x].g = 60000.f;
    doDefocus(p16.data(), n, n, 4);
    doDefocus_float(pf.data(), n, n, 4);
    EXPECT_LT(p16[10 * n + 10].g, 60000);
    // Pixel (6, 10) is two pixels outside the square, so it only gets light from the spread.
    EXPECT_GT(p16[10 * n + 6].g, 0);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int mx = n - 1 - x, my = n - 1 - y;
            // Mirrors through the centre and through the main diagonal, so both the row and column
            // passes and both directions along a line must treat the square alike.
            EXPECT_NEAR(pf[y * n + x].g, pf[my * n + mx].g, 0.05f) << x << "," << y;
            EXPECT_NEAR(pf[y * n + x].g, pf[x * n + y].g, 0.05f) << x << "," << y;
            EXPECT_EQ(p16[y * n + x].r, 0);
        }
    }
}

// ---- Box blur -----------------------------------------------------------------------------------

// Clamp-to-edge window mean of one line (n samples at stride `step`), truncated.
template <class T>
std::vector<T> box_reference(const std::vector<T>& src, int w, int h, int r, bool rows) {
    std::vector<T> out(src.size());
    // n is the length of one line and lines is how many there are, swapped between a row pass and
    // a column pass.
    const int n = rows ? w : h, lines = rows ? h : w;
    for (int l = 0; l < lines; ++l) {
        for (int c = 0; c < 3; ++c) {
            const auto at = [&](int i) {
                // Clamps the index, so a window past an end repeats the edge sample.
                i = std::clamp(i, 0, n - 1);
                return src[(rows ? size_t(l) * w + i : size_t(i) * w + l) * 3 + c];
            };
            for (int i = 0; i < n; ++i) {
                double sum = 0;
                for (int k = -r; k <= r; ++k)
                    sum += double(at(i + k));
                out[(rows ? size_t(l) * w + i : size_t(i) * w + l) * 3 + c] =
                    T(std::trunc(sum * (1.0 / (2 * r + 1))));
            }
        }
    }
    return out;
}

template <class T> std::vector<T> random_rgb(int w, int h, uint32_t range) {
    Lcg rnd;
    std::vector<T> v(size_t(w) * h * 3);
    for (T& x : v)
        x = T(rnd.next(range));
    return v;
}

TEST(BoxBlur, GrainFractionsCopyNarrowImagesAndBlurWideOnesAcrossOnly) {
    struct Case {
        float fraction;
        int threshold;
    };
    // For each fraction, a width of threshold − 1 must come back as a plain copy. At the
    // threshold, with height one less, only a radius-1 row blur is expected.
    for (const Case& c : {Case{0.01f, 202}, Case{0.02f, 102}, Case{0.03f, 70}}) {
        const auto narrow = random_rgb<uint16_t>(c.threshold - 1, 300, 65536);
        // Prefilled with 7, so any output the blur failed to write shows up in the comparison.
        std::vector<uint16_t> out(narrow.size(), 7);
        boxBlurRGB16(c.fraction, narrow.data(), out.data(), c.threshold - 1, 300);
        EXPECT_EQ(out, narrow) << c.fraction;

        const int w = c.threshold, h = c.threshold - 1;
        const auto wide = random_rgb<uint16_t>(w, h, 65536);
        out.assign(wide.size(), 7);
        boxBlurRGB16(c.fraction, wide.data(), out.data(), w, h);
        EXPECT_EQ(out, box_reference(wide, w, h, 1, true)) << c.fraction;
    }
}

// Two strips of 500 columns and a partial one; in place and out of place; all three forms.
TEST(BoxBlur, MatchesTheDirectWindowMeanInEveryForm) {
    const int w = 1100, h = 210; // fraction 0.01: rx = 5, ry = 1
    const auto check = [&](auto sample, uint32_t range, auto blur) {
        using T = decltype(sample);
        const auto src = random_rgb<T>(w, h, range);
        // A row pass with radius 5, then a column pass with radius 1 over the truncated row
        // results, matching the radii named above.
        const auto expected = box_reference(box_reference(src, w, h, 5, true), w, h, 1, false);
        std::vector<T> out(src.size());
        blur(0.01f, src.data(), out.data(), w, h);
        EXPECT_EQ(out, expected);
        auto inplace = src;
        // The same pointer as source and destination must give the same result as separate
        // buffers.
        blur(0.01f, inplace.data(), inplace.data(), w, h);
        EXPECT_EQ(inplace, expected);
    };
    check(uint16_t{}, 65536, boxBlurRGB16);
    check(uint8_t{}, 256, boxBlurRGB8);
    check(float{}, 65536, boxBlurRGBF);
}

TEST(BoxBlur, BadInputIsRefusedOrBounded) {
    std::vector<uint16_t> img(4 * 4 * 3, 100);
    img[0] = 4900;
    // A null source and a zero width are refused. img[0] keeps its 4900 afterward.
    boxBlurRGB16(0.5f, nullptr, img.data(), 4, 4);
    boxBlurRGB16(0.5f, img.data(), img.data(), 0, 4);
    EXPECT_EQ(img[0], 4900);
    // A fraction far above 1 stops at the image size instead of overflowing the radius.
    boxBlurRGB16(1e9f, img.data(), img.data(), 4, 4);
    // The 4900 spike is averaged with its neighbours of 100, so it must drop but stay above 100.
    // Pixel 15's red channel (index 45) must pick some of it up.
    EXPECT_GT(img[0], 100);
    EXPECT_LT(img[0], 4900);
    EXPECT_GT(img[45], 100);
}

// ---- Grain removal ------------------------------------------------------------------------------

fixcoef grain_key(int type) {
    fixcoef k{};
    k.grain_type = type;
    // The red backing has a fraction so the 16-bit form's truncation to 1000 and the float form's
    // exact 1000.7 both show.
    k.backing[0] = 1000.7f, k.backing[1] = 2000.f, k.backing[2] = 3000.f;
    return k;
}

TEST(RemoveGrain, SizeZeroReturnsAtOnce) {
    const fixcoef key = grain_key(0);
    const VekMargins margins{1, 1, 1, 1};
    std::vector<pixeli> img(250 * 4, pixeli{5, 6, 7, 8});
    // grain_type 0 leaves even alpha at 8. The other types force alpha to 65535.
    remove_grain(img.data(), 250, 4, &key, &margins);
    for (const pixeli& p : img)
        ASSERT_EQ(p.a, 8);
}

// The image is narrower than the blur threshold, so only the painting shows.
TEST(RemoveGrain, PaintsTheMarginsWithTheBackingInEveryForm) {
    const int w = 30, h = 12;
    const fixcoef key = grain_key(1);
    const VekMargins m{3, 4, 2, 1}; // left, right, top, bottom
    std::vector<pixeli> p16(w * h, pixeli{5, 6, 7, 8});
    std::vector<pixel_bgr8> p8(w * h, pixel_bgr8{5, 6, 7});
    std::vector<pixelf> pf(w * h, pixelf{5, 6, 7, 8});
    remove_grain(p16.data(), w, h, &key, &m);
    remove_grain_8(p8.data(), w, h, &key, &m);
    remove_grain_float(pf.data(), w, h, &key, &m);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Two rows at the top, one at the bottom, three columns on the left and four on the
            // right are painted with the backing.
            const bool margin = y < 2 || y >= h - 1 || x < 3 || x >= w - 4;
            const int i = y * w + x;
            EXPECT_EQ(p16[i].r, margin ? 1000 : 5) << x << "," << y;
            EXPECT_EQ(p16[i].b, margin ? 3000 : 7) << x << "," << y;
            EXPECT_EQ(p16[i].a, 65535);
            // The 8-bit form stores the high byte: 3000 >> 8 = 11 and 1000 >> 8 = 3.
            EXPECT_EQ(p8[i].b, margin ? 11 : 5) << x << "," << y; // high byte of 3000
            EXPECT_EQ(p8[i].r, margin ? 3 : 7) << x << "," << y;  // high byte of 1000
            EXPECT_EQ(pf[i].r, margin ? 1000.7f : 5.f) << x << "," << y;
            EXPECT_EQ(pf[i].a, 65535.f);
        }
    }
}

TEST(RemoveGrain, BlursTheColourWithTheGrainFraction) {
    const int w = 210, h = 6;
    const auto rgb = random_rgb<uint16_t>(w, h, 65536);
    std::vector<pixeli> img(w * h);
    for (int i = 0; i < w * h; ++i)
        img[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 9};
    const fixcoef key = grain_key(1);
    // A null margins pointer is accepted. The result must equal a radius-1 row blur of the colour
    // with no vertical pass, and alpha set to 65535.
    remove_grain(img.data(), w, h, &key, nullptr);
    const auto expected = box_reference(rgb, w, h, 1, true); // rx = 1, ry = 0
    for (int i = 0; i < w * h; ++i) {
        ASSERT_EQ(img[i].r, expected[3 * i]) << i;
        ASSERT_EQ(img[i].b, expected[3 * i + 2]) << i;
        ASSERT_EQ(img[i].a, 65535);
    }
}

TEST(RemoveGrain, SizesAboveThreeCountAsLarge) {
    const auto rgb = random_rgb<uint16_t>(70, 3, 65536);
    std::vector<pixeli> large(70 * 3), beyond;
    for (int i = 0; i < 70 * 3; ++i)
        large[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0};
    beyond = large;
    // Types 3 and 7 must give identical results, so types above 3 behave like 3.
    const fixcoef k3 = grain_key(3), k7 = grain_key(7);
    remove_grain(large.data(), 70, 3, &k3, nullptr);
    remove_grain(beyond.data(), 70, 3, &k7, nullptr);
    for (int i = 0; i < 70 * 3; ++i)
        ASSERT_EQ(large[i].g, beyond[i].g);
    // rgb[16] is the green of pixel 5, so this checks that type 3 actually changed the image.
    EXPECT_NE(large[5].g, rgb[16]);
}

} // namespace
