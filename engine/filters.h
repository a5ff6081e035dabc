#pragma once
// Matte filters, each in a 16-bit, an 8-bit and a float form:
//  - defocus: separable two-sided exponential blur (weight falls to 4 % after `radius` pixels);
//    doDefocusMask softens the alpha, then chokes it and lifts its black level;
//  - box blur: clamp-to-edge box filter with radii given as fractions of the half size;
//  - grain removal: margins painted with the backing colour, colour channels box-blurred.
// Scratch memory comes from gVekCB; a buffer that cannot be had throws std::bad_alloc. Null
// images, sizes below 1 and negative radii leave the data as it is.

#include <cstdint>

#include "engine/types.h"

// The exponential blur kernel of every defocus form on one line of n samples (radius 0 copies).
// in and out may be the same.
void vek_defocus_line(const float* in, float* out, int n, int radius);

// Softens the alpha with the given radius, then chokes it (choke != 0, radius > 0: alpha moves
// 5 % of its distance from opaque towards 0 per unit of radius) and stretches [level, 1] onto
// [0, 1]. The 16-bit and float forms pad by repeating the edges with the r x r corners zero, so
// an opaque matte stays opaque except near the corners; the 8-bit form (a separate plane)
// repeats the edges everywhere. The float form keeps alpha in 0..white.
void doDefocusMask(pixeli* image, int width, int height, int radius, int choke, float level);
void doDefocusMask_8(uint8_t* matte, int width, int height, int radius, int choke, float level);
void doDefocusMask_float(pixelf* image, int width, int height, int radius, int choke, float white,
                         float level);

// Blurs the colour channels, clamping to the edges; alpha is kept.
void doDefocus(pixeli* image, int width, int height, int radius);
void doDefocus_8(pixel_bgr8* image, int width, int height, int radius);
void doDefocus_float(pixelf* image, int width, int height, int radius);

// Three channels per pixel, no alpha; src and dst may be the same. Means are truncated, float
// ones too (float rows hold 16-bit-scale values).
void boxBlurRGB16(float fraction, const uint16_t* src, uint16_t* dst, int width, int height);
void boxBlurRGB8(float fraction, const uint8_t* src, uint8_t* dst, int width, int height);
void boxBlurRGBF(float fraction, const float* src, float* dst, int width, int height);

// With key->grain_type 1, 2 or 3 (larger values count as 3): paints the margins (if any) with the
// backing colour and alpha 0, box-blurs the colour with fraction 0.01 * size and makes every
// alpha opaque. Grain type 0 does nothing.
void remove_grain(pixeli* image, int width, int height, const fixcoef* key,
                  const VekMargins* margins);
void remove_grain_8(pixel_bgr8* image, int width, int height, const fixcoef* key,
                    const VekMargins* margins);
void remove_grain_float(pixelf* image, int width, int height, const fixcoef* key,
                        const VekMargins* margins);
