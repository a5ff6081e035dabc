#pragma once
// A pixel rectangle: left and top inclusive, right and bottom exclusive.

#include <algorithm>
#include <cstdint>

namespace Nw::Host {

struct VRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    // 64-bit so that no pair of 32-bit edges overflows.
    std::int64_t width() const { return std::int64_t{right} - left; }
    std::int64_t height() const { return std::int64_t{bottom} - top; }

    // A rectangle is valid when its edges are ordered; a valid one may still be empty.
    bool isValid() const { return right >= left && bottom >= top; }
    bool isEmpty() const { return width() <= 0 || height() <= 0; }
    bool contains(std::int32_t x, std::int32_t y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }

    // The common area; an empty rectangle at this one's corner when they do not meet.
    VRect intersect(const VRect& o) const {
        VRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                std::min(bottom, o.bottom)};
        if (r.isEmpty()) return {r.left, r.top, r.left, r.top};
        return r;
    }

    bool operator==(const VRect&) const = default;
};

} // namespace Nw::Host
