#pragma once
// Vector kernels of the keying rule (private to the engine). Each is bit-identical to the
// scalar row routine it stands in for and is chosen at run time from the CPU's features.

#include "engine/types.h"

namespace vek_detail {

// The scalar reference of the kernels below: the float-path, key-only rule without mask on a
// single foreground array (vekproc_1_1_0 with the matte source equal to the foreground).
void key_float_key_only_scalar(const pixeli* fg, pixeli* out, int count, const fixcoef* key);

// True when this CPU runs the AVX2 kernels.
bool avx2_available();

// key_float_key_only_scalar on the largest multiple of 8 of count pixels; returns how many it
// keyed.
int key_float_key_only_avx2(const pixeli* fg, pixeli* out, int count, const fixcoef* key);

} // namespace vek_detail
