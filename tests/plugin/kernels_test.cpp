/*
 * Tests the plugin's image kernels: row slicing, resampling through a 3×3 matrix, picture
 * compositing, and the convert, fill, copy, grey and over jobs. Each test builds small
 * ImageBuffers, fills them with known values through `set`, runs a job over one or more slices,
 * then compares single pixels through `get` or whole buffers byte for byte. Every job takes a
 * record, a slice index, a slice count and a thread index. `runAll` runs the slices one after
 * another on the calling thread, and `host.thread` spreads them over threads. Sliced and threaded
 * runs must match the single-slice result exactly.
 */
#include "plugin/kernels.h"

#include "framework/host/host_object.h"
#include "framework/system/exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

using Nw::Host::ImageBuffer;
using Nw::Host::VRect;
using Matrix = std::array<double, 9>;

// A concrete host that declares no parameters, so tests can pass a real host for cancellation and
// for `thread`.
struct TestHost : Nw::Host::Aperture::Host {
    void declareParameters(Nw::Host::Aperture::Parameters&) override {}
};

ImageBuffer makeImage(const VRect& bounds, int bits, int channels) {
    ImageBuffer image;
    // The last argument is true exactly when the buffer has four channels.
    image.allocate(bounds, bits, channels, channels == 4);
    return image;
}

// Reads channel k at absolute (x, y) as a double. 8 bits reads uint8, 16 reads uint16, and any
// other depth is read as float.
double get(const ImageBuffer& b, int x, int y, int k) {
    switch (b.bitsPerChannel()) {
    case 8:
        return b.pixel<std::uint8_t>(x, y)[k];
    case 16:
        return b.pixel<std::uint16_t>(x, y)[k];
    default:
        return b.pixel<float>(x, y)[k];
    }
}

void set(const ImageBuffer& b, int x, int y, int k, double v) {
    switch (b.bitsPerChannel()) {
    case 8:
        b.pixel<std::uint8_t>(x, y)[k] = static_cast<std::uint8_t>(v);
        break;
    case 16:
        b.pixel<std::uint16_t>(x, y)[k] = static_cast<std::uint16_t>(v);
        break;
    default:
        b.pixel<float>(x, y)[k] = static_cast<float>(v);
        break;
    }
}

// Walks the buffer's own bounds, so a buffer whose origin is not (0, 0) is filled at its absolute
// coordinates. `value` is called once per channel.
template <class F> void fill(const ImageBuffer& b, const F& value) {
    const VRect& r = b.bounds();
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int k = 0; k < b.channels(); ++k)
                set(b, x, y, k, value(x, y, k));
}

// Copies rowBytes × height bytes, so any row padding is compared as well. Comparing two buffers
// this way only means something when they share bounds and format.
std::vector<std::byte> bytesOf(const ImageBuffer& b) {
    const auto* p = static_cast<const std::byte*>(b.data());
    return {p, p + b.rowBytes() * b.bounds().height()};
}

// Uses a's depth for both pixels; callers pass buffers of equal depth.
bool samePixel(const ImageBuffer& a, int ax, int ay, const ImageBuffer& b, int bx, int by,
               int channels) {
    return std::memcmp(a.pixel<std::byte>(ax, ay), b.pixel<std::byte>(bx, by),
                       static_cast<std::size_t>(channels * a.bytesPerChannel())) == 0;
}

// A pattern exactly representable in every depth.
double pattern(int x, int y, int k) {
    // Values run from 3 to 202, so they fit 8 bits. For example, (1, 2, 0) gives (7 + 26) % 200 +
    // 3 = 36.
    return (x * 7 + y * 13 + k * 29) % 200 + 3;
}

// Runs every slice of count in turn on this thread.
template <class Record>
void runAll(void (*job)(const Record&, std::size_t, std::size_t, std::size_t),
            const std::type_identity_t<Record>& rec, std::size_t count) {
    // Slice i also gets thread index i. `type_identity_t` keeps `rec` out of template deduction,
    // so callers can pass a braced record literal.
    for (std::size_t i = 0; i < count; ++i)
        job(rec, i, count, i);
}

