/*
 * Checks that the AVX2 key-only float kernel gives byte-identical results to the scalar kernel on
 * a wide spread of colours, for several radius shapes and grain settings. The vector kernel works
 * on whole groups of eight pixels and returns how many it did, leaving the rest for the scalar
 * code.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/keying_simd.h"
#include "key_fixture.h"

namespace {

// Colours over the whole cube and every zone, with the edge values 0 and 65535 and the
// backing's neighbours.
std::vector<pixeli> varied_colours() {
    std::vector<pixeli> px = zone_picture(97, 61);
    uint32_t seed = 7;
    for (int i = 0; i < 20000; ++i) {
        // Linear congruential step with a fixed seed, so the 20000 random colours are the same on
        // every run.
        seed = seed * 1664525u + 1013904223u;
        px.push_back(
            {uint16_t(seed >> 16), uint16_t(seed * 31 >> 16), uint16_t(seed * 17 >> 16), 0});
    }
    for (int v : {0, 1, 65534, 65535})
        px.push_back({uint16_t(v), uint16_t(65535 - v), uint16_t(v), 7});
    for (int d = -2; d <= 2; ++d)
        px.push_back(from_backing(d, -d, d));
    px.push_back(from_backing(0, 0, 0));
    return px;
}

TEST(KeyingSimd, Avx2KernelMatchesTheScalarRuleBitForBit) {
    if (!vek_detail::avx2_available()) GTEST_SKIP() << "no AVX2 on this CPU";
    const auto px = varied_colours();
    struct Shape {
        float in, mid, out;
        int grain;
    };
    for (Shape s : {Shape{6000, 12000, 20000, 0}, Shape{10, 2000, 4000, 1}, Shape{0, 0, 0, 0},
                    Shape{3000, 3000, 3000, 0}}) {
        fixcoef key = make_key(VEK_KEY_ONLY | VEK_FLOAT_PATH, s.in, s.mid, s.out);
        key.grain_type = s.grain;
        key.grain_tol = 0.01f;
        vekcoef_begin(&key);
        // The vector output is prefilled with {1, 2, 3, 4}, so the check after the loop can see
        // that the first pixel past the processed groups was not written.
        std::vector<pixeli> scalar(px.size()), vector(px.size(), pixeli{1, 2, 3, 4});
        vek_detail::key_float_key_only_scalar(px.data(), scalar.data(), int(px.size()), &key);
        const int done =
            vek_detail::key_float_key_only_avx2(px.data(), vector.data(), int(px.size()), &key);
        ASSERT_EQ(done, int(px.size()) / 8 * 8);
        for (int i = 0; i < done; ++i)
            ASSERT_EQ(0, std::memcmp(&scalar[i], &vector[i], sizeof(pixeli)))
                << "pixel " << i << " (" << px[i].r << "," << px[i].g << "," << px[i].b << ")";
        EXPECT_EQ(vector[done].r, 1) << "the tail is left to the scalar code";
    }
}

} // namespace
