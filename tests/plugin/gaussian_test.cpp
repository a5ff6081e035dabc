/*
 * Checks the Gaussian blur three ways: against a direct convolution far from the edges, against a
 * plain line-by-line reference built on the scalar Deriche filter, and between its lane filters
 * bit for bit. Image owns interleaved pixels and hands out FilterImage views. blurred runs
 * gaussianBlur with a runner of a chosen slice count. referenceBlur filters rows into a scratch
 * image, then filters its columns. Further tests pin down flat input, one-direction blurs, partial
 * overlap, progress and cancelling, and bad arguments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "framework/system/exceptions.h"
#include "framework/system/processor.h"
#include "plugin/filters.h"
#include "plugin/filters/gaussian_impl.h"

namespace {

// Pixels are stored row by row with channels interleaved, so the stride in bytes is width ×
// channels × sizeof(T); for 4 channels of uint16_t over 10 columns that is 80. at() goes through
// the view with absolute coordinates, so bounds with a negative origin such as x0 = -5 still index
// from the first stored pixel.
template <class T> struct Image {
    Image(FilterRect b, int ch) : bounds(b), channels(ch), pixels(b.width() * b.height() * ch) {}
    std::ptrdiff_t stride() const { return bounds.width() * channels * sizeof(T); }
    FilterImage<T> view() { return {pixels.data(), bounds, stride(), channels}; }
    FilterImage<const T> cview() const { return {pixels.data(), bounds, stride(), channels}; }
    T& at(int x, int y, int c) { return *(view().at(x, y) + c); }

    FilterRect bounds;
    int channels;
    std::vector<T> pixels;
};

// A fixed seed makes every run draw the same pixels. For integer T the cast truncates, so a top of
// 65536 gives values 0 to 65535.
template <class T> Image<T> randomImage(FilterRect b, int ch, double top, unsigned seed) {
    Image<T> im(b, ch);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(0, top);
    for (auto& v : im.pixels)
        v = static_cast<T>(d(gen));
    return im;
}

// maxThreads caps how many slices the blur may split the work into; tests compare 1 against 3
// slices for identical output.
Nw::Host::System::Thread runner(std::size_t slices) {
    Nw::Host::System::Thread t;
    t.maxThreads = slices;
    return t;
}

template <class T>
Image<T> blurred(const Image<T>& src, double sx, double sy, uint32_t features = 0,
                 std::size_t slices = 1) {
    // The destination takes the source's bounds, so every source pixel is blurred.
    Image<T> dst(src.bounds, src.channels);
    auto r = runner(slices);
    gaussianBlur(r, src.cview(), dst.view(), sx, sy, {features});
    return dst;
}

// Direct convolution with the sampled, normalised Gaussian, for a pixel far from every edge.
double directGaussian(Image<float>& src, int x, int y, int c, double sigma) {
    // The kernel reaches 6 sigma, inside the 7-sigma margin the test keeps, so every tap reads a
    // real pixel. Dividing by wsum makes the truncated kernel sum to one.
    const int r = static_cast<int>(std::ceil(6 * sigma));
    double sum = 0, wsum = 0;
    for (int v = -r; v <= r; ++v)
        for (int u = -r; u <= r; ++u) {
            const double w = std::exp(-(u * u + v * v) / (2 * sigma * sigma));
            sum += w * src.at(x + u, y + v, c);
            wsum += w;
        }
    return sum / wsum;
}

TEST(GaussianBlur, MatchesDirectConvolutionAwayFromEdges) {
    // Deriche's approximation stays within 0.05% of the value range of the true Gaussian
    // (about 0.01% seen on noise).
    for (double sigma : {1.0, 2.5, 6.0}) {
        // For sigma 1 the margin is 7 and the image spans x -5 to 15, so only x 2 to 7 are
        // checked: a 6 by 6 interior per channel.
        const int margin = static_cast<int>(std::ceil(7 * sigma));
        const FilterRect b{-5, 3, -5 + 2 * margin + 6, 3 + 2 * margin + 6};
        auto src = randomImage<float>(b, 4, 1.0, 7);
        // Sources lie in [0, 1), so the 0.0005 tolerance is 0.05% of the range.
        auto dst = blurred(src, sigma, sigma);
        for (int y = b.y0 + margin; y < b.y1 - margin; ++y)
            for (int x = b.x0 + margin; x < b.x1 - margin; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(dst.at(x, y, c), directGaussian(src, x, y, c, sigma), 0.0005)
                        << "sigma " << sigma << " at " << x << "," << y;
    }
}

TEST(GaussianBlur, FlatImageStaysFlatUpToTheEdges) {
    const FilterRect b{0, 0, 23, 17};
    // Sigmas up to 300 far exceed the 23 by 17 image, so the kernel covers the whole image. A flat
    // image must still come back exactly for integers and within 1e-5 for float.
    for (double sigma : {0.6, 1.0, 2.5, 10.0, 40.0, 300.0})
        for (int ch : {3, 4}) {
            SCOPED_TRACE(testing::Message() << "sigma " << sigma << " channels " << ch);
            for (uint16_t value : {uint16_t{0}, uint16_t{1}, uint16_t{12345}, uint16_t{65535}}) {
                Image<uint16_t> src(b, ch);
                std::fill(src.pixels.begin(), src.pixels.end(), value);
                auto dst = blurred(src, sigma, sigma);
                for (auto v : dst.pixels)
                    ASSERT_EQ(v, value);
            }
            Image<float> src(b, ch);
            std::fill(src.pixels.begin(), src.pixels.end(), 0.75f);
            for (auto v : blurred(src, sigma, sigma).pixels)
                ASSERT_NEAR(v, 0.75f, 1e-5);
            Image<uint8_t> src8(b, ch);
            std::fill(src8.pixels.begin(), src8.pixels.end(), uint8_t{200});
            for (auto v : blurred(src8, sigma, sigma).pixels)
                ASSERT_EQ(v, 200);
        }
}

template <class T> void expectSame(const Image<T>& a, const Image<T>& b) {
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        ASSERT_EQ(std::memcmp(&a.pixels[i], &b.pixels[i], sizeof(T)), 0) << "element " << i;
}

// Rounds half up for positive values and saturates at the type's maximum, so 2.5 gives 3 and
// 65535.7 gives 65535 for uint16_t. Zero, negatives and NaN all fail v > 0 and give 0. Floating
// types are only cast.
template <class T> T rounded(double v) {
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(v);
    else if (!(v > 0))
        return 0;
    else
        return v >= std::numeric_limits<T>::max() ? std::numeric_limits<T>::max()
                                                  : static_cast<T>(v + 0.5);
}

// The blur spelled out plainly: one line at a time through the scalar filter, no flat lines
// copied, rows into a scratch image of T, then columns.
template <class T>
Image<T> referenceBlur(const Image<T>& src, FilterRect out, double sx, double sy) {
    Image<T> dst(out, src.channels);
    // Only pixels inside both the requested output and the source are computed; the rest of dst
    // keeps its zeros.
    const FilterRect area = out.intersect(src.bounds);
    // Sigma is held at 0.001 or above, so a zero or negative radius still makes a filter, one with
    // too few taps that gets copied.
    const DericheFilter fx = makeDericheFilter(std::max(sx, 0.001), src.bounds.width());
    const DericheFilter fy = makeDericheFilter(std::max(sy, 0.001), src.bounds.height());
    const FilterRect& b = src.bounds;
    auto clamp = [](int64_t v, int lo, int hi) { return int(std::clamp<int64_t>(v, lo, hi)); };
    // The input span grows by each filter's taps on both sides, clamped to the source, so pixels
    // near the area's border see the same neighbours the blur reads.
    const FilterRect wide{
        clamp(area.x0 - fx.taps, b.x0, b.x1), clamp(area.y0 - fy.taps, b.y0, b.y1),
        clamp(area.x1 + fx.taps, b.x0, b.x1), clamp(area.y1 + fy.taps, b.y0, b.y1)};
    const int ch = src.channels;
    // Line `line` of `in` over [lo, hi), filtered by f (or copied when it has under 2 taps).
    auto pass = [&](const Image<T>& in, Image<T>& to, bool vertical, int line, int lo, int hi,
                    int outLo, int outHi, const DericheFilter& f) {
        // For a vertical pass `line` is the column and p the row; for a horizontal pass the
        // reverse.
        auto px = [&](auto view, int p) { return vertical ? view.at(line, p) : view.at(p, line); };
        const auto n = std::size_t(hi - lo);
        std::vector<double> x(n * ch), y(n * ch);
        for (int p = lo; p < hi; ++p)
            for (int c = 0; c < ch; ++c)
                x[(p - lo) * ch + c] = double(px(in.cview(), p)[c]);
        if (f.taps >= 2)
            filterLanesScalar(f, {x.data(), y.data(), nullptr, n, std::size_t(ch), f.weights.data(),
                                  std::min(n, f.weights.size())});
        else
            y = x;
        // Positions in x and y count from lo, while only outLo to outHi are written back and
        // rounded to T.
        for (int p = outLo; p < outHi; ++p)
            for (int c = 0; c < ch; ++c)
                px(to.view(), p)[c] = rounded<T>(y[(p - lo) * ch + c]);
    };
    // The scratch image spans only the area's columns but the wide rows, so the column pass sees
    // fy.taps rows beyond the area; rounding to T here matches the blur's intermediate precision.
    Image<T> scratch({area.x0, wide.y0, area.x1, wide.y1}, ch);
    for (int row = wide.y0; row < wide.y1; ++row)
        pass(src, scratch, false, row, wide.x0, wide.x1, area.x0, area.x1, fx);
    for (int col = area.x0; col < area.x1; ++col)
        pass(scratch, dst, true, col, wide.y0, wide.y1, area.y0, area.y1, fy);
    return dst;
}

// Noise with flat stretches: whole rows and columns of one colour, and rows flat in only some
// channels, so that blocks of lines mix copied and filtered ones. In float one flat row is -0,
// which the filter turns into +0.
template <class T> Image<T> patchyImage(FilterRect b, int ch, double top, unsigned seed) {
    auto im = randomImage<T>(b, ch, top, seed);
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x)
            for (int c = 0; c < ch; ++c) {
                // Rows 0 to 2 of every 7 and columns 0 to 1 of every 5 are flat, and so is channel
                // 1 on odd rows. The flat value is top × (c + 1) / 8, so 8192 for channel 0 in
                // uint16_t.
                const bool flat = (y - b.y0) % 7 < 3 || (x - b.x0) % 5 < 2 || (c == 1 && y % 2);
                if (flat) im.at(x, y, c) = static_cast<T>(top * (c + 1) / 8);
                // The second row already falls in a flat band, so this makes a whole flat row of
                // -0.
                if (std::is_floating_point_v<T> && y == b.y0 + 1) im.at(x, y, c) = T(-0.0);
            }
    return im;
}

template <class T> void expectMatchesReference(double top, unsigned seed) {
    // An origin off zero and a 59 by 51 size that is neither even nor a multiple of common lane
    // widths.
    const FilterRect b{2, -4, 61, 47};
    const uint32_t sse2 = Nw::Host::System::kFeatureSse2;
    // Each feature mask must give the reference's exact bits: none, SSE2, and SSE2 with AVX2.
    const uint32_t variants[] = {0, sse2, sse2 | kGaussianAvx2Feature};
    // Zero in one direction leaves a single pass; 300 exceeds both image sides.
    const double sigmas[][2] = {{0.7, 0.7}, {1.5, 4.0}, {9.0, 2.0}, {3.0, 0.0},
                                {0.0, 3.0}, {20, 20},   {300, 300}};
    for (int ch : {3, 4})
        for (const auto& s : sigmas) {
            SCOPED_TRACE(testing::Message()
                         << "channels " << ch << " sigma " << s[0] << "," << s[1]);
            auto src = patchyImage<T>(b, ch, top, seed);
            const auto ref = referenceBlur(src, b, s[0], s[1]);
            for (uint32_t features : variants)
                for (std::size_t slices : {1, 3}) {
                    SCOPED_TRACE(testing::Message()
                                 << "features " << features << " slices " << slices);
                    expectSame(blurred(src, s[0], s[1], features, slices), ref);
                }
            auto r = runner(2);
            // Source and destination share one buffer here.
            auto same = src;
            gaussianBlur(r, same.cview(), same.view(), s[0], s[1], {sse2});
            expectSame(same, ref);
            // Into part of the source itself, as the light wrap does.
            const FilterRect part{9, 3, 40, 30};
            auto inPlace = src;
            // The destination view starts at the part's origin inside the source buffer and keeps
            // the source stride. The reference is computed from the untouched src, so the blur
            // must read its input before overwriting it.
            gaussianBlur(r, inPlace.cview(),
                         {inPlace.view().at(part.x0, part.y0), part, inPlace.stride(), ch}, s[0],
                         s[1], {sse2 | kGaussianAvx2Feature});
            auto refPart = referenceBlur(src, part, s[0], s[1]);
            for (int y = part.y0; y < part.y1; ++y)
                for (int x = part.x0; x < part.x1; ++x)
                    for (int c = 0; c < ch; ++c)
                        ASSERT_EQ(inPlace.at(x, y, c), refPart.at(x, y, c)) << x << "," << y;
        }
}

TEST(GaussianBlur, EveryVariantSliceAndInPlaceMatchesThePlainReference) {
    expectMatchesReference<uint16_t>(65536, 3);
    expectMatchesReference<uint8_t>(256, 4);
    expectMatchesReference<float>(1.0, 5);
}

// Each lane alone, whatever runs beside it.
TEST(GaussianBlur, LaneFiltersAgreeBitForBit) {
    // Only lane filters this build and processor run are compared; the scalar one is the expected
    // result.
    std::vector<LaneFilter> filters;
#if defined(__SSE2__)
    filters.push_back(filterLanesSse2);
#endif
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) filters.push_back(filterLanesAvx2);
#endif
    std::mt19937 gen(9);
    std::uniform_real_distribution<double> d(-2, 70000);
    for (double sigma : {0.4, 2.0, 20.0, 300.0})
        for (std::size_t n : {1, 2, 5, 300})
            for (std::size_t lanes : {4, 12, 64}) {
                const DericheFilter f = makeDericheFilter(sigma, 1000);
                // The vector filters get 8 × lanes doubles of work space; the scalar call gets
                // none.
                std::vector<double> x(n * lanes), want(n * lanes), got(n * lanes), work(8 * lanes);
                for (auto& v : x)
                    v = d(gen);
                const std::size_t taps = std::min(n, f.weights.size());
                filterLanesScalar(
                    f, {x.data(), want.data(), nullptr, n, lanes, f.weights.data(), taps});
                for (LaneFilter filter : filters) {
                    filter(f,
                           {x.data(), got.data(), work.data(), n, lanes, f.weights.data(), taps});
                    // Bytes are compared rather than values, so even a sign of zero or a last-bit
                    // difference fails.
                    ASSERT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(double)), 0)
                        << "sigma " << sigma << " n " << n << " lanes " << lanes;
                }
            }
}

// The fastest lane filter this processor runs; the others give the same bits.
LaneFilter fastestFilter() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) return filterLanesAvx2;
#endif
#if defined(__SSE2__)
    return filterLanesSse2;
#else
    return filterLanesScalar;
#endif
}

// Runs `values` as lanes of flat lines of n samples; fn(value, result) judges each result.
template <class Check>
void filterFlatLines(double sigma, std::size_t n, const std::vector<double>& values, Check fn) {
    const DericheFilter f = makeDericheFilter(sigma, int64_t(n));
    // Values run 512 at a time as lanes; a short last group repeats the final value and its extra
    // lanes are skipped. The 65536 integers fill exactly 128 groups.
    const std::size_t lanes = 512;
    std::vector<double> x(n * lanes), y(n * lanes), work(8 * lanes);
    for (std::size_t first = 0; first < values.size(); first += lanes) {
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t l = 0; l < lanes; ++l)
                x[i * lanes + l] = values[std::min(first + l, values.size() - 1)];
        fastestFilter()(f, {x.data(), y.data(), work.data(), n, lanes, f.weights.data(),
                            std::min(n, f.weights.size())});
        // Every sample of each line is judged, including those where the filter has settled.
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t l = 0; l < lanes && first + l < values.size(); ++l)
                fn(values[first + l], y[i * lanes + l]);
    }
}

// The blur copies lines whose samples are all equal up to sigma 256 for integers and 64 for
// float: the filter must give every such line back exactly once stored. Lines run far past
// where the steady state settles, where the rounding error is largest.
TEST(GaussianBlur, FlatLinesComeBackExactly) {
    std::vector<double> every16(65536);
    for (std::size_t v = 0; v < every16.size(); ++v)
        every16[v] = double(v);
    for (double sigma : {0.001, 0.5, 1.0, 2.5, 7.0, 20.0, 64.0, 150.0, 256.0}) {
        SCOPED_TRACE(testing::Message() << "sigma " << sigma);
        // Lines of 8 sigma plus 16 samples, 2064 for sigma 256, go well past the settling point.
        const auto n = std::size_t(8 * sigma) + 16;
        filterFlatLines(sigma, n, every16, [](double v, double y) {
            // An error under 0.5 means rounding to an integer returns v.
            ASSERT_LT(std::fabs(y - v), 0.5) << "value " << v; // rounds back to v
        });
    }

    std::mt19937 gen(11);
    // Zero, subnormal, the smallest normal float and values near the float limits, then random
    // floats of both signs with exponents from -140 to 120. Each result must equal the input bit
    // for bit once cast to float.
    std::vector<double> floats = {0.0, 1.0, 0.75, -2.5, 1e-40, 3e38, -3e38, 1.17549435e-38f};
    for (int i = 0; i < 4000; ++i) {
        const float m = std::uniform_real_distribution<float>(1, 2)(gen);
        const int e = std::uniform_int_distribution<int>(-140, 120)(gen);
        floats.push_back(double(std::ldexp(i % 2 ? m : -m, e)));
    }
    for (double sigma : {0.001, 0.6, 1.0, 3.3, 12.0, 40.0, 64.0}) {
        SCOPED_TRACE(testing::Message() << "sigma " << sigma);
        filterFlatLines(sigma, std::size_t(8 * sigma) + 16, floats, [](double v, double y) {
            const float got = static_cast<float>(y), want = static_cast<float>(v);
            ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "value " << v << " gives " << got;
        });
    }
}

TEST(GaussianBlur, OneDirectionOrNoneLeavesTheOtherAlone) {
    // Rows constant along x: a horizontal-only blur keeps them; radius 0 copies the source.
    const FilterRect b{0, 0, 12, 9};
    Image<uint16_t> src(b, 4);
    // Each row is constant along x, and rows differ by 7000.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            for (int c = 0; c < 4; ++c)
                src.at(x, y, c) = static_cast<uint16_t>(y * 7000 + c);
    expectSame(blurred(src, 4.0, 0.0), src);
    expectSame(blurred(src, 0.0, 0.0), src);
    // Below 2 taps in both directions the blur copies the source.
    expectSame(blurred(src, 0.5, 0.2), src); // fewer than 2 taps either way
    auto across = blurred(src, 0.0, 3.0);
    EXPECT_NE(across.at(0, 0, 0), src.at(0, 0, 0));
}

// The destination covers 5 to 15 while the source covers 0 to 10, so only 5 to 9 on both axes
// overlap. Pixel (12, 12) lies outside on both axes and (9, 12) only in y, so both keep the fill
// of 42.
TEST(GaussianBlur, FillsOnlyWhereTheDestinationMeetsTheSource) {
    auto src = randomImage<uint16_t>({0, 0, 10, 10}, 4, 65536, 5);
    Image<uint16_t> dst({5, 5, 15, 15}, 4);
    std::fill(dst.pixels.begin(), dst.pixels.end(), uint16_t{42});
    auto r = runner(1);
    gaussianBlur(r, src.cview(), dst.view(), 2.0, 2.0);
    EXPECT_EQ(dst.at(12, 12, 0), 42);
    EXPECT_EQ(dst.at(9, 12, 1), 42);
    EXPECT_NE(dst.at(9, 9, 2), 42);
}

// Throws Nw::Interrupted on the second interrupt check and counts progress reports. The counters
// persist across calls, so a later blur never reaches checks == 2 again.
struct CancelAtSecondCheck : Nw::Host::ProxyProgress {
    void checkInterrupt(std::size_t) override {
        if (++checks == 2) throw Nw::Interrupted();
    }
    void progress(std::size_t, std::size_t i, std::size_t n) override {
        EXPECT_LE(i, n);
        ++reports;
    }
    int checks = 0, reports = 0;
};

TEST(GaussianBlur, ReportsEvery32LinesAndStopsWhenCancelled) {
    auto src = randomImage<uint16_t>({0, 0, 70, 70}, 4, 65536, 6);
    Image<uint16_t> dst(src.bounds, 4);
    auto r = runner(1);
    CancelAtSecondCheck p;
    // The first call stops at the second check; the second runs to the end, and the expected count
    // covers both calls.
    EXPECT_THROW(gaussianBlur(r, src.cview(), dst.view(), 2, 2, {0, &p, false}), Nw::Interrupted);
    gaussianBlur(r, src.cview(), dst.view(), 2, 2, {0, &p, true});
    EXPECT_EQ(p.reports, 6); // lines 0, 32 and 64 of each pass
}

TEST(GaussianBlur, BadInputThrowsOrDoesNothing) {
    auto r = runner(2);
    Image<uint16_t> src({0, 0, 4, 4}, 4), dst({0, 0, 4, 4}, 4);
    // A null source with zero-width bounds: nothing to read, so no work and no throw.
    FilterImage<const uint16_t> none{nullptr, {3, 3, 3, 8}, 0, 4};
    EXPECT_NO_THROW(gaussianBlur(r, none, dst.view(), 2, 2));
    EXPECT_NO_THROW(gaussianBlur(r, src.cview(), {nullptr, {}, 0, 4}, 2, 2));
    EXPECT_NO_THROW(gaussianBlur(r, src.cview(), dst.view(), 0, 0));
    // A negative radius and a huge one both run without throwing.
    EXPECT_NO_THROW(gaussianBlur(r, src.cview(), dst.view(), -3, 1e30));

    auto throws = [&](FilterImage<const uint16_t> s, FilterImage<uint16_t> d, double sigma) {
        EXPECT_THROW(gaussianBlur(r, s, d, sigma, sigma), Nw::Exception);
    };
    // A NaN or infinite radius throws.
    throws(src.cview(), dst.view(), std::nan(""));
    throws(src.cview(), dst.view(), INFINITY);
    // Null data with non-empty bounds throws.
    throws({nullptr, {0, 0, 4, 4}, 32, 4}, dst.view(), 2);
    // Four pixels of 4 uint16_t channels need 32 bytes per row.
    throws(src.cview(), {dst.pixels.data(), {0, 0, 4, 4}, 8, 4}, 2); // stride too short
    // The destination claims 3 channels against the source's 4, with a stride that covers the row.
    throws(src.cview(), {dst.pixels.data(), {0, 0, 4, 4}, 32, 3}, 2);
    // Two channels on both sides throws, though 16 bytes covers each two-pixel row.
    throws({src.pixels.data(), {0, 0, 2, 2}, 16, 2}, {dst.pixels.data(), {0, 0, 2, 2}, 16, 2}, 2);
}

} // namespace
