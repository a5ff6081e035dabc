#pragma once
// The key record's life: initialisation, copying, and the begin/finish frame around processing.

#include "engine/types.h"

int init_KEYp(fixcoef* key);       // backing, flags, radii, grain, lighting to their defaults
int initialize_data(fixcoef* key); // init_KEYp plus the three below
int init_garbwipe(fixcoef* key);
int init_fg_col(fixcoef* key); // identity colour correction
int init_bg_col(fixcoef* key);
fixcoef* copyKEYp(fixcoef* dst, const fixcoef* src);

// Derives tolerances, row routine and face planes; needed after every change to backing,
// radii, flags, grain_type or grain_tol. Always returns 1.
int vekcoef_begin(fixcoef* key);
int vekcoef_finish(fixcoef* key);

// The row routine vekcoef_begin stores in pixproc for these flags: a model's when one is
// chosen (RTPlus first), else vekproc_X_Y_Z for the float-path, key-only and mask flags.
VekRowProc vek_select_row_routine(int32_t flags);
