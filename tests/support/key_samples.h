#pragma once
// Sample colours and key checks shared by the tests of the editing tools, the bridge and the
// parameter set.

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/types.h"

// n colours around centre with up to +-spread of noise per channel, as a camera sees a patch;
// the same seed gives the same colours.
inline std::vector<pixeli> noisy_colours(pixeli centre, int n, int spread, uint32_t seed = 1) {
    std::vector<pixeli> out;
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(2 * spread + 1)) - spread;
    };
    for (int i = 0; i < n; ++i)
        out.push_back({uint16_t(centre.r + noise()), uint16_t(centre.g + noise()),
                       uint16_t(centre.b + noise()), 65535});
    return out;
}

// rad_in <= rad_mid <= rad_out on every axis, all finite and positive.
inline testing::AssertionResult nested(const fixcoef& k) {
    for (int a = 0; a < VEK_NUM_AXES; ++a) {
        const float in = k.rad_in[a], mid = k.rad_mid[a], out = k.rad_out[a];
        if (!(std::isfinite(in) && std::isfinite(out) && in > 0 && in <= mid && mid <= out))
            return testing::AssertionFailure()
                   << "axis " << a << ": " << in << ", " << mid << ", " << out;
    }
    return testing::AssertionSuccess();
}

inline bool same_radii(const fixcoef& a, const fixcoef& b) {
    return std::memcmp(a.rad_in, b.rad_in, sizeof a.rad_in) == 0 &&
           std::memcmp(a.rad_mid, b.rad_mid, sizeof a.rad_mid) == 0 &&
           std::memcmp(a.rad_out, b.rad_out, sizeof a.rad_out) == 0;
}
