#pragma once
// The lighting-correction weight and the per-pixel output shared by the adjust-lighting pass
// and the clean-plate form (private to the engine).

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "engine/keying_impl.h"
#include "engine/types.h"

namespace vek_detail {

inline bool light_size_ok(int width, int height) {
    return width > 0 && height > 0 && int64_t(width) * height <= INT_MAX;
}

// The backing truncated to 16 bits (clamped first).
inline void truncated_backing(const float* backing, int out[3]) {
    for (int c = 0; c < 3; ++c)
        out[c] = clamp16(backing[c]);
}

// Weight w of a pixel: 1 at the backing's hue and saturation, falling linearly with the
// distance D = |(saturation ratio, 6 x hue turn)| to 0 at D = 5/6. Against a nearly grey
// backing (saturation below 0.05) saturations are compared as they are.
class LightWeight {
  public:
    explicit LightWeight(const int backing[3]) {
        const Chroma k = chroma(backing[0], backing[1], backing[2]);
        hue_ = k.hue;
        saturated_ = k.sat >= 0.05f;
        sat_ = k.sat;
        inv_sat_ = saturated_ ? 1.0f / k.sat : 0.0f;
    }

    float operator()(const pixeli& p) const {
        const Chroma c = chroma(p.r, p.g, p.b);
        const float s = saturated_ ? c.sat * inv_sat_ : c.sat;
        const float t = saturated_ ? 1.0f : sat_;
        float h = c.hue;
        if (h - hue_ > 0.5f)
            h -= 1.0f;
        else if (hue_ - h > 0.5f)
            h += 1.0f;
        const float ds = s - t, dh = 6.0f * h - 6.0f * hue_;
        const float d = float(std::sqrt(double(ds * ds + dh * dh)));
        const float v = (d > 1.0f ? 1.5f : 1.5f * d) - 0.25f;
        return 1.0f - std::clamp(v, 0.0f, 1.0f);
    }

  private:
    struct Chroma {
        float hue; // about -0.5..0.5 turns (atan2 times 0.15915963, a little above 1/(2 pi))
        float sat; // chroma length, clamped to 0..1
    };
    static Chroma chroma(int r16, int g16, int b16) {
        const float r = float(r16) * kNorm16, g = float(g16) * kNorm16, b = float(b16) * kNorm16;
        const float cx = (-2.0f * r + g + b) * 0.70710677f, cy = (b - g) * 0.70710677f;
        const float len = float(std::sqrt(double(cx * cx + cy * cy)));
        return {std::atan2(cx, cy) * 0.15915963f, std::clamp(len, 0.0f, 1.0f)};
    }

    float hue_, sat_, inv_sat_;
    bool saturated_;
};

// One output pixel from the source pixel, its weight w and the local backing estimate L.
// Mode 0: src moved by (backing - L) w (src where w = 0); 1: L; 2: w as grey. Opaque.
inline pixeli light_pixel(const pixeli& src, float w, const int l[3], const int backing[3],
                          int mode) {
    if (mode == 1) return {uint16_t(l[0]), uint16_t(l[1]), uint16_t(l[2]), 65535};
    if (mode == 2) {
        const uint16_t v = uint16_t(w * 65535.0f);
        return {v, v, v, 65535};
    }
    if (w == 0.0f) return {src.r, src.g, src.b, 65535};
    const uint16_t s[3] = {src.r, src.g, src.b};
    pixeli out{0, 0, 0, 65535};
    uint16_t* o[3] = {&out.r, &out.g, &out.b};
    for (int c = 0; c < 3; ++c)
        *o[c] = clamp16(float(s[c]) + float(backing[c] - l[c]) * w);
    return out;
}

} // namespace vek_detail
