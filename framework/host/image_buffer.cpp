/*
 * Builds image buffers that either own zeroed memory or view memory held elsewhere. Both paths
 * check the format through setFormat on a fresh local buffer and only swap it into this one at the
 * end. A call that throws therefore leaves the buffer as it was, and the memory this buffer held
 * before leaves with the local when it goes out of scope.
 */
#include "framework/host/image_buffer.h"

#include "framework/system/exceptions.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace Nw::Host {

namespace {
constexpr const char* kContext = "Nw::Host::ImageBuffer";
} // namespace

void ImageBuffer::setFormat(const VRect& bounds, int bitsPerChannel, int channels, bool hasAlpha) {
    if (!bounds.isValid()) throw Exception(kContext, "invalid bounds");
    if (bitsPerChannel != 8 && bitsPerChannel != 16 && bitsPerChannel != 32)
        throw Exception(kContext, "bits per channel must be 8, 16 or 32");
    if (channels < 1 || channels > 4) throw Exception(kContext, "channel count must be 1 to 4");
    bounds_ = bounds;
    // The valid area starts as the whole bounds; the scale keeps the fresh buffer's default of 1.
    valid_ = bounds;
    bits_ = bitsPerChannel;
    channels_ = channels;
    hasAlpha_ = hasAlpha;
}

void ImageBuffer::allocate(const VRect& bounds, int bitsPerChannel, int channels, bool hasAlpha) {
    ImageBuffer b;
    b.setFormat(bounds, bitsPerChannel, channels, hasAlpha);
    // At most 2^32 pixels of 16 bytes: a row always fits in ptrdiff_t, the whole may not.
    b.rowBytes_ = static_cast<std::ptrdiff_t>(bounds.width()) * b.pixelBytes();
    if (!bounds.isEmpty()) {
        // Checked before multiplying: the bounds are not empty here, so rowBytes_ is at least one
        // byte and the division is sound.
        if (bounds.height() > std::numeric_limits<std::ptrdiff_t>::max() / b.rowBytes_)
            throw std::bad_alloc();
        const auto size = static_cast<std::size_t>(b.rowBytes_ * bounds.height());
        b.data_ = b.memory_.allocate(size);
        std::memset(b.data_, 0, size);
    }
    swap(b);
}

void ImageBuffer::wrap(void* data, const VRect& bounds, std::ptrdiff_t rowBytes, int bitsPerChannel,
                       int channels, bool hasAlpha) {
    ImageBuffer b;
    b.setFormat(bounds, bitsPerChannel, channels, hasAlpha);
    // Empty bounds keep data null and rowBytes 0 whatever was passed, so the null-data invariant
    // holds.
    if (!bounds.isEmpty()) {
        if (data == nullptr) throw Exception(kContext, "no pixel memory");
        if (rowBytes < static_cast<std::ptrdiff_t>(bounds.width()) * b.pixelBytes())
            throw Exception(kContext, "row bytes shorter than a row");
        b.data_ = data;
        b.rowBytes_ = rowBytes;
    }
    swap(b);
}

void ImageBuffer::swap(ImageBuffer& o) noexcept {
    memory_.swap(o.memory_);
    std::swap(data_, o.data_);
    std::swap(bounds_, o.bounds_);
    std::swap(valid_, o.valid_);
    std::swap(scale_, o.scale_);
    std::swap(rowBytes_, o.rowBytes_);
    std::swap(bits_, o.bits_);
    std::swap(channels_, o.channels_);
    std::swap(hasAlpha_, o.hasAlpha_);
}

} // namespace Nw::Host
