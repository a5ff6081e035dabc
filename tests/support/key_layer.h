#pragma once
// Checks shared by the key-file and key-text tests: both carry a key record as a layer of
// six-decimal numbers, the 16-bit values divided by 65535.

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/types.h"

// v / scale printed with "%f", read back and scaled again: what a text round trip gives.
inline float via_text(float v, float scale = 1) {
    char b[64];
    std::snprintf(b, sizeof b, "%f", v / scale);
    return std::strtof(b, nullptr) * scale;
}

// The numeric fields of a layer came back from `written` through their text; the model radii
// only when the layer carries them. The replacement colour comes back truncated.
inline void expect_layer_fields(const fixcoef& got, const fixcoef& written, bool model_radii) {
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(got.backing[c], via_text(written.backing[c], 65535));
    EXPECT_EQ(got.flags, written.flags);
    EXPECT_EQ(got.user_int1, written.user_int1);
    EXPECT_EQ(got.user_int2, written.user_int2);
    for (int a = 0; a < VEK_NUM_AXES; ++a) {
        EXPECT_EQ(got.rad_in[a], via_text(written.rad_in[a], 65535)) << a;
        EXPECT_EQ(got.rad_mid[a], via_text(written.rad_mid[a], 65535)) << a;
        EXPECT_EQ(got.rad_out[a], via_text(written.rad_out[a], 65535)) << a;
    }
    EXPECT_EQ(got.repl_color.r, uint16_t(via_text(written.repl_color.r, 65535)));
    EXPECT_EQ(got.repl_color.g, uint16_t(via_text(written.repl_color.g, 65535)));
    EXPECT_EQ(got.repl_color.b, uint16_t(via_text(written.repl_color.b, 65535)));
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(got.fg_ccparam[i], via_text(written.fg_ccparam[i])) << i;
        EXPECT_EQ(got.bg_ccparam[i], via_text(written.bg_ccparam[i])) << i;
        EXPECT_EQ(got.garb_wipe[i], written.garb_wipe[i]) << i;
    }
    if (!model_radii) return;
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(got.rt_radii[c], via_text(written.rt_radii[c]));
    for (int j = 0; j < 7; ++j)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(got.rtplus_radii[j][c], via_text(written.rtplus_radii[j][c])) << j;
}
