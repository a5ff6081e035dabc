#pragma once
// Colour correction of the foreground and background layers, and the outer-shape tuning slider.
//
// A correction is a 3x3 matrix that scales luma and scales and rotates chroma in the basis
// (Y, R - Y, B - Y), followed by per-channel levels and gamma through lookup tables. Its twelve
// parameters (fixcoef::fg_ccparam, bg_ccparam), identity values in brackets:
//   0 hue rotation in radians [0], 1 luma gain [1], 2 chroma gain [1],
//   3..5 low output level of R, G, B as a fraction of full scale [0], 6..8 high level [1],
//   9..11 gamma of R, G, B [1].
// A set equal (==) to the identity values is not computed: src is copied to dst.
//
// Results of the correction entry points: 0 corrected; 1 identity (src copied unless it is dst);
// -2 for a missing image or record, a negative count, or scratch memory that cannot be had.
// dst may be src.
//
// Rounding: every step truncates. The 16-bit tables normalise with 65537/2^32, so levels 0..1
// with gamma 1 map a value v to v or v - 1; the matrix of a zero angle and unit gains is the
// identity only to single precision, so a channel may also land one below. The 8-bit matrix
// truncates each of its three products, so an output can lose up to 2 against the exact sum.
// Out-of-range parameters (negative or zero gamma, huge levels, NaN) saturate, never overflow.

#include <cstdint>

#include "engine/types.h"

// 16-bit RGBA pixels; alpha is copied. Split over render_threads for 100 pixels or more.
int fg_colcor(pixeli* dst, const pixeli* src, int count, const fixcoef* key);
int bg_colcor(pixeli* dst, const pixeli* src, int count, const fixcoef* key);

// 8-bit display pixels: 32-bit words whose bytes are, in memory order, alpha, B, G, R.
int guifg_colcor(uint32_t* dst, const uint32_t* src, int count, const fixcoef* key);
int guibg_colcor(uint32_t* dst, const uint32_t* src, int count, const fixcoef* key);

// The row-major matrix B^-1 S B, S = [[luma, 0, 0], [0, c cos a, c sin a], [0, -c sin a, c cos a]]
// with c the chroma gain; single precision throughout. A colour (R, G, B) becomes M (R, G, B).
void makehsvmatrix(float out[9], float angle, float chromaGain, float lumaGain);

// The outer-shape slider, value 0..1 with 0.5 the registered shape. The enabled models' modify_col
// always follow (RTPlus, then RT). With apply 1 and a registered face (velkey_registtuneaxis),
// that face's rad_out corners move by weight * (value - 0.5) * 2 * 65535 from their registered
// radii, at least 1, and the nesting is repaired around rad_mid.
void velkey_modify_color(fixcoef* key, int apply, float value);
