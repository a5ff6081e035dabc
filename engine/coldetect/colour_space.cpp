// BT.601 conversions between packed B, G, R bytes and Y, U, V in 16.16 fixed point.

#include <algorithm>

#include "engine/coldetect/coldetect_impl.h"

void RGB2YUV444(const uint8_t* bgr, uint8_t* y, uint8_t* u, uint8_t* v, int byteCount) {
    if (byteCount < 3 || !bgr || !y || !u || !v) return;
    const int pixels = byteCount / 3;
    for (int i = 0; i < pixels; ++i, bgr += 3) {
        const YUVVal c = vek_detail::rgb_to_yuv(bgr[2], bgr[1], bgr[0]);
        y[i] = c.y, u[i] = c.u, v[i] = c.v;
    }
}

namespace vek_detail {

RGBVal yuv_to_rgb(int y, int u, int v) {
    const auto clamp8 = [](int c) { return uint8_t(std::clamp(c >> 16, 0, 255)); };
    const int y16 = y << 16;
    return {clamp8(y16 + 91881 * v - 11760768), clamp8(y16 - 22554 * u - 46802 * v + 8877568),
            clamp8(y16 + 116130 * u - 14864640), 0, 0};
}

} // namespace vek_detail
