#pragma once
// Compile-time dispatch over the buffers' channel counts and depths, chosen once per slice.

#include "framework/system/exceptions.h"

#include <cstdint>
#include <type_traits>

namespace kernels_impl {

// Calls f with 3 or 4 as a std::integral_constant.
template <class F> void withChannels(int channels, const F& f) {
    if (channels == 4)
        f(std::integral_constant<int, 4>{});
    else
        f(std::integral_constant<int, 3>{});
}

// Calls f with std::type_identity of the channel type for 8, 16 or 32 (float) bits.
template <class F> void withDepth(int bits, const F& f) {
    if (bits == 8)
        f(std::type_identity<std::uint8_t>{});
    else if (bits == 16)
        f(std::type_identity<std::uint16_t>{});
    else
        f(std::type_identity<float>{});
}

[[noreturn]] inline void fail(const char* context, const char* detail) {
    throw Nw::Exception(context, detail);
}

} // namespace kernels_impl
