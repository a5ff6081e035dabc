/*
 * Checks convertDepth, which copies an ImageBuffer's samples into another buffer of 8, 16 or 32
 * bits per channel and scales each value between depths. One-pixel cases pin exact values for each
 * pair of depths, including rounding, clamping and NaN. All 256 eight-bit values must survive a
 * trip through a wider depth and back. A padded, offset destination shows that only the area both
 * buffers cover is written.
 */
#include "session_fakes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using namespace Nw::Host;
using Nw::Host::Aperture::Testing::sample;
using Nw::Host::Aperture::Testing::setSample;

TEST(ConvertDepth, SamplesBetweenDepths) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int fromBits;
        double from;
        int toBits;
        double want;
    };
    // Worked values: 8 to 16 bits multiplies by 257, so 128 gives 32896. 16 to 8 divides by 257
    // and rounds, so 128 gives 0 (0.498) and 129 gives 1 (0.502). Float to 8 bits scales by 255
    // and rounds, so 0.5 gives 128. Floats below 0, above 1 or NaN are held to 0 or 255.
    const Case cases[] = {
        {8, 0, 16, 0},        {8, 1, 16, 257},
        {8, 128, 16, 32896},  {8, 255, 16, 65535},
        {16, 128, 8, 0},      {16, 129, 8, 1}, // v / 257 rounded
        {16, 32896, 8, 128},  {16, 65535, 8, 255},
        {32, 0.5, 8, 128},    {32, 0.498, 8, 127},
        {32, -0.2, 8, 0},     {32, 1.7, 8, 255},
        {32, nan, 8, 0},      {32, 1.0, 16, 65535},
        {32, 0.5, 16, 32768}, {32, nan, 16, 0},
        {8, 255, 32, 1.0},    {8, 51, 32, 51.0f / 255.0f},
        {16, 65535, 32, 1.0}, {16, 13107, 32, 13107.0f / 65535.0f},
        {16, 4660, 16, 4660}, {32, 1.7, 32, 1.7f}, // equal depths copy as they are
    };
    for (const Case& c : cases) {
        ImageBuffer from, to;
        from.allocate({0, 0, 1, 1}, c.fromBits, 4, true);
        to.allocate({0, 0, 1, 1}, c.toBits, 4, true);
        // Every channel, alpha included, gets the value and is checked.
        for (int ch = 0; ch < 4; ++ch)
            setSample(from, 0, 0, ch, c.from);
        convertDepth(from, to);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(sample(to, 0, 0, ch), c.want)
                << c.fromBits << " bits " << c.from << " to " << c.toBits << ", channel " << ch;
    }
}

TEST(ConvertDepth, EightBitSamplesSurviveWiderDepths) {
    ImageBuffer eight, back;
    eight.allocate({0, 0, 256, 1}, 8, 1, false);
    for (std::int32_t x = 0; x < 256; ++x)
        setSample(eight, x, 0, 0, x);
    // back is allocated again on each pass, so the 32-bit pass does not start from the 16-bit
    // result.
    for (const int wide : {16, 32}) {
        ImageBuffer widened;
        widened.allocate(eight.bounds(), wide, 1, false);
        back.allocate(eight.bounds(), 8, 1, false);
        convertDepth(eight, widened);
        convertDepth(widened, back);
        for (std::int32_t x = 0; x < 256; ++x)
            ASSERT_EQ(sample(back, x, 0, 0), x) << wide << " bits";
    }
}

TEST(ConvertDepth, OnlyTheCommonAreaIsWritten) {
    ImageBuffer from;
    from.allocate({0, 0, 4, 3}, 16, 4, false);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 4; ++x)
            setSample(from, x, y, 0, 100 * x + y + 1);

    // The destination's rows are padded; the padding must stay as it was.
    constexpr std::uint16_t kPad = 0xBEEF;
    // Each destination row is 4 pixels of 4 channels (16 samples) plus 3 samples of padding. wrap
    // takes the row length in bytes, hence the factor 2 for 16-bit samples.
    constexpr std::ptrdiff_t kRowSamples = 4 * 4 + 3;
    std::vector<std::uint16_t> memory(kRowSamples * 4, kPad);
    // Covers x 2 to 6 and y 1 to 5, so it overlaps the source only at x 2–3 and y 1–2. There, for
    // example, x 3, y 2 must hold 100 * 3 + 2 + 1 = 303.
    const VRect toBounds{2, 1, 6, 5};
    ImageBuffer to;
    to.wrap(memory.data(), toBounds, kRowSamples * 2, 16, 4, false);
    for (std::int32_t y = toBounds.top; y < toBounds.bottom; ++y)
        for (std::int32_t x = toBounds.left; x < toBounds.right; ++x)
            for (int c = 0; c < 4; ++c)
                setSample(to, x, y, c, 0);

    convertDepth(from, to);
    for (std::int32_t y = toBounds.top; y < toBounds.bottom; ++y) {
        for (std::int32_t x = toBounds.left; x < toBounds.right; ++x) {
            const bool common = x < 4 && y < 3;
            EXPECT_EQ(sample(to, x, y, 0), common ? 100 * x + y + 1 : 0) << x << "," << y;
        }
        // Samples 16 to 18 of each row lie past the last pixel.
        for (std::ptrdiff_t k = 16; k < kRowSamples; ++k)
            EXPECT_EQ(memory[(y - toBounds.top) * kRowSamples + k], kPad) << "row " << y;
    }

    // With no shared pixel, the test expects no error and the buffer left at 0.
    ImageBuffer apart;
    apart.allocate({10, 10, 12, 12}, 8, 4, false);
    EXPECT_NO_THROW(convertDepth(from, apart));
    EXPECT_EQ(sample(apart, 10, 10, 0), 0);

    ImageBuffer threeChannels;
    threeChannels.allocate({0, 0, 4, 3}, 16, 3, false);
    // Channel counts must match: 3 against the source's 4 throws.
    EXPECT_THROW(convertDepth(from, threeChannels), Nw::Exception);
}