// With height 10 and 4 slices, each boundary is i × 10 / 4 with the multiply done first. That
// gives 0, 2, 5, 7, 10, so slices of 2 and 3 rows alternate and none are skipped.
TEST(KernelRows, SlicesSplitRowsMultiplyingFirst) {
    const VRect rect{0, 0, 5, 10};
    const int expected[4][2] = {{0, 2}, {2, 5}, {5, 7}, {7, 10}};
    for (int i = 0; i < 4; ++i) {
        const RowSpan s = sliceRows(rect, i, 4);
        EXPECT_EQ(s.top, expected[i][0]);
        EXPECT_EQ(s.bottom, expected[i][1]);
    }
    // A slice count of zero yields an empty span rather than a division fault.
    EXPECT_EQ(sliceRows(rect, 0, 0).bottom, sliceRows(rect, 0, 0).top);
}

// Includes 4-channel sources written to 3-channel outputs, where only the output's channels are
// compared.
TEST(KernelTransform, IdentityCopiesBitsWhereTheSourceLiesAndNothingElse) {
    const struct {
        int bits, sourceChannels, outputChannels;
    } formats[] = {{8, 4, 4}, {8, 3, 3}, {16, 4, 4}, {16, 4, 3}, {32, 4, 4}, {32, 4, 3}};
    for (const auto& f : formats) {
        SCOPED_TRACE(testing::Message() << f.bits << " bits " << f.outputChannels << " channels");
        ImageBuffer source = makeImage({0, 0, 4, 6}, f.bits, f.sourceChannels);
        // The +0.25 on channel 1 is dropped by the integer depths but kept in float, so float
        // identity must copy fractions exactly too.
        fill(source, [](int x, int y, int k) { return pattern(x, y, k) + (k == 1 ? 0.25 : 0); });
        // The output is twice as wide as the source, so columns 4 to 7 lie outside it and must
        // keep 99.
        ImageBuffer out = makeImage({0, 0, 8, 6}, f.bits, f.outputChannels);
        fill(out, [](int, int, int) { return 99; });
        // No matrix is given in the braces; this test expects an unchanged copy from it.
        // `transformJob` then runs as slice 0 of 1 on thread 0.
        const TransformRecord rec{nullptr, &out, out.bounds(), &source};
        transformJob(rec, 0, 1, 0);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                if (x < 4)
                    EXPECT_TRUE(samePixel(out, x, y, source, x, y, f.outputChannels)) << x << y;
                else
                    EXPECT_EQ(get(out, x, y, 0), 99);
            }
    }
}

// A ×2 scale maps the 10×10 source onto output 0..20, and the rest keeps 777. Channel 0 holds
// 1000·x and channel 1 holds 1000·y, so a bilinear sample at source x/2 reads back 500·x. For
// example, output x = 7 reads 3500, halfway between columns 3 and 4.
TEST(KernelTransform, ScaleByTwoSamplesBilinearlyInsideTheMappedCorners) {
    ImageBuffer source = makeImage({0, 0, 10, 10}, 16, 4);
    fill(source, [](int x, int y, int k) { return k == 0 ? 1000 * x : k == 1 ? 1000 * y : 7; });
    ImageBuffer out = makeImage({0, 0, 24, 24}, 16, 4);
    fill(out, [](int, int, int) { return 777; });
    const TransformRecord rec{nullptr, &out, out.bounds(), &source, {2, 0, 0, 0, 2, 0, 0, 0, 1}};
    transformJob(rec, 0, 1, 0);

    // From x or y = 18 the sample lies past the last pixel centre, so 9000 (column 9) is expected,
    // not 9500.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
            if (x >= 20 || y >= 20) { // outside the quad
                EXPECT_EQ(get(out, x, y, 0), 777);
                continue;
            }
            // Between the last pixel's centre and the source's edge the edge pixel is taken.
            EXPECT_EQ(get(out, x, y, 0), 500 * std::min(x, 18));
            EXPECT_EQ(get(out, x, y, 1), 500 * std::min(y, 18));
            EXPECT_EQ(get(out, x, y, 3), 7);
        }
    EXPECT_TRUE(samePixel(out, 18, 18, source, 9, 9, 4)); // the last row and column, weight 1
    EXPECT_TRUE(samePixel(out, 19, 19, source, 9, 9, 4));
}

