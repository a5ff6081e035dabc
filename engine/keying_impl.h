#pragma once
// Arithmetic shared by the keying routines (private to the engine).

#include <cstdint>

#include "engine/types.h"

namespace vek_detail {

inline constexpr float kNorm16 = 1.5259022e-05f; // 65537 / 2^32 in single precision
inline constexpr float kNorm8 = 0.0039215689f;   // 1 / 255 in single precision

// Clamp to 0..65535, then truncate; NaN gives 0.
inline uint16_t clamp16(float v) {
    return v > 0.0f ? (v < 65535.0f ? uint16_t(v) : uint16_t(65535)) : uint16_t(0);
}
inline uint16_t clamp16(int v) {
    return v < 0 ? 0 : v > 65535 ? 65535 : uint16_t(v);
}

inline constexpr pixeli kTransparent{0, 0, 0, 0};

// Alpha between the surfaces: 0 at the inner surface, 65535 from the middle surface outwards.
inline uint16_t ramp_alpha(float t_in, float t_mid) {
    return t_mid > 1.0f ? clamp16((1.0f - t_in) / (t_mid - t_in) * 65535.0f) : uint16_t(65535);
}

// alpha * ((65535 - m) * 65537/2^32), both products in single precision, truncated.
inline uint16_t mask_alpha(uint16_t alpha, uint16_t m) {
    return uint16_t(float(alpha) * (float(65535 - m) * kNorm16));
}

} // namespace vek_detail
