/*
 * Tests for scaleImage, which resamples a source ImageBuffer into a destination whose bounds are a
 * given region, at a given factor. They cover a flat image staying flat, halving averaging 2 x 2
 * blocks, doubling interpolating between pixel centres with clamped edges, and factor 1 copying
 * only the valid area. They also cover bad factors and inverted regions throwing, and a
 * multi-threaded runner matching a single pass exactly. The fill and at helpers go through the
 * support sample accessors, so one test body serves every depth.
 */
#include "framework/host/scale_image.h"
#include "framework/system/exceptions.h"
#include "support/image_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>

using Nw::Host::ImageBuffer;
using Nw::Host::scaleImage;
using Nw::Host::VRect;

namespace {

// Fills channel c of every pixel with f(x, y, c), whatever the depth.
template <class F> void fill(ImageBuffer& b, F f) {
    // Visits the whole bounds, not just the valid area.
    const VRect r = b.bounds();
    for (std::int32_t y = r.top; y < r.bottom; ++y)
        for (std::int32_t x = r.left; x < r.right; ++x)
            for (int c = 0; c < b.channels(); ++c)
                support::setSample(b, x, y, c, f(x, y, c));
}

double at(const ImageBuffer& b, std::int32_t x, std::int32_t y, int c) {
    return support::sampleAt(b, x, y, c);
}

} // namespace

TEST(ScaleImage, FlatImageStaysFlatAtEveryDepthAndFactor) {
    for (const int bits : {8, 16, 32})
        for (const double factor : {0.37, 0.5, 1.0, 1.6, 3.0}) {
            ImageBuffer src;
            // The origin is negative on x, so truncation toward zero in the expected valid area
            // matters.
            src.allocate({-7, 3, 18, 22}, bits, 4, true);
            fill(src, [](auto, auto, int c) { return 40.0 + 50 * c; });
            ImageBuffer dst;
            // The region extends past the scaled picture on every side, leaving destination pixels
            // that nothing draws.
            const VRect region{-20, -5, 60, 70};
            scaleImage(dst, src, region, factor);
            ASSERT_EQ(dst.bitsPerChannel(), bits);
            ASSERT_EQ(dst.bounds(), region);
            // Truncation goes toward zero. At 0.37, left -7 gives -2.59, which becomes -2 rather
            // than -3, and right 18 gives 6.66, which becomes 6. At 3.0, left -21 is then clipped
            // to the region's -20.
            auto t = [&](int e) { return static_cast<std::int32_t>(std::trunc(e * factor)); };
            const VRect v = dst.valid();
            EXPECT_EQ(v, (VRect{t(-7), t(3), t(18), t(22)}.intersect(region)));
            EXPECT_FLOAT_EQ(dst.scale(), static_cast<float>(factor));
            for (std::int32_t y = v.top; y < v.bottom; ++y)
                for (std::int32_t x = v.left; x < v.right; ++x)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_NEAR(at(dst, x, y, c), 40.0 + 50 * c, 1e-4)
                            << bits << "-bit x" << factor << " at " << x << "," << y;
            // Outside the drawn area the destination stays cleared.
            EXPECT_EQ(at(dst, region.left, region.top, 3), 0);
        }
}

TEST(ScaleImage, HalvingAveragesEachTwoByTwoBlock) {
    ImageBuffer src;
    src.allocate({2, 4, 10, 10}, 16, 3, false);
    fill(src, [](std::int32_t x, std::int32_t y, int c) { return x * 1000 + y * 37 + c; });
    ImageBuffer dst;
    // At 0.5, destination (x, y) covers source columns 2x and 2x + 1 and rows 2y and 2y + 1. For
    // example (1, 2) covers (2..3, 4..5) and (4, 4) covers (8..9, 8..9), all inside the source.
    scaleImage(dst, src, {1, 2, 5, 5}, 0.5);
    for (std::int32_t y = 2; y < 5; ++y)
        for (std::int32_t x = 1; x < 5; ++x)
            for (int c = 0; c < 3; ++c) {
                const double mean =
                    (at(src, 2 * x, 2 * y, c) + at(src, 2 * x + 1, 2 * y, c) +
                     at(src, 2 * x, 2 * y + 1, c) + at(src, 2 * x + 1, 2 * y + 1, c)) /
                    4;
                // A tolerance of 0.5 allows the mean to be rounded to an integer at 16 bits.
                EXPECT_NEAR(at(dst, x, y, c), mean, 0.5) << x << "," << y;
            }
}

