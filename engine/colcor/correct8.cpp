// 8-bit colour correction for display images: the matrix through nine 256-entry product tables
// summed as integers, then one 256-entry levels-and-gamma table per channel.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/colcor.h"
#include "engine/colcor/colcor_impl.h"

namespace {

using namespace vek_colcor;

// Byte positions of a display pixel in memory.
enum Byte { kA = 0, kB = 1, kG = 2, kR = 3 };

struct Tables8 {
    int32_t product[9][256]; // trunc(M[k] * i), k row-major
    uint8_t level[3][256];
};

// Levels [low, high] of full scale, then gamma, on the truncated 0..255 value.
void build_levels(uint8_t* table, float low, float high, float gamma) {
    const int lo = clamp_trunc(low * 255.0f, -kIntLimit, kIntLimit);
    const int hi = clamp_trunc(high * 255.0f, -kIntLimit, kIntLimit);
    const float slope = float(hi - lo) / 255.0f;
    const double exponent = 1.0 / double(gamma);
    for (int i = 0; i < 256; ++i) {
        const int v = clamp_trunc(float(i) * slope + float(lo), 0, 255);
        table[i] = uint8_t(clamp_trunc(std::pow(double(v / 255.0f), exponent) * 255.0, 0, 255));
    }
}

void build_tables(Tables8& t, const float* p) {
    float m[9];
    makehsvmatrix(m, p[kHue], p[kChromaGain], p[kLumaGain]);
    // Three products of at most 2^29 each keep every sum inside int32.
    for (int k = 0; k < 9; ++k)
        for (int i = 0; i < 256; ++i)
            t.product[k][i] = clamp_trunc(m[k] * float(i), -kIntLimit, kIntLimit);
    for (int c = 0; c < 3; ++c)
        build_levels(t.level[c], p[kLow + c], p[kHigh + c], p[kGamma + c]);
}

uint8_t channel(const Tables8& t, int c, int r, int g, int b) {
    const int sum = t.product[3 * c][r] + t.product[3 * c + 1][g] + t.product[3 * c + 2][b];
    return t.level[c][sum < 0 ? 0 : sum > 255 ? 255 : sum];
}

void correct8(uint32_t* dst, const uint32_t* src, int count, const float* params) {
    Tables8 t;
    build_tables(t, params);
    for (int i = 0; i < count; ++i) {
        uint8_t p[4];
        std::memcpy(p, src + i, 4);
        const int r = p[kR], g = p[kG], b = p[kB];
        p[kR] = channel(t, 0, r, g, b);
        p[kG] = channel(t, 1, r, g, b);
        p[kB] = channel(t, 2, r, g, b);
        std::memcpy(dst + i, p, 4);
    }
}

} // namespace

int guifg_colcor(uint32_t* dst, const uint32_t* src, int count, const fixcoef* key) {
    return correct_entry(dst, src, count, key ? key->fg_ccparam : nullptr, correct8);
}

int guibg_colcor(uint32_t* dst, const uint32_t* src, int count, const fixcoef* key) {
    return correct_entry(dst, src, count, key ? key->bg_ccparam : nullptr, correct8);
}