// The source starts at (-2, 1) and is shifted by (3, 2), so it covers output columns 1 to 7 and
// rows 3 to 7. `contains(x - 3, y - 2)` picks which pixels must be exact copies and which keep 1.
TEST(KernelTransform, WholePixelTranslationIsExact) {
    for (int bits : {16, 32}) {
        SCOPED_TRACE(bits);
        ImageBuffer source = makeImage({-2, 1, 5, 6}, bits, 4);
        // Dividing by 4 gives quarter values that float keeps and 16 bits truncates. Both must
        // still copy exactly.
        fill(source, [](int x, int y, int k) { return pattern(x + 2, y, k) / 4.0; });
        ImageBuffer out = makeImage({0, 0, 12, 10}, bits, 4);
        fill(out, [](int, int, int) { return 1; });
        const TransformRecord rec{
            nullptr, &out, out.bounds(), &source, {1, 0, 3, 0, 1, 2, 0, 0, 1}};
        transformJob(rec, 0, 1, 0);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                if (source.bounds().contains(x - 3, y - 2))
                    EXPECT_TRUE(samePixel(out, x, y, source, x - 3, y - 2, 4)) << x << "," << y;
                else
                    EXPECT_EQ(get(out, x, y, 2), 1) << x << "," << y;
            }
    }
}

// Both matrices are checked against the single-slice reference: a 45° rotation with an offset, and
// a perspective matrix with a non-zero bottom row.
TEST(KernelTransform, SlicesGiveTheSingleSliceResult) {
    const Matrix rotation{0.7071067811865476,
                          -0.7071067811865476,
                          10,
                          0.7071067811865476,
                          0.7071067811865476,
                          2,
                          0,
                          0,
                          1};
    const Matrix perspective{1.2, 0.3, 2, -0.2, 0.9, 5, 0.004, 0.002, 1};
    TestHost host;
    for (const Matrix& m : {rotation, perspective}) {
        ImageBuffer source = makeImage({0, 0, 14, 14}, 8, 4);
        fill(source, pattern);
        ImageBuffer whole = makeImage({0, 0, 21, 23}, 8, 4);
        fill(whole, [](int, int, int) { return 250; });
        // Passes the host and sets the final flag to true, so slicing and threading run with the
        // host present.
        TransformRecord rec{&host, &whole, whole.bounds(), &source, m, true};
        transformJob(rec, 0, 1, 0);
        EXPECT_EQ(get(whole, 0, 0, 0), 250); // outside the quadrilateral
        EXPECT_EQ(get(whole, 20, 0, 0), 250);
        EXPECT_NE(get(whole, 10, 10, 0), 250);

        // 40 slices exceeds the 23 output rows, so some slices are empty and must write nothing.
        for (std::size_t n : {2, 3, 4, 7, 40}) {
            ImageBuffer sliced = makeImage(whole.bounds(), 8, 4);
            fill(sliced, [](int, int, int) { return 250; });
            rec.output = &sliced;
            runAll(transformJob, rec, n);
            EXPECT_EQ(bytesOf(sliced), bytesOf(whole)) << n << " slices";
        }
        ImageBuffer threaded = makeImage(whole.bounds(), 8, 4);
        fill(threaded, [](int, int, int) { return 250; });
        rec.output = &threaded;
        // Three slices run through the host's threads. The lambda ignores its second argument and
        // passes the thread index through.
        host.thread([&](std::size_t i, std::size_t, std::size_t t) { transformJob(rec, i, 3, t); },
                    3);
        EXPECT_EQ(bytesOf(threaded), bytesOf(whole));
        rec.output = &whole;
    }
}

