#pragma once
// The host's image buffer: pixels of a rectangle of the picture, rows top to bottom, channels
// interleaved (R, G, B[, A]), 8 or 16 bits unsigned or 32-bit float per channel.
//
// Invariants: the valid area lies inside the bounds; an owned buffer is zero-filled when
// allocated; data is null exactly when the bounds are empty.

#include "framework/host/rect.h"
#include "framework/system/aligned_buffer.h"

#include <cstddef>
#include <cstdint>

namespace Nw::Host {

class ImageBuffer {
  public:
    ImageBuffer() = default;
    ImageBuffer(ImageBuffer&& o) noexcept { swap(o); }
    ImageBuffer& operator=(ImageBuffer&& o) noexcept {
        ImageBuffer(static_cast<ImageBuffer&&>(o)).swap(*this);
        return *this;
    }
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    // Owned, zeroed memory for bounds; rows are packed. The valid area becomes the bounds and
    // the scale 1. Throws Nw::Exception for invalid bounds, a depth other than 8, 16 or 32 or
    // a channel count outside 1..4, std::bad_alloc when the size does not fit in memory.
    void allocate(const VRect& bounds, int bitsPerChannel, int channels, bool hasAlpha);

    // A view of memory owned elsewhere. The same checks as allocate, and also: data must not
    // be null and rowBytes must hold a row, unless the bounds are empty.
    void wrap(void* data, const VRect& bounds, std::ptrdiff_t rowBytes, int bitsPerChannel,
              int channels, bool hasAlpha);

    void reset() noexcept { ImageBuffer().swap(*this); }
    void swap(ImageBuffer& o) noexcept;

    // Byte offset of pixel (x, y) from data(), relative to the bounds' origin. The only place
    // where pixel addresses are computed.
    std::ptrdiff_t offset(std::int32_t x, std::int32_t y) const {
        return (std::ptrdiff_t{y} - bounds_.top) * rowBytes_ +
               (std::ptrdiff_t{x} - bounds_.left) * pixelBytes();
    }
    // The first channel of pixel (x, y); T is std::uint8_t, std::uint16_t or float.
    template <class T> T* pixel(std::int32_t x, std::int32_t y) const {
        return reinterpret_cast<T*>(static_cast<std::byte*>(data_) + offset(x, y));
    }

    void* data() const { return data_; }
    const VRect& bounds() const { return bounds_; }
    const VRect& valid() const { return valid_; }
    void setValid(const VRect& area) { valid_ = area.intersect(bounds_); } // kept inside bounds
    float scale() const { return scale_; }
    void setScale(float s) { scale_ = s; }
    std::ptrdiff_t rowBytes() const { return rowBytes_; }
    int bitsPerChannel() const { return bits_; }
    int bytesPerChannel() const { return bits_ / 8; }
    int channels() const { return channels_; }
    std::ptrdiff_t pixelBytes() const { return std::ptrdiff_t{channels_} * (bits_ / 8); }
    bool hasAlpha() const { return hasAlpha_; }
    bool ownsMemory() const { return memory_.get() != nullptr; }

  private:
    void setFormat(const VRect& bounds, int bitsPerChannel, int channels, bool hasAlpha);

    System::AlignedBuffer memory_;
    void* data_ = nullptr;
    VRect bounds_;
    VRect valid_;
    float scale_ = 1.0f;
    std::ptrdiff_t rowBytes_ = 0;
    int bits_ = 8;
    int channels_ = 4;
    bool hasAlpha_ = false;
};

} // namespace Nw::Host
