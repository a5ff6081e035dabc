#pragma once
// Row routines that hand a run to the shared model instances (created when absent); the
// signature of fixcoef::pixproc. The shared instance must have been translated from the
// record (vekcoef_begin does it).

#include "engine/types.h"

// VelkeyRT rows; the _extmask form scales the alpha by the mask when one is given.
void vekproc_rt(const pixeli* fg, const pixeli* matte, const pixeli* repl, const pixeli* mask,
                pixeli* out, int count, const fixcoef* key);
void vekproc_rt_extmask(const pixeli* fg, const pixeli* matte, const pixeli* repl,
                        const pixeli* mask, pixeli* out, int count, const fixcoef* key);
// VelkeyRTPlus rows; likewise.
void vekproc_rtplus(const pixeli* fg, const pixeli* matte, const pixeli* repl, const pixeli* mask,
                    pixeli* out, int count, const fixcoef* key);
void vekproc_rtplus_extmask(const pixeli* fg, const pixeli* matte, const pixeli* repl,
                            const pixeli* mask, pixeli* out, int count, const fixcoef* key);
