// Grain removal: the key source with the margins painted in the backing colour and the colour
// channels box-blurred, so film grain and sensor noise do not reach the matte.

#include <algorithm>

#include "engine/filters.h"
#include "engine/memory.h"

namespace {

// Box-blur fraction of the record's grain size; 0 when grain removal is off.
float grain_fraction(const fixcoef* key) {
    // Types 1, 2 and 3 give fractions 0.01, 0.02 and 0.03; larger types are clamped to 3 below, so
    // type 5 also gives 0.03.
    static constexpr float fractions[] = {0.01f, 0.02f, 0.03f};
    if (key->grain_type <= 0) return 0.f;
    return fractions[std::min(key->grain_type, 3) - 1];
}

// Clamps to 0..65535 and truncates, so 32767.9 gives 32767; negative values and NaN fail both
// tests and give 0.
uint16_t to16(float v) {
    return v >= 65535.f ? 65535 : v > 0.f ? uint16_t(v) : 0;
}

pixeli backing_pixel(const pixeli*, const fixcoef* k) {
    return {to16(k->backing[0]), to16(k->backing[1]), to16(k->backing[2]), 0};
}
pixelf backing_pixel(const pixelf*, const fixcoef* k) {
    return {k->backing[0], k->backing[1], k->backing[2], 0.f};
}
// 8-bit pixels store blue first; each channel is the high byte of its 16-bit value, so a backing
// of 65535 gives 255 and 32768 gives 128.
pixel_bgr8 backing_pixel(const pixel_bgr8*, const fixcoef* k) {
    return {uint8_t(to16(k->backing[2]) >> 8), uint8_t(to16(k->backing[1]) >> 8),
            uint8_t(to16(k->backing[0]) >> 8)};
}

// Paints the top and bottom margin rows and the left and right margins of the rows between.
template <class Pixel>
void paint_margins(Pixel* image, int width, int height, const VekMargins& m, Pixel fill) {
    const auto clampTo = [](int v, int hi) { return std::clamp(v, 0, hi); };
    // Bottom is clamped to the rows left below the top margin, so the bands never overlap: height
    // 10, top 7, bottom 5 gives bottom 3; left and right are clamped the same way.
    const int top = clampTo(m.top, height), bottom = clampTo(m.bottom, height - top);
    const int left = clampTo(m.left, width), right = clampTo(m.right, width - left);
    for (ptrdiff_t y = 0; y < height; ++y) {
        Pixel* row = image + y * width;
        if (y < top || y >= height - bottom) {
            std::fill_n(row, width, fill);
        } else {
            std::fill_n(row, left, fill);
            std::fill_n(row + width - right, right, fill);
        }
    }
}

void blur(float fraction, pixel_bgr8* image, int width, int height) {
    static_assert(sizeof(pixel_bgr8) == 3);
    // A pixel_bgr8 is exactly three bytes, so the image already is the packed three-channel data
    // boxBlurRGB8 expects and is blurred in place; channel order does not matter to a per-channel
    // blur.
    auto* bytes = reinterpret_cast<uint8_t*>(image);
    boxBlurRGB8(fraction, bytes, bytes, width, height);
}

template <class Pixel, class T>
void blur_rgba(float fraction, Pixel* image, int width, int height,
               void (*box)(float, const T*, T*, int, int)) {
    const ptrdiff_t n = ptrdiff_t(width) * height;
    // Alpha is left out of this packed copy because the box filters take three channels per pixel.
    VekScratch<T> rgb(size_t(n) * 3);
    for (ptrdiff_t i = 0; i < n; ++i) {
        rgb[3 * i] = image[i].r, rgb[3 * i + 1] = image[i].g, rgb[3 * i + 2] = image[i].b;
    }
    box(fraction, rgb.get(), rgb.get(), width, height);
    for (ptrdiff_t i = 0; i < n; ++i) {
        image[i].r = rgb[3 * i], image[i].g = rgb[3 * i + 1], image[i].b = rgb[3 * i + 2];
        // Every alpha becomes 65535, in the float form too, including margins just painted with
        // alpha 0.
        image[i].a = 65535;
    }
}

void blur(float fraction, pixeli* image, int width, int height) {
    blur_rgba(fraction, image, width, height, boxBlurRGB16);
}
void blur(float fraction, pixelf* image, int width, int height) {
    blur_rgba(fraction, image, width, height, boxBlurRGBF);
}

template <class Pixel>
void remove_grain_of(Pixel* image, int width, int height, const fixcoef* key,
                     const VekMargins* margins) {
    if (!image || !key || width <= 0 || height <= 0) return;
    const float fraction = grain_fraction(key);
    // Returning before any painting leaves the image untouched when grain removal is off.
    if (fraction == 0.f) return;
    // Margins are painted before the blur, so the backing colour also spreads a little into the
    // picture next to them.
    if (margins) paint_margins(image, width, height, *margins, backing_pixel(image, key));
    blur(fraction, image, width, height);
}

} // namespace

void remove_grain(pixeli* image, int width, int height, const fixcoef* key,
                  const VekMargins* margins) {
    remove_grain_of(image, width, height, key, margins);
}

void remove_grain_8(pixel_bgr8* image, int width, int height, const fixcoef* key,
                    const VekMargins* margins) {
    remove_grain_of(image, width, height, key, margins);
}

void remove_grain_float(pixelf* image, int width, int height, const fixcoef* key,
                        const VekMargins* margins) {
    remove_grain_of(image, width, height, key, margins);
}
