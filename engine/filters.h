#pragma once
// Matte filters, each in a 16-bit, an 8-bit and a float form:
//  - defocus: separable two-sided exponential blur (weight falls to 4 % after `radius` pixels);
//    doDefocusMask softens the alpha, then chokes it and lifts its black level;
//  - box blur: clamp-to-edge box filter with radii given as fractions of the half size;
//  - grain removal: margins painted with the backing colour, colour channels box-blurred.
// Scratch memory comes from gVekCB.

#include <cstdint>

#include "engine/types.h"

void doDefocusMask(pixeli* image, int width, int height, int radius, int choke, float level);
void doDefocusMask_8(uint8_t* matte, int width, int height, int radius, int choke, float level);
void doDefocusMask_float(pixelf* image, int width, int height, int radius, int choke, float white,
                         float level);

void doDefocus(pixeli* image, int width, int height, int radius);
void doDefocus_8(pixel_bgr8* image, int width, int height, int radius);
void doDefocus_float(pixelf* image, int width, int height, int radius);

// Three channels per pixel, no alpha; src and dst may be the same.
void boxBlurRGB16(float fraction, const uint16_t* src, uint16_t* dst, int width, int height);
void boxBlurRGB8(float fraction, const uint8_t* src, uint8_t* dst, int width, int height);
void boxBlurRGBF(float fraction, const float* src, float* dst, int width, int height);

void remove_grain(pixeli* image, int width, int height, const fixcoef* key, const VekMargins* margins);
void remove_grain_8(pixel_bgr8* image, int width, int height, const fixcoef* key, const VekMargins* margins);
void remove_grain_float(pixelf* image, int width, int height, const fixcoef* key, const VekMargins* margins);
