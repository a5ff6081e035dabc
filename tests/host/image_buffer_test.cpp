/*
 * Tests for ImageBuffer. They check that pixels are addressed relative to a non-zero bounds origin
 * at 8, 16 and 32 bits with 3 or 4 channels. They check that wrapped caller memory keeps its row
 * padding and that the valid area is clipped to the bounds. They check that a move hands over
 * ownership, and that rejected arguments throw without disturbing the allocation already held.
 * Each test builds its own buffer, so no test depends on another's state.
 */
#include "framework/host/image_buffer.h"
#include "framework/system/exceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

using Nw::Host::ImageBuffer;
using Nw::Host::VRect;

namespace {

// Describes one pixel format: bits per channel and channels per pixel.
struct Format {
    int bits;
    int channels;
};

// Writes a distinct value into every channel of every pixel through pixel<T>, then checks the
// bytes at the position the documented formula gives, so a wrong origin or stride shows.
template <class T> void checkAddressing(const Format f) {
    // The offsets (y - 5) and (x + 3) used below subtract this origin, so pixel (-3, 5) is the
    // first byte of the buffer.
    const VRect bounds{-3, 5, 4, 9}; // 7 x 4, non-zero origin on both axes
    ImageBuffer b;
    // Only the 4-channel formats are allocated with alpha.
    b.allocate(bounds, f.bits, f.channels, f.channels == 4);
    ASSERT_NE(b.data(), nullptr);
    EXPECT_TRUE(b.ownsMemory());
    // Rows are expected to be tightly packed. For 16-bit RGBA that is 7 * 4 * 16 / 8 = 56 bytes,
    // with no padding.
    EXPECT_EQ(b.rowBytes(), 7 * f.channels * f.bits / 8);
    // Each value encodes row, column and channel. For x = -1, y = 6, c = 2 it is 100 + 20 + 2 =
    // 122. At 8 bits, larger values wrap the same way on write and on check.
    for (std::int32_t y = bounds.top; y < bounds.bottom; ++y)
        for (std::int32_t x = bounds.left; x < bounds.right; ++x)
            for (int c = 0; c < f.channels; ++c)
                b.pixel<T>(x, y)[c] = static_cast<T>((y - 5) * 100 + (x + 3) * 10 + c);
    const auto* base = static_cast<const unsigned char*>(b.data());
    for (std::int32_t y = bounds.top; y < bounds.bottom; ++y)
        for (std::int32_t x = bounds.left; x < bounds.right; ++x)
            for (int c = 0; c < f.channels; ++c) {
                // Byte offset from the origin. For 16-bit RGBA at (0, 6) this is 1 * 56 + 3 * 4 *
                // 2 + c * 2 = 80 + 2c.
                const std::ptrdiff_t at =
                    (y - 5) * b.rowBytes() + (x + 3) * f.channels * (f.bits / 8) + c * sizeof(T);
                T v;
                // Reading through memcpy, rather than casting base + at to T*, needs no alignment
                // or aliasing assumption about that byte position.
                std::memcpy(&v, base + at, sizeof v);
                ASSERT_EQ(v, static_cast<T>((y - 5) * 100 + (x + 3) * 10 + c))
                    << f.bits << "-bit " << f.channels << " ch at " << x << "," << y;
            }
}

} // namespace

TEST(ImageBuffer, AddressesPixelsRelativeToTheBoundsOrigin) {
    for (const int ch : {3, 4}) {
        checkAddressing<std::uint8_t>({8, ch});
        checkAddressing<std::uint16_t>({16, ch});
        checkAddressing<float>({32, ch});
    }
}

