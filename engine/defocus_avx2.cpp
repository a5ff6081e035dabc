// The defocus lanes compiled for AVX2 (this file alone is built with -mavx2).

#include "engine/defocus_lanes.h"

namespace vek_detail {

void defocus_lanes_avx2(const ExpBlurConstants& k, const float* a, double* fwd, float* res,
                        std::ptrdiff_t n, std::ptrdiff_t first) {
    defocus_lanes_body(k, a, fwd, res, n, first);
}

} // namespace vek_detail
