#pragma once
// Plain image views for the filters: a data pointer, bounds and a row stride, addressed as the
// host's image buffers are (pixel (x, y) at data + (y - y0) * stride + (x - x0) * channels).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct FilterRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // x1 and y1 exclusive

    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int64_t width() const { return int64_t{x1} - x0; }
    int64_t height() const { return int64_t{y1} - y0; }
    bool contains(const FilterRect& r) const {
        return r.empty() || (r.x0 >= x0 && r.y0 >= y0 && r.x1 <= x1 && r.y1 <= y1);
    }
    FilterRect intersect(const FilterRect& r) const {
        return {std::max(x0, r.x0), std::max(y0, r.y0), std::min(x1, r.x1), std::min(y1, r.y1)};
    }
};

template <class T> struct FilterImage {
    T* data = nullptr; // the pixel at (bounds.x0, bounds.y0)
    FilterRect bounds;
    std::ptrdiff_t stride = 0; // bytes from one row to the next
    int channels = 4;

    T* at(int64_t x, int64_t y) const {
        using Byte = std::conditional_t<std::is_const_v<T>, const std::byte, std::byte>;
        auto* row = reinterpret_cast<Byte*>(data) + (y - bounds.y0) * stride;
        return reinterpret_cast<T*>(row) + (x - bounds.x0) * channels;
    }
    // Whether the view can address every pixel of its bounds.
    bool addressable() const {
        if (bounds.empty()) return true;
        auto rowBytes = bounds.width() * channels * static_cast<int64_t>(sizeof(T));
        return data != nullptr && channels > 0 && (stride >= rowBytes || -stride >= rowBytes);
    }
};