TEST(KernelTransform, PicturesCompositeOverTheOutput) {
    // The output starts with every channel at `out`, and an 8-bit picture pixel is placed over it
    // at a one-pixel x offset. With straight alpha the colour is weighted by alpha. For example,
    // with 16 bits, 200 → 51400 and a = 128/255 give 51400·a + 1000·(1 − a) = 26298.8, expected as
    // 26298. With premultiplied alpha the colour is added unweighted: 25700 + 498.04 → 26198.
    const struct {
        int bits, channels;
        bool straight;
        double out;                     // every channel of the output before
        double colour, alpha;           // the picture's pixel
        double colourAfter, alphaAfter; // expected
    } cases[] = {
        {16, 4, true, 1000, 200, 0, 1000, 1000},
        {16, 4, true, 1000, 200, 255, 200 * 257, 65535},
        {16, 4, true, 1000, 200, 128, 26298, 33394},
        {16, 3, false, 1000, 100, 128, 26198, 0},
        {16, 4, false, 65535, 255, 0, 65535, 65535}, // colour above alpha saturates
        {8, 4, true, 10, 200, 128, 105, 132},
        {8, 4, false, 10, 100, 128, 104, 132},
        {32, 4, true, 0.5, 51, 255, 0.2, 1.0},
        {32, 4, true, 0.5, 51, 128, 0.349412, 0.750980},
        {32, 4, false, 0.5, 51, 128, 0.449020, 0.750980},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.bits << " bits, straight " << c.straight << ", a = " << c.alpha);
        // The picture is always 8-bit, 4-channel; only the output's depth and channel count vary.
        ImageBuffer picture = makeImage({0, 0, 2, 2}, 8, 4);
        fill(picture, [&](int, int, int k) { return k == 3 ? c.alpha : c.colour; });
        ImageBuffer out = makeImage({0, 0, 4, 2}, c.bits, c.channels);
        fill(out, [&](int, int, int) { return c.out; });
        // The x translation of 1 leaves column 0 untouched, which the last check relies on.
        TransformRecord rec{nullptr, &out, out.bounds(), &picture, {1, 0, 1, 0, 1, 0, 0, 0, 1}};
        rec.straightAlpha = c.straight;
        pictureJob(rec, 0, 1, 0);
        EXPECT_NEAR(get(out, 1, 0, 0), c.colourAfter, 1e-6);
        EXPECT_NEAR(get(out, 1, 0, 2), c.colourAfter, 1e-6);
        if (c.channels == 4) {
            EXPECT_NEAR(get(out, 1, 0, 3), c.alphaAfter, 1e-6);
        }
        EXPECT_EQ(get(out, 0, 0, 0), c.out); // left of the placed picture
    }
}

// With cancellation set, a direct job call and `runRows` must both throw `Interrupted` for an
// identity and a scaling matrix, whether the final flag is true or false. After `clearCancel`,
// `runRows` must finish. Pixel contents do not matter here, so the buffers are not filled.
TEST(KernelTransform, CancellationEndsAReportingJob) {
    TestHost host;
    ImageBuffer source = makeImage({0, 0, 40, 40}, 16, 4);
    ImageBuffer out = makeImage({0, 0, 40, 40}, 16, 4);
    for (const Matrix& m : {Matrix{1, 0, 0, 0, 1, 0, 0, 0, 1}, Matrix{2, 0, 1, 0, 2, 0, 0, 0, 1}})
        for (bool report : {true, false}) {
            // Cancellation is set again before each combination because `clearCancel` at the end
            // of the previous one cleared it.
            host.cancel();
            const TransformRecord rec{&host, &out, out.bounds(), &source, m, report};
            EXPECT_THROW(transformJob(rec, 0, 1, 0), Nw::Interrupted);
            EXPECT_THROW(runRows(host, transformJob, rec), Nw::Interrupted);
            host.clearCancel();
            EXPECT_NO_THROW(runRows(host, transformJob, rec));
        }
}

