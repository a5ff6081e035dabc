#pragma once
// Processing drivers: prepare the optional layers (replacement, grain-free matte source),
// restrict work to margins, split runs over worker threads and fill the final background.
// Arrays are dense, width * height pixels; optional arrays may be null.

#include "engine/types.h"

// 16-bit driver.
int doVekProc(const pixeli* fg, pixeli* out, const pixeli* bg, const pixeli* mask, int width,
              int height, fixcoef* key, const VekMargins* margins);

// Float driver: colours in 0..white; alpha out is always 0..65535. When white != 65535 the
// caller's foreground, background and mask are rescaled in place to 0..65535 and stay so.
int doVekProc_Float(pixelf* fg, pixelf* out, pixelf* bg, pixelf* mask, int width, int height,
                    float white, fixcoef* key, const VekMargins* margins);

// 8-bit driver; ends by softening the alpha plane with doDefocusMask_8(radius, choke, level).
int doVekProcAndDefocus_8bit(const pixel_bgr8* fg, const pixel_bgr8* bg, const pixel_bgr8* mask,
                             int width, int height, fixcoef* key, float level,
                             const VekMargins* margins, int radius, int choke, pixel_bgr8* out,
                             uint8_t* alpha);

// Keys only inside the bounding box of the record's ext_shapes and composites through them.
int doVekProcLayer(const pixeli* fg, pixeli* out, const pixeli* bg, const pixeli* layer, int width,
                   int height, fixcoef* key, const VekMargins* margins);
