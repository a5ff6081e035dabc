#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "framework/system/exceptions.h"
#include "framework/system/processor.h"
#include "plugin/filters.h"

namespace {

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

template <class T> Image<T> randomImage(FilterRect b, int ch, double top, unsigned seed) {
    Image<T> im(b, ch);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(0, top);
    for (auto& v : im.pixels)
        v = static_cast<T>(d(gen));
    return im;
}

Nw::Host::System::Thread runner(std::size_t slices) {
    Nw::Host::System::Thread t;
    t.maxThreads = slices;
    return t;
}

template <class T>
Image<T> blurred(const Image<T>& src, double sx, double sy, uint32_t features = 0,
                 std::size_t slices = 1) {
    Image<T> dst(src.bounds, src.channels);
    auto r = runner(slices);
    gaussianBlur(r, src.cview(), dst.view(), sx, sy, {features});
    return dst;
}

// Direct convolution with the sampled, normalised Gaussian, for a pixel far from every edge.
double directGaussian(Image<float>& src, int x, int y, int c, double sigma) {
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
        const int margin = static_cast<int>(std::ceil(7 * sigma));
        const FilterRect b{-5, 3, -5 + 2 * margin + 6, 3 + 2 * margin + 6};
        auto src = randomImage<float>(b, 4, 1.0, 7);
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

TEST(GaussianBlur, VectorVariantSlicesAndInPlaceGiveTheSameBits) {
    const FilterRect b{2, -4, 61, 37};
    const uint32_t sse2 = Nw::Host::System::kFeatureSse2;
    const double sigmas[][2] = {{0.7, 0.7}, {1.5, 4.0}, {9.0, 2.0}, {3.0, 0.0}, {0.0, 3.0}};
    for (const auto& s : sigmas) {
        SCOPED_TRACE(testing::Message() << "sigma " << s[0] << "," << s[1]);
        auto src16 = randomImage<uint16_t>(b, 4, 65536, 3);
        const auto ref16 = blurred(src16, s[0], s[1]);
        expectSame(blurred(src16, s[0], s[1], sse2), ref16);
        expectSame(blurred(src16, s[0], s[1], sse2, 3), ref16);
        expectSame(blurred(src16, s[0], s[1], 0, 4), ref16);
        auto r = runner(2);
        gaussianBlur(r, src16.cview(), src16.view(), s[0], s[1]);
        expectSame(src16, ref16);

        auto srcF = randomImage<float>(b, 4, 1.0, 4);
        const auto refF = blurred(srcF, s[0], s[1]);
        expectSame(blurred(srcF, s[0], s[1], sse2), refF);
        expectSame(blurred(srcF, s[0], s[1], sse2, 2), refF);
    }
}

TEST(GaussianBlur, OneDirectionOrNoneLeavesTheOtherAlone) {
    // Rows constant along x: a horizontal-only blur keeps them; radius 0 copies the source.
    const FilterRect b{0, 0, 12, 9};
    Image<uint16_t> src(b, 4);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            for (int c = 0; c < 4; ++c)
                src.at(x, y, c) = static_cast<uint16_t>(y * 7000 + c);
    expectSame(blurred(src, 4.0, 0.0), src);
    expectSame(blurred(src, 0.0, 0.0), src);
    expectSame(blurred(src, 0.5, 0.2), src); // fewer than 2 taps either way
    auto across = blurred(src, 0.0, 3.0);
    EXPECT_NE(across.at(0, 0, 0), src.at(0, 0, 0));
}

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
    EXPECT_THROW(gaussianBlur(r, src.cview(), dst.view(), 2, 2, {0, &p, false}), Nw::Interrupted);
    gaussianBlur(r, src.cview(), dst.view(), 2, 2, {0, &p, true});
    EXPECT_EQ(p.reports, 6); // lines 0, 32 and 64 of each pass
}

TEST(GaussianBlur, BadInputThrowsOrDoesNothing) {
    auto r = runner(2);
    Image<uint16_t> src({0, 0, 4, 4}, 4), dst({0, 0, 4, 4}, 4);
    FilterImage<const uint16_t> none{nullptr, {3, 3, 3, 8}, 0, 4};
    EXPECT_NO_THROW(gaussianBlur(r, none, dst.view(), 2, 2));
    EXPECT_NO_THROW(gaussianBlur(r, src.cview(), {nullptr, {}, 0, 4}, 2, 2));
    EXPECT_NO_THROW(gaussianBlur(r, src.cview(), dst.view(), 0, 0));
    EXPECT_NO_THROW(gaussianBlur(r, src.cview(), dst.view(), -3, 1e30));

    auto throws = [&](FilterImage<const uint16_t> s, FilterImage<uint16_t> d, double sigma) {
        EXPECT_THROW(gaussianBlur(r, s, d, sigma, sigma), Nw::Exception);
    };
    throws(src.cview(), dst.view(), std::nan(""));
    throws(src.cview(), dst.view(), INFINITY);
    throws({nullptr, {0, 0, 4, 4}, 32, 4}, dst.view(), 2);
    throws(src.cview(), {dst.pixels.data(), {0, 0, 4, 4}, 8, 4}, 2); // stride too short
    throws(src.cview(), {dst.pixels.data(), {0, 0, 4, 4}, 32, 3}, 2);
    throws({src.pixels.data(), {0, 0, 2, 2}, 16, 2}, {dst.pixels.data(), {0, 0, 2, 2}, 16, 2}, 2);
}

} // namespace
