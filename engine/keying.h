#pragma once
// The per-pixel keying rule, specialised into row routines, plus single-pixel and
// diagnostic status forms. Every routine needs a record prepared by vekcoef_begin.
//
// For a pixel p (16-bit units) and backing k:
//   mask green full scale, or p near k, or p inside the inner surface -> (0, 0, 0, 0);
//   p on or outside the outer surface                                  -> p, opaque;
//   between: colour moved onto the outer surface along the ray from k (spill removal),
//            blended toward the replacement unless VEK_KEY_ONLY;
//            alpha ramps from 0 at the inner to 65535 at the middle surface.

#include "engine/types.h"

// The eight row routines, vekproc_X_Y_Z: X float arithmetic (VEK_FLOAT_PATH), Y colour only
// (VEK_KEY_ONLY), Z mask scales the alpha (VEK_EXTMASK). Signature of fixcoef::pixproc.
void vekproc_0_0_0(const pixeli*, const pixeli*, const pixeli*, const pixeli*, pixeli*, int,
                   const fixcoef*);
void vekproc_0_0_1(const pixeli*, const pixeli*, const pixeli*, const pixeli*, pixeli*, int,
                   const fixcoef*);
void vekproc_0_1_0(const pixeli*, const pixeli*, const pixeli*, const pixeli*, pixeli*, int,
                   const fixcoef*);
void vekproc_0_1_1(const pixeli*, const pixeli*, const pixeli*, const pixeli*, pixeli*, int,
                   const fixcoef*);
void vekproc_1_0_0(const pixeli*, const pixeli*, const pixeli*, const pixeli*, pixeli*, int,
                   const fixcoef*);
void vekproc_1_0_1(const pixeli*, const pixeli*, const pixeli*, const pixeli*, pixeli*, int,
                   const fixcoef*);
void vekproc_1_1_0(const pixeli*, const pixeli*, const pixeli*, const pixeli*, pixeli*, int,
                   const fixcoef*);
void vekproc_1_1_1(const pixeli*, const pixeli*, const pixeli*, const pixeli*, pixeli*, int,
                   const fixcoef*);

// One run of count pixels: pixproc when set, else key_pixel per pixel (the background image is
// not read). All arrays advance together; matte source, replacement and mask may be null
// where the flags do not need them.
void vekproc(const pixeli* fg, const pixeli* bg, const pixeli* matte, const pixeli* repl,
             const pixeli* mask, pixeli* out, int count, const fixcoef* key);

// The single-pixel rule with integer differences; blend or plain colour by VEK_KEY_ONLY.
void key_pixel(const pixeli* fg, const pixeli* matte, const pixeli* repl, pixeli* out,
               const fixcoef* key);

// Float single-pixel rule (16-bit scale, nothing clamped) and its run.
void super_key_npm(const pixelf* fg, const pixelf* matte, const pixelf* repl, pixelf* out,
                   const fixcoef* key);
void super_vekproc(const pixelf* fg, const pixelf* bg, const pixelf* matte, const pixelf* repl,
                   const pixelf* mask, pixelf* out, int count, const fixcoef* key);

// 8-bit run through key_pixel: inputs widened (v * 257), high bytes written back.
void vekproc_8(const pixel_bgr8* fg, const pixel_bgr8* bg, const pixel_bgr8* matte,
               const pixel_bgr8* repl, const pixel_bgr8* mask, pixel_bgr8* out, uint8_t* alpha,
               int count, const fixcoef* key);

// Single pixels keyed over repl_color (or over themselves with VEK_KEY_ONLY).
void key_npm_procd(const pixeli* p, pixeli* out, const fixcoef* key);
void key_npm_procd_nm(const pixeli* p, pixeli* out, const fixcoef* key);
void vekproc_procd(const pixeli* row, pixeli* out, int count, const fixcoef* key);
// Keys the run with VEK_KEY_ONLY alone, restoring flags afterwards.
void vekproc_procd_nm(const pixeli* row, pixeli* out, int count, fixcoef* key);

// Diagnostic classification: near/inside -> 0; outside -> (0, 65535, 65535, 65535);
// between -> (0, 0, colour ramp, alpha).
void key_npm_status(const pixeli* p, pixeli* status, const fixcoef* key);
void vekstatproc(const pixeli* row, const pixeli*, const pixeli*, const pixeli*, pixeli* status,
                 int count, const fixcoef* key);
// Spill-suppressed colour and status in one call.
void key_npm3(const pixeli* p, pixeli* colour, pixeli* status, const fixcoef* key);