// Degenerate matrices, empty or outside rectangles and an empty source must leave every byte of
// the output as it was. Transforms use 3 slices and pictures use 2.
TEST(KernelTransform, BadInputDrawsNothingAndNeverCrashes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Matrix degenerate[] = {
        {1, 0, 0, 0, 1, 0, 0, 0, 0},  // w = 0 everywhere
        {1, 0, 0, 0, 1, 0, 1, 0, -4}, // w = 0 at two corners
        {0, 0, 0, 0, 0, 0, 0, 0, 1},  // not invertible: a single point
        {1, 0, 0, 0, 0, 0, 0, 0, 1},  // not invertible: a line
        {nan, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, -3e9, 0, 1, 3e9, 0, 0, 1}, // far outside the output
    };
    ImageBuffer source = makeImage({0, 0, 4, 4}, 16, 4), picture = makeImage({0, 0, 4, 4}, 8, 4);
    fill(source, pattern);
    fill(picture, pattern);
    ImageBuffer out = makeImage({0, 0, 6, 6}, 16, 4);
    fill(out, [](int, int, int) { return 5; });
    // A byte snapshot taken before any job runs; it is compared once all the drawing-free runs are
    // done.
    const auto before = bytesOf(out);
    for (const Matrix& m : degenerate) {
        runAll(transformJob, {nullptr, &out, out.bounds(), &source, m}, 3);
        runAll(pictureJob, {nullptr, &out, out.bounds(), &picture, m}, 2);
    }
    // empty and outside rectangles, empty source
    ImageBuffer empty;
    // A zero-size 16-bit, 4-channel source for the empty-source case.
    empty.allocate({0, 0, 0, 0}, 16, 4, true);
    for (const VRect& r : {VRect{2, 2, 2, 5}, VRect{10, 10, 20, 20}, VRect{-9, -9, -1, -1}}) {
        runAll(transformJob, {nullptr, &out, r, &source, {2, 0, 0, 0, 2, 0, 0, 0, 1}}, 2);
        runAll(transformJob, {nullptr, &out, r, &source}, 2);
    }
    runAll(transformJob, {nullptr, &out, out.bounds(), &empty, {2, 0, 0, 0, 2, 0, 0, 0, 1}}, 2);
    EXPECT_EQ(bytesOf(out), before);

    // Extreme but finite matrices resample without reading outside the source.
    for (const Matrix& m :
         {Matrix{1e30, 0, 0, 0, 1e30, 0, 0, 0, 1}, Matrix{1e-30, 0, 0, 0, 1e-30, 0, 0, 0, 1},
          Matrix{1, 0, 0, 0, 1, 0, 1, 0, -2}, Matrix{-1, 0, 5, 0, -1, 5, 0, 0, 1}})
        runAll(transformJob, {nullptr, &out, out.bounds(), &source, m}, 2);

    // A one-pixel source still samples only that pixel.
    fill(out, [](int, int, int) { return 5; });
    // Scaled by 4, the single pixel covers output 0..3. So (3, 3) takes its value and (4, 3) keeps
    // 5.
    ImageBuffer dot = makeImage({0, 0, 1, 1}, 16, 4);
    fill(dot, [](int, int, int) { return 4321; });
    transformJob({nullptr, &out, out.bounds(), &dot, {4, 0, 0, 0, 4, 0, 0, 0, 1}}, 0, 1, 0);
    EXPECT_EQ(get(out, 3, 3, 0), 4321);
    EXPECT_EQ(get(out, 4, 3, 0), 5);
}

// Rejected with `Nw::Exception`: an 8-bit source for a 16-bit output, a 3-channel source for
// transform or picture, and a null output.
TEST(KernelTransform, MismatchedFormatsAreRejected) {
    ImageBuffer s8 = makeImage({0, 0, 2, 2}, 8, 4), s16x3 = makeImage({0, 0, 2, 2}, 16, 3);
    ImageBuffer out = makeImage({0, 0, 2, 2}, 16, 4);
    EXPECT_THROW(transformJob({nullptr, &out, out.bounds(), &s8}, 0, 1, 0), Nw::Exception);
    EXPECT_THROW(transformJob({nullptr, &out, out.bounds(), &s16x3}, 0, 1, 0), Nw::Exception);
    EXPECT_THROW(pictureJob({nullptr, &out, out.bounds(), &s16x3}, 0, 1, 0), Nw::Exception);
    EXPECT_THROW(transformJob({nullptr, nullptr, out.bounds(), &s8}, 0, 1, 0), Nw::Exception);
}

// --- Conversion, fill, copy, grey and over ------------------------------------------------

struct Format {
    int bits, channels;
};

// A source format of {0, 0} marks a job with no source, such as fill. `before` seeds the output,
// and `after` lists the expected channel values.
struct ConvertCase {
    const char* name;
    void (*job)(const ConvertRecord&, std::size_t, std::size_t, std::size_t);
    Format from;
    std::vector<double> source;
    Format to;
    std::vector<double> before, after;
};

