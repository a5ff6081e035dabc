/*
 * Tests minimaxErode and minimaxDilate, which take the minimum or maximum of each channel over a w
 * x h window of a 16-bit RGBA image, against a brute-force loop. A request names source,
 * destination and scratch images, the source rectangle the windows may read, the output rectangle,
 * the window size and the processor features that pick the code path. The main test covers every
 * window, both operations, several slice counts and both paths, out of place and in place. The
 * other tests trace a single pixel and check requests that must throw or do nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "framework/system/exceptions.h"
#include "framework/system/processor.h"
#include "plugin/filters.h"

namespace {

// A 16-bit RGBA image owning its pixels, with bounds away from the origin.
struct Image {
    explicit Image(FilterRect b) : bounds(b), pixels(b.width() * b.height() * 4) {}
    // The stride is width x 8 bytes: four channels of two bytes each.
    FilterImage<uint16_t> view() { return {pixels.data(), bounds, bounds.width() * 8, 4}; }
    FilterImage<const uint16_t> cview() { return {pixels.data(), bounds, bounds.width() * 8, 4}; }
    // Takes absolute coordinates and a channel from 0 to 3.
    uint16_t& at(int x, int y, int c) { return *(view().at(x, y) + c); }

    FilterRect bounds;
    std::vector<uint16_t> pixels;
};

// Values are 0 to 60000 in steps of 10000. Each window size gets its own seed.
Image randomImage(FilterRect b, unsigned seed) {
    Image im(b);
    std::mt19937 gen(seed);
    // Few distinct values, so ties between equal values are exercised.
    for (auto& v : im.pixels)
        v = static_cast<uint16_t>(gen() % 7 * 10000);
    return im;
}

// Minimum or maximum over the part of each window inside the source rectangle.
Image bruteForce(Image& src, FilterRect srcRect, FilterRect out, int w, int h, bool max) {
    // The result is zero outside out.
    Image r(src.bounds);
    for (int y = out.y0; y < out.y1; ++y)
        for (int x = out.x0; x < out.x1; ++x)
            for (int c = 0; c < 4; ++c) {
                // The sentinel lies just outside the 16-bit range, so any pixel read replaces it.
                int best = max ? -1 : 65536;
                // The window spans rows y - h/2 to y + (h - h/2 - 1); for h = 4 that is y - 2 to y
                // + 1, so even windows reach one further toward lower coordinates.
                for (int v = y - h / 2; v <= y + (h - h / 2 - 1); ++v)
                    for (int u = x - w / 2; u <= x + (w - w / 2 - 1); ++u) {
                        // Windows are clipped to srcRect, not to the image bounds.
                        if (u < srcRect.x0 || u >= srcRect.x1 || v < srcRect.y0 || v >= srcRect.y1)
                            continue;
                        const int s = src.at(u, v, c);
                        best = max ? std::max(best, s) : std::min(best, s);
                    }
                r.at(x, y, c) = static_cast<uint16_t>(best);
            }
    return r;
}

// The processor features that choose the sorted lists (none) and the sliding block extremes.
const uint32_t kPaths[] = {0, Nw::Host::System::kFeatureSse2};

// Without an explicit value, the SSE2 path is chosen.
MinimaxRequest request(Image& src, Image& dst, Image& scratch, FilterRect srcRect, FilterRect out,
                       int w, int h, uint32_t features = kPaths[1]) {
    MinimaxRequest r;
    r.env = Lirra_Environ(features);
    r.src = src.cview();
    r.dst = dst.view();
    r.scratch = scratch.view();
    r.srcRect = srcRect;
    r.out = out;
    r.w = w;
    r.h = h;
    return r;
}

// Sets the slice count for one scope and sets it back to 1 when destroyed, even when an ASSERT
// ends the test early.
struct SliceCount {
    explicit SliceCount(std::size_t n) { Lirra_Environ::setSliceCount(n); }
    ~SliceCount() { Lirra_Environ::setSliceCount(1); }
};

struct Window {
    int w, h;
};

// 1 x 1 (identity), odd, even, mixed, and windows larger than the image.
const Window kWindows[] = {{1, 1}, {3, 3}, {4, 4}, {2, 5}, {6, 1}, {1, 7}, {5, 4}, {25, 19}};

TEST(Minimax, MatchesBruteForceInAndOutOfPlaceOverSlices) {
    // An 11 x 9 image with negative y, so the 25 x 19 window is larger than it in both directions.
    const FilterRect bounds{3, -2, 14, 7};
    struct Case {
        FilterRect srcRect, out;
    } cases[] = {{bounds, bounds}, {{4, -1, 13, 6}, {6, 0, 11, 4}}};
    for (const auto& k : cases)
        for (const auto win : kWindows)
            for (bool max : {false, true}) {
                SCOPED_TRACE(testing::Message() << win.w << "x" << win.h << (max ? " max" : " min")
                                                << " out x0 " << k.out.x0);
                Image src = randomImage(bounds, win.w * 31 + win.h);
                Image expected = bruteForce(src, k.srcRect, k.out, win.w, win.h, max);
                const auto run = max ? minimaxDilate : minimaxErode;
                // In the second case the 4-row output has fewer rows than the 8 slices.
                for (std::size_t slices : {1u, 2u, 3u, 8u})
                    for (uint32_t features : kPaths) {
                        SliceCount sc(slices);
                        Image dst(bounds), scratch(bounds);
                        // Zeroed before each run so that no stale result from an earlier run can
                        // pass.
                        std::fill(dst.pixels.begin(), dst.pixels.end(), 0);
                        run(request(src, dst, scratch, k.srcRect, k.out, win.w, win.h, features));
                        for (int y = k.out.y0; y < k.out.y1; ++y)
                            for (int x = k.out.x0; x < k.out.x1; ++x)
                                for (int c = 0; c < 4; ++c)
                                    ASSERT_EQ(dst.at(x, y, c), expected.at(x, y, c))
                                        << "slices " << slices << " features " << features << " at "
                                        << x << "," << y;

                        // Source and destination are the same image, with a fresh scratch.
                        Image inPlace = src, scratch2(bounds);
                        run(request(inPlace, inPlace, scratch2, k.srcRect, k.out, win.w, win.h,
                                    features));
                        for (int y = bounds.y0; y < bounds.y1; ++y)
                            for (int x = bounds.x0; x < bounds.x1; ++x) {
                                // Inside out the in-place result must equal the out-of-place one;
                                // outside out the source must be untouched.
                                const bool inside =
                                    x >= k.out.x0 && x < k.out.x1 && y >= k.out.y0 && y < k.out.y1;
                                for (int c = 0; c < 4; ++c)
                                    ASSERT_EQ(inPlace.at(x, y, c),
                                              inside ? dst.at(x, y, c) : src.at(x, y, c));
                            }
                    }
            }
}

TEST(Minimax, SinglePixelErodesAwayAndDilatesIntoOffsetBlock) {
    const FilterRect b{0, 0, 10, 10};
    Image src(b), dst(b), scratch(b);
    // Only the alpha channel of pixel (5,5) is lit.
    src.at(5, 5, 3) = 65535;
    // Every 3 x 3 window holds a zero neighbour, so erosion clears the lit pixel too.
    minimaxErode(request(src, dst, scratch, b, b, 3, 3));
    EXPECT_TRUE(std::all_of(dst.pixels.begin(), dst.pixels.end(), [](auto v) { return v == 0; }));

    // A 4 x 4 window at x covers x - 2 to x + 1, which includes 5 only for x from 4 to 7; rows
    // follow the same rule.
    minimaxDilate(request(src, dst, scratch, b, b, 4, 4));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(dst.at(x, y, 3), x >= 4 && x <= 7 && y >= 4 && y <= 7 ? 65535 : 0)
                << x << "," << y;
}

TEST(Minimax, BadRequestsThrowOrDoNothing) {
    const FilterRect b{0, 0, 6, 6};
    Image src = randomImage(b, 1), dst(b), scratch(b);
    auto throws = [&](MinimaxRequest r) {
        EXPECT_THROW(minimaxErode(r), Nw::Exception);
        EXPECT_THROW(minimaxDilate(r), Nw::Exception);
    };
    // A window width of zero and a negative height are both rejected.
    throws(request(src, dst, scratch, b, b, 0, 3));
    throws(request(src, dst, scratch, b, b, 3, -1));
    throws(request(src, dst, scratch, {1, 1, 5, 5}, b, 3, 3));  // output beyond the source
    throws(request(src, dst, scratch, {-1, 0, 6, 6}, b, 3, 3)); // source rect beyond image
    throws(request(src, dst, src, b, b, 3, 3));                 // scratch is the source
    Image small({0, 1, 6, 6});
    throws(request(src, dst, small, b, b, 3, 3)); // scratch misses a row the windows reach

    auto r = request(src, dst, scratch, b, b, 3, 3);
    // Null destination data throws.
    r.dst.data = nullptr;
    throws(r);
    r = request(src, dst, scratch, b, b, 3, 3);
    // A 3-channel source throws.
    r.src.channels = 3;
    throws(r);

    // An empty output needs no images at all.
    MinimaxRequest empty;
    // Window sizes are positive, so only the zero-width output sets this request apart.
    empty.w = empty.h = 5;
    empty.out = {4, 4, 4, 9};
    EXPECT_NO_THROW(minimaxErode(empty));
    EXPECT_NO_THROW(minimaxDilate(empty));
}

} // namespace
