#include "framework/system/aligned_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

// Let an impossible request fail as it would without AddressSanitizer, instead of aborting.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

using Nw::Host::System::AlignedBuffer;

TEST(AlignedBuffer, AllocatesAlignedRoundedBlocksAndReportsTheRequestedSize) {
    AlignedBuffer b;
    EXPECT_EQ(b.get(), nullptr);
    void* p = b.allocate(33);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, b.get());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    EXPECT_EQ(b.size(), 33u);
    std::memset(p, 0xAB, 64); // the block is rounded up to 64 bytes

    ASSERT_NE(b.allocate(100), nullptr);
    EXPECT_EQ(b.allocate(0), nullptr);
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(b.size(), 0u);
}

TEST(AlignedBuffer, SwapMoveAndRelease) {
    AlignedBuffer a, b;
    void* pa = a.allocate(10);
    a.swap(b);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(b.get(), pa);
    EXPECT_EQ(b.size(), 10u);

    AlignedBuffer c(std::move(b));
    EXPECT_EQ(c.get(), pa);
    EXPECT_EQ(b.get(), nullptr);
    a.allocate(5);
    a = std::move(c); // a's own block is freed, c's is taken over
    EXPECT_EQ(a.get(), pa);
    EXPECT_EQ(a.size(), 10u);
    a.release();
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(a.size(), 0u);
}

int handlerCalls = 0;

TEST(AlignedBuffer, OutOfMemoryAsksTheNewHandlerUntilItGivesUp) {
    AlignedBuffer b;
    b.allocate(64);
    EXPECT_THROW(b.allocate(SIZE_MAX), std::bad_alloc); // rounding up would wrap around
    EXPECT_EQ(b.get(), nullptr);                        // the old block went first

    handlerCalls = 0;
    const std::new_handler previous = std::set_new_handler([] {
        if (++handlerCalls == 3) std::set_new_handler(nullptr);
    });
    EXPECT_THROW(b.allocate(SIZE_MAX / 2), std::bad_alloc);
    std::set_new_handler(previous);
    EXPECT_EQ(handlerCalls, 3);
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(b.size(), 0u);
}

} // namespace
