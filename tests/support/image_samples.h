#pragma once
// Reading and writing one sample of an image buffer whatever its depth, as a number on the
// buffer's own scale (8-bit 0..255, 16-bit 0..65535, float 0..1).

#include <cstdint>

#include "framework/host/image_buffer.h"

namespace support {

inline double sampleAt(const Nw::Host::ImageBuffer& b, std::int32_t x, std::int32_t y, int c) {
    switch (b.bitsPerChannel()) {
    case 8:
        return b.pixel<std::uint8_t>(x, y)[c];
    case 16:
        return b.pixel<std::uint16_t>(x, y)[c];
    default:
        return b.pixel<float>(x, y)[c];
    }
}

// v is converted (truncated) to the buffer's sample type.
inline void setSample(Nw::Host::ImageBuffer& b, std::int32_t x, std::int32_t y, int c, double v) {
    switch (b.bitsPerChannel()) {
    case 8:
        b.pixel<std::uint8_t>(x, y)[c] = static_cast<std::uint8_t>(v);
        break;
    case 16:
        b.pixel<std::uint16_t>(x, y)[c] = static_cast<std::uint16_t>(v);
        break;
    default:
        b.pixel<float>(x, y)[c] = static_cast<float>(v);
    }
}

} // namespace support
