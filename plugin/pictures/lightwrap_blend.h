#pragma once
// The light-wrap blend modes on one pixel. x is the work buffer's pixel (RGBA, straight
// colour), c the blurred wrap colour after un-premultiplying (RGB), k the amount (0..1, or
// 0..65535 in the integer form). Mixing modes give x' = x (1 - k) + f(x, c) k with alpha kept:
//
//   Soft Light  c <= 1/2: 2xc + x^2 (1 - 2c);  c > 1/2: 2x (1 - c) + sqrt(x) (2c - 1)
//   Overlay     x < 1/2: 2xc;  otherwise 1 - 2 (1 - x)(1 - c)
//   Multiply    xc
//   Color       the hue and saturation of c with the HSL lightness of x
//
// Add and Screen are not mixes: Add x' = min(1, x + kc), alpha' = min(1, alpha + k); Screen
// x' = x + kc - kcx, alpha' = alpha + k - alpha k.
//
// The integer form runs the same formulas on 0..65535: products are divided by 65535
// (truncating), the soft-light square root is taken of x / 65535 and scaled back, and Color is
// computed in double and rounded to the nearest value.

#include <cstdint>

enum class LightWrapMode : int { SoftLight, Overlay, Add, Multiply, Screen, Color };

// Negative x counts as 0 under the soft-light square root.
void blendLightWrap(LightWrapMode mode, float* x, const float* c, float k);
// k at most 65535.
void blendLightWrap(LightWrapMode mode, uint16_t* x, const uint16_t* c, uint32_t k);