TEST(ImageBuffer, WrappedMemoryHonoursPaddedRowsAndASmallerValidArea) {
    // 3 x 2 RGBA 16-bit pixels with rows padded to 32 bytes, origin (10, 20).
    std::vector<std::uint16_t> mem(2 * 16, 0);
    ImageBuffer b;
    // Arguments are rowBytes 32, 16 bits, 4 channels, alpha. A row uses 3 * 4 * 2 = 24 of its 32
    // bytes, which is 16 uint16 elements per row.
    b.wrap(mem.data(), {10, 20, 13, 22}, 32, 16, 4, true);
    EXPECT_FALSE(b.ownsMemory());
    b.pixel<std::uint16_t>(12, 21)[3] = 777;
    // Pixel (12, 21) is row 1 (16 elements in) and column 2 (2 * 4), so channel 3 sits at index 16
    // + 8 + 3 = 27.
    EXPECT_EQ(mem[16 + 2 * 4 + 3], 777);
    EXPECT_EQ(b.offset(10, 20), 0);

    b.setValid({11, 20, 13, 21});
    EXPECT_EQ(b.valid(), (VRect{11, 20, 13, 21}));
    // {0, 0, 100, 21} intersected with the bounds {10, 20, 13, 22} gives {10, 20, 13, 21}.
    b.setValid({0, 0, 100, 21}); // clipped to the bounds
    EXPECT_EQ(b.valid(), (VRect{10, 20, 13, 21}));
}

TEST(ImageBuffer, MovingTransfersOwnership) {
    ImageBuffer a;
    a.allocate({0, 0, 2, 2}, 8, 4, true);
    void* p = a.data();
    // The cast is what std::move does. The source must come out empty and not owning.
    ImageBuffer b(static_cast<ImageBuffer&&>(a));
    EXPECT_EQ(b.data(), p);
    EXPECT_TRUE(b.ownsMemory());
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_FALSE(a.ownsMemory());
}

TEST(ImageBuffer, BadInputThrowsAndLeavesTheBufferAsItWas) {
    ImageBuffer b;
    b.allocate({0, 0, 2, 2}, 8, 4, false);
    void* p = b.data();
    int px = 0;
    struct Case {
        const char* what;
        void (*call)(ImageBuffer&, int*);
    };
    // Each case breaks one argument. Left 5 is past right 1, 12 is not a supported depth, and 0
    // and 5 channels are out of range. Captureless lambdas convert to the plain function pointers
    // Case holds.
    const Case cases[] = {
        {"inverted rect",
         [](ImageBuffer& x, int*) {
             x.allocate({5, 0, 1, 3}, 8, 4, false);
         }},
        {"bits 12",
         [](ImageBuffer& x, int*) {
             x.allocate({0, 0, 1, 1}, 12, 4, false);
         }},
        {"0 channels",
         [](ImageBuffer& x, int*) {
             x.allocate({0, 0, 1, 1}, 8, 0, false);
         }},
        {"5 channels",
         [](ImageBuffer& x, int*) {
             x.allocate({0, 0, 1, 1}, 8, 5, false);
         }},
        {"null data",
         [](ImageBuffer& x, int*) {
             x.wrap(nullptr, {0, 0, 1, 1}, 4, 8, 4, 0);
         }},
        {"short rows",
         [](ImageBuffer& x, int* m) {
             // m points at a single int (4 bytes). Two 8-bit RGBA pixels need 8 bytes per row,
             // more than the rowBytes of 4.
             x.wrap(m, {0, 0, 2, 1}, 4, 8, 4, false);
         }},
        {"negative rows",
         [](ImageBuffer& x, int* m) {
             x.wrap(m, {0, 0, 1, 1}, -4, 8, 4, 0);
         }},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(c.call(b, &px), Nw::Exception) << c.what;
        EXPECT_EQ(b.data(), p) << c.what;
    }
    // Larger than any address space.
    EXPECT_THROW(b.allocate({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 32, 4, true),
                 std::bad_alloc);
    // After std::bad_alloc the earlier 2 x 2 allocation is still in place.
    EXPECT_EQ(b.data(), p);
}

TEST(ImageBuffer, EmptyBoundsHoldNoMemory) {
    ImageBuffer b;
    // A zero-width rect (left == right == 4) allocates nothing and owns nothing.
    b.allocate({4, 4, 4, 9}, 16, 3, false);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_FALSE(b.ownsMemory());
    // Null data is accepted when the bounds are empty and rowBytes is 0.
    b.wrap(nullptr, {0, 0, 0, 0}, 0, 8, 4, false);
    EXPECT_EQ(b.data(), nullptr);
}
