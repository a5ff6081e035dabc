#pragma once
// Compositing of 16-bit RGBA images (dense rows) and the median helpers of the sampling tools.
// Rectangles are int[4] (x0, y0, x1, y1), inclusive on both ends.

#include "engine/types.h"

// fg's colour becomes fg over bg by fg's alpha; fg's alpha is kept.
void vekcomposite(pixeli* fg, const pixeli* bg, int count);
// out = fg over bg by fg's alpha; matteOut's colour channels = the matte.
void doComposite(const pixeli* fg, const pixeli* bg, pixeli* out, pixeli* matteOut, int width,
                 int height);
// src blended into dst inside rect by mask's alpha.
void compositeLayers(const pixeli* src, pixeli* dst, const pixeli* mask, int width, int height,
                     const int* rect);
// out chosen from fg (mask alpha 65535) or bg (0), blended between; whole image or inside rect.
void doObeyMaskComposite(const pixeli* fg, const pixeli* bg, pixeli* out, const pixeli* mask,
                         int width, int height);
void doObeyMaskComposite(const pixeli* fg, const pixeli* bg, pixeli* out, const pixeli* mask,
                         int width, int height, const int* rect);

// Median of a 3x3 window by luminance; the result's fourth channel holds the luminance.
pixeli eval_median_pixel(pixeli window[9]);
pixelf eval_median_pixelf(pixelf window[9]);

// 3x3 median pre-filter of an a x b block of samples when VEK_MEDIAN_SAMPLES is set and
// a > 2, b > 2: *filtered receives (a-2)*(b-2) pixels from gVekCB (release with vek_free) and
// their count is returned. Otherwise *filtered is null and a*b is returned (0 for null samples
// or sizes below 1).
int vek_median_samples(const pixeli* samples, int a, int b, const fixcoef* key, pixeli** filtered);