TEST(KernelConvert, EachJobOnOnePixel) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ConvertCase cases[] = {
        {"to-working 16/4",
         toWorkingJob,
         {16, 4},
         {1, 2, 3, 4},
         {16, 4},
         {0, 0, 0, 0},
         {1, 2, 3, 4}},
        {"to-working 16/3",
         toWorkingJob,
         {16, 3},
         {1, 2, 3},
         {16, 4},
         {0, 0, 0, 0},
         {1, 2, 3, 65535}},
        {"to-working 8/4",
         toWorkingJob,
         {8, 4},
         {0, 1, 128, 255},
         {16, 4},
         {9, 9, 9, 9},
         {0, 257, 32896, 65535}},
        {"to-working 8/3",
         toWorkingJob,
         {8, 3},
         {1, 2, 255},
         {16, 4},
         {0, 0, 0, 0},
         {257, 514, 65535, 65535}},
        {"to-working F/4",
         toWorkingJob,
         {32, 4},
         {-0.5, 0.5, 1.5, 1},
         {16, 4},
         {9, 9, 9, 9},
         {0, 32767, 65535, 65535}},
        {"to-working F/3",
         toWorkingJob,
         {32, 3},
         {nan, 0.25, 0},
         {16, 4},
         {9, 9, 9, 9},
         {0, 16383, 0, 65535}},
        {"to-working F/F",
         toWorkingJob,
         {32, 3},
         {0.125, 2, -1},
         {32, 4},
         {9, 9, 9, 9},
         {0.125, 2, -1, 1}},
        {"to-working 8/3 to F",
         toWorkingJob,
         {8, 3},
         {0, 51, 255},
         {32, 4},
         {9, 9, 9, 9},
         {0, 0.2, 1, 1}},
        {"to-working 16/4 to F",
         toWorkingJob,
         {16, 4},
         {0, 13107, 65535, 32768},
         {32, 4},
         {9, 9, 9, 9},
         {0, 0.2, 1, 32768 / 65535.0}},
        {"fill F",
         fillJob,
         {0, 0},
         {},
         {32, 4},
         {9, 9, 9, 9},
         {1, 32768 / 65535.0, 257 / 65535.0, 0}},
        {"fill 16", fillJob, {0, 0}, {}, {16, 3}, {9, 9, 9}, {65535, 32768, 257}},
        {"fill 8", fillJob, {0, 0}, {}, {8, 4}, {9, 9, 9, 9}, {255, 128, 1, 0}},
        {"copy F",
         copyJob,
         {32, 4},
         {0.125, 0.25, 0.5, 0.75},
         {32, 3},
         {9, 9, 9},
         {0.125, 0.25, 0.5}},
        {"copy 16",
         copyJob,
         {16, 4},
         {1000, 2000, 65535, 7},
         {16, 4},
         {9, 9, 9, 9},
         {1000, 2000, 65535, 7}},
        {"copy 8",
         copyJob,
         {16, 4},
         {0x1234, 0xff00, 0x00ff, 0x8001},
         {8, 4},
         {9, 9, 9, 9},
         {0x12, 0xff, 0x00, 0x80}},
        {"grey F", greyJob, {32, 4}, {9, 9, 9, 0.25}, {32, 4}, {0, 0, 0, 0}, {0.25, 0.25, 0.25, 1}},
        {"grey 16",
         greyJob,
         {16, 4},
         {9, 9, 9, 0x8001},
         {16, 3},
         {0, 0, 0},
         {0x8001, 0x8001, 0x8001}},
        {"grey 8",
         greyJob,
         {16, 4},
         {9, 9, 9, 0xabcd},
         {8, 4},
         {0, 0, 0, 0},
         {0xab, 0xab, 0xab, 255}},
        {"over F",
         overJob,
         {32, 4},
         {1, 0, 0.5, 0.25},
         {32, 4},
         {0, 1, 0.5, 0.5},
         {0.25, 0.75, 0.5, 0.625}},
        {"over F3", overJob, {32, 4}, {1, 0, 0.5, 0.25}, {32, 3}, {0, 1, 0.5}, {0.25, 0.75, 0.5}},
        {"over 16",
         overJob,
         {16, 4},
         {65535, 0, 30000, 32768},
         {16, 4},
         {0, 65535, 10000, 1000},
         {32768, 32767, 19999, 33267}},
        {"over 8",
         overJob,
         {16, 4},
         {65535, 0, 30000, 32768},
         {8, 4},
         {0, 255, 100, 10},
         {128, 127, 108, 132}},
        // Fully opaque and fully clear sources: what the formulas give.
        {"over 16 opaque",
         overJob,
         {16, 4},
         {1234, 65535, 7, 65535},
         {16, 4},
         {9, 9, 9, 9},
         {1234, 65535, 7, 65535}},
        {"over 16 clear", overJob, {16, 4}, {1234, 5, 7, 0}, {16, 4}, {9, 8, 7, 6}, {9, 8, 7, 6}},
        {"over 8 opaque",
         overJob,
         {16, 4},
         {1234, 65535, 300, 65535},
         {8, 4},
         {9, 9, 9, 9},
         {4, 255, 1, 255}},
        {"over 8 clear", overJob, {16, 4}, {1234, 5, 7, 0}, {8, 3}, {9, 8, 7}, {9, 8, 7}},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuffer source;
        if (c.from.bits != 0) {
            // Only cases with a source format get a source buffer; the fill cases pass a null
            // source in the record.
            source = makeImage({3, 1, 5, 2}, c.from.bits, c.from.channels);
            fill(source, [&](int, int, int k) { return c.source[k]; });
        }
        ImageBuffer out = makeImage({3, 1, 5, 2}, c.to.bits, c.to.channels);
        fill(out, [&](int, int, int k) { return c.before[k]; });
        ConvertRecord rec{&out, out.bounds(), c.from.bits ? &source : nullptr};
        // Set in every case. The fill cases expect it in the output's depth: 65535, 32768, 257, 0
        // become 255, 128, 1, 0 in 8 bits and value/65535 in float.
        rec.colour = {65535, 32768, 257, 0};
        runAll(c.job, rec, 1);
        for (int x : {3, 4})
            for (int k = 0; k < c.to.channels; ++k)
                EXPECT_EQ(get(out, x, 1, k), static_cast<float>(c.after[k])) << "channel " << k;
        // an empty or outside rectangle, and any slicing, change nothing more
        const auto done = bytesOf(out);
        for (const VRect& r : {VRect{4, 1, 4, 2}, VRect{10, 10, 12, 12}}) {
            rec.rect = r;
            runAll(c.job, rec, 3);
        }
        EXPECT_EQ(bytesOf(out), done);
    }
}

