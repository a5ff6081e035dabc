#pragma once
// A prepared green-screen key shared by the engine tests: backing (8000, 40000, 9000) and
// spherical-ish surfaces of radii 6000 (inner), 12000 (middle) and 20000 (outer).

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "engine/velkey.h"

inline constexpr float kBacking[3] = {8000, 40000, 9000};
inline constexpr float kRadIn = 6000, kRadMid = 12000, kRadOut = 20000;

inline fixcoef make_key(int32_t flags = 0, float rad_in = kRadIn, float rad_mid = kRadMid,
                        float rad_out = kRadOut) {
    gen_axtable();
    fixcoef key{};
    initialize_data(&key);
    for (int c = 0; c < 3; ++c)
        key.backing[c] = kBacking[c];
    for (int a = 0; a < VEK_NUM_AXES; ++a) {
        key.rad_in[a] = rad_in;
        key.rad_mid[a] = rad_mid;
        key.rad_out[a] = rad_out;
    }
    key.flags = flags;
    vekcoef_begin(&key);
    return key;
}

// The backing moved by (dr, dg, db).
inline pixeli from_backing(int dr, int dg, int db, uint16_t a = 65535) {
    return {uint16_t(kBacking[0] + dr), uint16_t(kBacking[1] + dg), uint16_t(kBacking[2] + db), a};
}

// A small picture whose pixels visit every zone of the key: backing, inside, ramp, spill band,
// subject, and colours far off in every direction.
inline std::vector<pixeli> zone_picture(int w, int h) {
    std::vector<pixeli> img(size_t(w) * h);
    uint32_t seed = 12345;
    auto rnd = [&seed](int span) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(2 * span + 1)) - span;
    };
    for (int i = 0; i < w * h; ++i) {
        const int span = 1000 + (i * 7919) % 30000;
        img[i] = {uint16_t(std::clamp(int(kBacking[0]) + rnd(span), 0, 65535)),
                  uint16_t(std::clamp(int(kBacking[1]) + rnd(span), 0, 65535)),
                  uint16_t(std::clamp(int(kBacking[2]) + rnd(span), 0, 65535)), 65535};
    }
    img[0] = from_backing(0, 0, 0);
    return img;
}
