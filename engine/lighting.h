#pragma once
// Adjust lighting and the hybrid matte.
//
// Adjust lighting estimates how the backing colour varies across the frame: it samples the
// image on a coarse grid of nodes (3x3 means), keys each node with a scratch key built around
// the record's backing, grows the nodes covered by the subject in from the backing nodes
// around them, and interpolates the grid bilinearly back to full size (L). A pixel's weight w
// (1 at the backing's hue and saturation, 0 from a hue/saturation distance of 5/6 on) says how
// much of the local backing error it takes:
//   mode 0, simulated foreground: out = src + (backing - L) w (src itself where w = 0);
//   mode 1, simulated background: out = L (a clean plate of the backing alone);
//   mode 2, the weight as grey:   out = w 65535.
// Alpha is always 65535. Results: 1 when the output was written from the grid; 0 when there
// was nothing to correct (grid <= 0, or no node looks like backing): dst then holds a copy of
// src and gridOut is not written; -2 for bad arguments (null src or key, no output, size below
// 1, unknown mode) with nothing written, or when scratch memory runs out (dst holds the copy).
// Images narrower or lower than the grid use the same arithmetic, with grid coordinates kept
// inside the grid. The pass never involves the fine-tuning models.
//
// The hybrid matte combines two keys: a harder core key gives a softened core matte, and the
// main key is run with that core forced transparent, the core then laid over its result.

#include <cstdint>

#include "engine/types.h"

// Inward shift in pixels of the outermost grid rows and columns; 5 at load, range 0..10.
extern int32_t outer_grid_boundry;
int setVelkeyAdjustLightingOuterGridBoundry(int n); // clamps into 0..10; returns 1
int getVelkeyAdjustLightingOuterGridBoundry();

// grid + 1 nodes per axis (at most 100; grids above 99 use 99 nodes). threshold: the scratch
// key's inner radius. With dst null the N x N node colours go to gridOut instead, column by
// column (alpha 65535 for sampled nodes, 0 for grown ones). dst may be src.
int adjust_lighting_pass(const pixeli* src, pixeli* dst, int width, int height, int grid,
                         int threshold, const fixcoef* key, pixeli* gridOut, int mode);

// The pass with the record's light_grid and light_thresh: mode 0 (FG) or 1 (BG).
int generateAdjustLightingSimulatedFG(const pixeli* src, pixeli* dst, int width, int height,
                                      const fixcoef* key, pixeli* gridOut);
int generateAdjustLightingSimulatedBG(const pixeli* src, pixeli* dst, int width, int height,
                                      const fixcoef* key, pixeli* gridOut);
// Float images in 0..white, run through 16-bit scratch copies (channels * 65535/white, clamped
// and truncated, then * white/65535 back, alpha included). With dst null only the grid goes to
// gridOut.
int generateAdjustLightingSimulatedFG_Float(const pixelf* src, pixelf* dst, int width, int height,
                                            const fixcoef* key, pixeli* gridOut, float white);
int generateAdjustLightingSimulatedBG_Float(const pixelf* src, pixelf* dst, int width, int height,
                                            const fixcoef* key, pixeli* gridOut, float white);

// Mode 0 with L taken from a given clean plate at the same position. 1, or -2 for bad
// arguments.
int generateDiffKeyBasedAdjustLightingSimulatedFG(const pixeli* src, const pixeli* plate,
                                                  pixeli* dst, int width, int height,
                                                  const float* backing);

// A softened matte from one key, written as grey (alpha in every channel). When the key's
// radii still equal the reference's (not edited by the user) it is first shaped from the
// image's histogram. The key is prepared and finished here; the matte is softened with
// doDefocusMask(radius, choke on, level). doVekProc's result, or -2 for bad arguments.
int doHybridMatte(const pixeli* fg, pixeli* matte, const pixeli* bg, const pixeli* mask, int width,
                  int height, float level, const fixcoef* reference, fixcoef* key,
                  const VekMargins* margins, int radius);
// The hybrid key: core (shaped as above when it equals main, prepared and finished here) gives
// a softened matte C; main (prepared by the caller) keys the image with C's opaque pixels
// masked out, and C is blended over the result. doVekProc's result, or -2.
int doHybridVekProc(const pixeli* fg, pixeli* out, const pixeli* bg, const pixeli* mask, int width,
                    int height, float level, fixcoef* main, fixcoef* core,
                    const VekMargins* margins, int radius);

// Float forms on images in the 0..65535 scale (white level 65535); the refinement uses the
// float select_fg_histogram. The blend is not truncated.
int doHybridMatte_Float(pixelf* fg, pixelf* matte, pixelf* bg, pixelf* mask, int width, int height,
                        float level, const fixcoef* reference, fixcoef* key,
                        const VekMargins* margins, int radius);
int doHybridVekProc_Float(pixelf* fg, pixelf* out, pixelf* bg, pixelf* mask, int width, int height,
                          float level, fixcoef* main, fixcoef* core, const VekMargins* margins,
                          int radius);