// The rectangle skips column 0 and rows 0 and 1. Its 7 rows split into 4 slices must match one
// slice. Pixels outside it keep the 0 the test expects after allocation, and the 3-channel source
// gets alpha 65535.
TEST(KernelConvert, SlicesCoverTheRectangleOnce) {
    ImageBuffer source = makeImage({0, 0, 5, 9}, 8, 3);
    fill(source, pattern);
    ImageBuffer whole = makeImage({0, 0, 5, 9}, 16, 4), sliced = makeImage({0, 0, 5, 9}, 16, 4);
    runAll(toWorkingJob, ConvertRecord{&whole, {1, 2, 5, 9}, &source}, 1);
    runAll(toWorkingJob, ConvertRecord{&sliced, {1, 2, 5, 9}, &source}, 4);
    EXPECT_EQ(bytesOf(sliced), bytesOf(whole));
    EXPECT_EQ(get(whole, 0, 5, 0), 0);
    EXPECT_EQ(get(whole, 1, 1, 0), 0);
    EXPECT_EQ(get(whole, 1, 2, 3), 65535);
}

// Rejected: float to 16-bit copy, over from an 8-bit source, conversion into an 8-bit output, and
// grey with no source.
TEST(KernelConvert, MismatchedFormatsAreRejected) {
    ImageBuffer s8 = makeImage({0, 0, 1, 1}, 8, 4), f4 = makeImage({0, 0, 1, 1}, 32, 4);
    ImageBuffer o16 = makeImage({0, 0, 1, 1}, 16, 4), o8 = makeImage({0, 0, 1, 1}, 8, 4);
    EXPECT_THROW(runAll(copyJob, ConvertRecord{&o16, o16.bounds(), &f4}, 1), Nw::Exception);
    EXPECT_THROW(runAll(overJob, ConvertRecord{&o8, o8.bounds(), &s8}, 1), Nw::Exception);
    EXPECT_THROW(runAll(toWorkingJob, ConvertRecord{&o8, o8.bounds(), &s8}, 1), Nw::Exception);
    EXPECT_THROW(runAll(greyJob, ConvertRecord{&o16, o16.bounds(), nullptr}, 1), Nw::Exception);
}

} // namespace
