/*
 * Copies the area two image buffers share while changing sample depth, choosing the types in two
 * steps: convertDepth picks the destination type from the target's bits, copyTo picks the source
 * type from the source's bits, and copyRows converts each sample of each row through convert. Any
 * depth other than 8 or 16 is read and written as float.
 */
#include "framework/host/convert_depth.h"

#include "framework/system/exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Nw::Host {
namespace {

// Integer samples are divided by their type's maximum, so 255 becomes 1.0 and 128 about 0.502.
template <class T> float toUnit(T v) {
    if constexpr (std::is_same_v<T, float>)
        return std::clamp(v, 0.0f, 1.0f); // NaN stays NaN and ends up 0 below
    else
        return float(v) / float(std::numeric_limits<T>::max());
}

template <class D, class S> D convert(S v) {
    if constexpr (std::is_same_v<D, S>) {
        return v;
    } else if constexpr (std::is_same_v<D, float>) {
        return toUnit(v);
    } else if constexpr (std::is_same_v<S, std::uint8_t>) {
        // 255 * 257 = 65535, so full scale stays full scale.
        return D(v * 257u); // 8 to 16 bits
    } else if constexpr (std::is_same_v<S, std::uint16_t>) {
        // Adding 32767 before dividing rounds to nearest: 128 * 255 + 32767 = 65407, which divides
        // to 0.
        return D((std::uint32_t(v) * 255u + 32767u) / 65535u); // 16 to 8 bits, rounded
    } else {
        const float u = toUnit(v);
        // NaN and values at or below zero give 0; 0.5 to 8 bits is 0.5 * 255 + 0.5 = 128.0, which
        // truncates to 128.
        return u > 0 ? D(u * float(std::numeric_limits<D>::max()) + 0.5f) : D(0);
    }
}

template <class D, class S>
void copyRows(const ImageBuffer& from, ImageBuffer& to, const VRect& area) {
    // Samples are interleaved, so a row holds width times channels of them.
    const std::size_t samples = std::size_t(area.width()) * std::size_t(from.channels());
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        const S* s = from.pixel<S>(area.left, y);
        D* d = to.pixel<D>(area.left, y);
        if constexpr (std::is_same_v<D, S>)
            std::memcpy(d, s, samples * sizeof(S));
        else
            for (std::size_t k = 0; k < samples; ++k)
                d[k] = convert<D, S>(s[k]);
    }
}

template <class D> void copyTo(const ImageBuffer& from, ImageBuffer& to, const VRect& area) {
    switch (from.bitsPerChannel()) {
    case 8:
        return copyRows<D, std::uint8_t>(from, to, area);
    case 16:
        return copyRows<D, std::uint16_t>(from, to, area);
    default:
        return copyRows<D, float>(from, to, area);
    }
}

} // namespace

void convertDepth(const ImageBuffer& from, ImageBuffer& to) {
    if (from.channels() != to.channels())
        throw Exception("convertDepth", "the buffers' channel counts differ");
    const VRect area = from.bounds().intersect(to.bounds());
    // No overlap or no pixel memory on either side copies nothing and raises no error.
    if (area.isEmpty() || !from.data() || !to.data()) return;
    switch (to.bitsPerChannel()) {
    case 8:
        return copyTo<std::uint8_t>(from, to, area);
    case 16:
        return copyTo<std::uint16_t>(from, to, area);
    default:
        return copyTo<float>(from, to, area);
    }
}

} // namespace Nw::Host
