/*
 * Maps an inner i of n outward through each active stage in turn.
 */
#include "framework/host/progressor.h"

namespace Nw::Host::Aperture {

Progress Progressor::map(std::size_t i, std::size_t n) const {
    if (n == 0) {
        i = 0;
        n = 1;
    }
    for (const Stage& s : stages) {
        if (s.d < 2) continue;
        if (s.n < s.d) {
            // Stage n 1, d 4, len 1 maps 5 of 10 to 1500 of 4000.
            i = s.len * i * 1000 / n + s.n * 1000;
            n = s.d * 1000;
        } else {
            i = n = s.d * 1000;
        }
    }
    return {i, n};
}

} // namespace Nw::Host::Aperture