TEST(ScaleImage, DoublingInterpolatesBetweenPixelCentres) {
    // A horizontal ramp 0, 100, 200, 250: interior output pixels sit a quarter of the way
    // between two source centres; the outer half-pixels clamp to the edge value.
    ImageBuffer src;
    src.allocate({0, 0, 4, 1}, 8, 4, true);
    const double ramp[] = {0, 100, 200, 250};
    fill(src, [&](std::int32_t x, std::int32_t, int) { return ramp[x]; });
    ImageBuffer dst;
    scaleImage(dst, src, {0, 0, 8, 2}, 2.0);
    // Output pixel x has its centre at (x + 0.5) / 2 - 0.5 in source pixel-centre coordinates. x =
    // 2 gives 0.75, so 0 + 0.75 * 100 = 75. x = 5 gives 2.25, so 200 + 0.25 * 50 = 212.5. x = 0
    // gives -0.25 and x = 7 gives 3.25, and both clamp.
    const double want[] = {0, 25, 75, 125, 175, 212.5, 237.5, 250};
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 8; ++x)
            EXPECT_NEAR(at(dst, x, y, 1), want[x], 0.5) << x;
}

TEST(ScaleImage, FactorOneCopiesExactlyAndOnlyTheValidArea) {
    ImageBuffer src;
    src.allocate({0, 0, 6, 5}, 8, 3, false);
    // Values are taken mod 256 so they fit 8-bit samples unchanged.
    fill(src, [](std::int32_t x, std::int32_t y, int c) { return (x * 31 + y * 17 + c) % 256; });
    src.setValid({1, 1, 5, 4});
    ImageBuffer dst;
    scaleImage(dst, src, {0, 0, 6, 5}, 1.0);
    EXPECT_EQ(dst.valid(), (VRect{1, 1, 5, 4}));
    for (std::int32_t y = 0; y < 5; ++y)
        for (std::int32_t x = 0; x < 6; ++x) {
            // Inside the copied valid area the destination equals the source. Everywhere else it
            // reads 0.
            const double want = dst.valid().contains(x, y) ? at(src, x, y, 2) : 0;
            EXPECT_EQ(at(dst, x, y, 2), want) << x << "," << y;
        }
}

TEST(ScaleImage, BadInputNeverCrashes) {
    ImageBuffer src;
    src.allocate({0, 0, 4, 4}, 8, 4, true);
    ImageBuffer dst;
    // Zero, negative, NaN and infinite factors must all be rejected.
    for (const double f : std::initializer_list<double>{0.0, -1.0, NAN, INFINITY})
        EXPECT_THROW(scaleImage(dst, src, {0, 0, 4, 4}, f), Nw::Exception) << f;
    // Left 4 is past right 0, which inverts the region.
    EXPECT_THROW(scaleImage(dst, src, {4, 0, 0, 4}, 1.0), Nw::Exception);

    // A source without pixels, an empty region, a region beside the picture, a tiny factor.
    const ImageBuffer none;
    // A default-constructed source has no pixels. The destination still covers the region and
    // reads cleared.
    EXPECT_NO_THROW(scaleImage(dst, none, {0, 0, 3, 3}, 2.0));
    EXPECT_EQ(at(dst, 2, 2, 0), 0);
    // An empty region leaves the destination without memory.
    EXPECT_NO_THROW(scaleImage(dst, src, {0, 0, 0, 0}, 2.0));
    EXPECT_EQ(dst.data(), nullptr);
    // At factor 2 the picture spans 0..8, so a region starting at 100 has an empty valid area.
    EXPECT_NO_THROW(scaleImage(dst, src, {100, 100, 104, 104}, 2.0));
    EXPECT_TRUE(dst.valid().isEmpty());
    // At 1e-9 the picture shrinks to nothing, and the test only asks that nothing throws.
    EXPECT_NO_THROW(scaleImage(dst, src, {0, 0, 2, 2}, 1e-9));
}

// Bands of rows made side by side give what one pass gives, bit for bit.
TEST(ScaleImage, ARunnerGivesTheSameRows) {
    for (const int bits : {8, 16, 32})
        for (const double factor : {0.23, 0.5, 1.7}) {
            ImageBuffer src;
            // At 1.7 the scaled source ends at x = 158 and y = 120, inside the region, so the
            // comparison also covers cleared pixels.
            src.allocate({-5, 2, 93, 71}, bits, 4, true);
            fill(src, [](std::int32_t x, std::int32_t y, int c) {
                return double((x * 37 + y * 11 + c * 101) % 255);
            });
            const VRect region{-3, 0, 200, 130};
            ImageBuffer one, sliced;
            scaleImage(one, src, region, factor);
            Nw::Host::System::Thread runner;
            runner.maxThreads = 3;
            // The same call, given a runner limited to 3 threads.
            scaleImage(sliced, src, region, factor, &runner);
            ASSERT_EQ(sliced.valid(), one.valid());
            const VRect& b = one.bounds();
            for (std::int32_t y = b.top; y < b.bottom; ++y)
                for (std::int32_t x = b.left; x < b.right; ++x)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(at(sliced, x, y, c), at(one, x, y, c))
                            << bits << "-bit, factor " << factor << " at " << x << "," << y;
        }
}
