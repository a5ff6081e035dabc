/*
 * Owns one posix_memalign block on a 32-byte boundary; allocate releases the old block first, and
 * release and swap keep p_ and size_ together, so a released or moved-from buffer holds null and
 * zero.
 */
#include "framework/system/aligned_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace Nw::Host::System {

void* AlignedBuffer::allocate(std::size_t size) {
    release();
    if (size == 0) return nullptr;
    if (size > SIZE_MAX - (kAlignment - 1)) throw std::bad_alloc();
    // Rounds up to the alignment, so 33 bytes becomes 64; the check above keeps this sum from
    // wrapping past SIZE_MAX.
    const std::size_t bytes = (size + kAlignment - 1) & ~(kAlignment - 1);
    for (;;) {
        void* p = nullptr;
        if (posix_memalign(&p, kAlignment, bytes) == 0) {
            p_ = p;
            size_ = size;
            return p;
        }
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void AlignedBuffer::release() noexcept {
    std::free(p_);
    p_ = nullptr;
    size_ = 0;
}

void AlignedBuffer::swap(AlignedBuffer& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(size_, o.size_);
}

} // namespace Nw::Host::System
