#pragma once
// Owning scratch memory aligned to 32 bytes, for vector loads and stores.

#include <cstddef>

namespace Nw::Host::System {

class AlignedBuffer {
  public:
    static constexpr std::size_t kAlignment = 32;

    AlignedBuffer() = default;
    ~AlignedBuffer() { release(); }
    AlignedBuffer(AlignedBuffer&& o) noexcept { swap(o); }
    AlignedBuffer& operator=(AlignedBuffer&& o) noexcept {
        AlignedBuffer(static_cast<AlignedBuffer&&>(o)).swap(*this);
        return *this;
    }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    // Releases what is held, then holds size bytes (rounded up to a multiple of 32 inside);
    // returns the memory, or null for size 0. Out of memory calls the new-handler and tries
    // again; with no handler it throws std::bad_alloc.
    void* allocate(std::size_t size);
    void release() noexcept;
    void swap(AlignedBuffer& o) noexcept;

    void* get() const { return p_; }
    std::size_t size() const { return size_; } // as requested

  private:
    void* p_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace Nw::Host::System
